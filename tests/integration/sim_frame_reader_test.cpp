// The simulator's frame reader: both families, both GCU forms, the node length byte that
// keeps only 8 bits, garbage, stray bytes and frames split across several reads.
#include <gtest/gtest.h>

#include <vector>

#include "frame_reader.h"
#include "support/frame_bytes.h"

namespace cynor::sim {
namespace {

using test::Bytes;
using test::concat;
using test::gcuRequest;
using test::nodeRequest;

// Payloads of 1, 8, 15, ... (mod 256): a long one holds every byte value, the frames' start
// and end bytes among them.
Bytes payloadOf(std::size_t size) { return test::counting(size, 1, 7); }

// Appends once, then calls next() until it yields nothing, so several frames in one append all
// come out in stream order. An unfinished frame stays in the reader, which lets a caller pass the
// same reader again with the next piece of the stream.
std::vector<Request> readAll(FrameReader& reader, const Bytes& bytes) {
    reader.append(bytes);
    std::vector<Request> requests;
    while (auto request = reader.next()) requests.push_back(std::move(*request));
    return requests;
}

TEST(SimFrameReader, ReadsTheGoldenGcuSetAndPollingFrames) {
    const Bytes& set = test::kGoldenGcuSetFrame;
    const Bytes& polling = test::kGoldenGcuPollingFrame;
    FrameReader reader(Family::Gcu);
    // Both frames arrive in a single append, so the reader has to find the border between them by
    // itself. Comparing raw with set below fails if the first frame takes bytes from the second or
    // leaves some behind.
    const auto requests = readAll(reader, concat({set, polling}));
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].family, Family::Gcu);
    EXPECT_EQ(requests[0].frameType, kGcuSet);
    EXPECT_EQ(requests[0].address, 1);
    EXPECT_EQ(requests[0].command, 4);
    EXPECT_TRUE(requests[0].payload.empty());
    EXPECT_EQ(requests[0].raw, set);
    EXPECT_EQ(requests[1].family, Family::Gcu);
    EXPECT_EQ(requests[1].frameType, kGcuPolling);
    EXPECT_EQ(requests[1].command, 1);
    EXPECT_EQ(reader.discardedBytes(), 0u);
}

// The same bytes go to two readers that differ only in the family given to the constructor. The
// reported family has to follow that argument, since nothing in the bytes changes between the two
// runs.
TEST(SimFrameReader, PollingFramesBelongToTheEndpointsPollingFamily) {
    const Bytes polling = nodeRequest(9, 0x21, kNodePolling, 0x05);
    for (Family family : {Family::Node, Family::Gcu}) {
        FrameReader reader(family);
        const auto requests = readAll(reader, polling);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].family, family);
        EXPECT_EQ(requests[0].address, 0x21);
        EXPECT_EQ(requests[0].command, 0x05);
    }
}

TEST(SimFrameReader, ReadsNodeFramesOfEveryPayloadSizeTheLibrarySends) {
    // 254 is the last size whose length byte n + 1 fits 8 bits; above it the byte wraps.
    for (std::size_t size : {0u, 1u, 200u, 254u, 255u, 256u, 260u, 267u}) {
        SCOPED_TRACE(size);
        const Bytes payload = payloadOf(size);
        // An empty payload goes out as a read and any other as a write, so the loop covers both
        // types. The length byte wraps to 0 for 255 bytes, 1 for 256, 5 for 260 and 12 for 267.
        const std::uint8_t type = size == 0 ? kNodeRead : kNodeWrite;
        const Bytes frame = nodeRequest(0x42, 0x07, type, 0x33, payload);
        FrameReader reader;
        const auto requests = readAll(reader, frame);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].family, Family::Node);
        EXPECT_EQ(requests[0].sequence, 0x42);
        EXPECT_EQ(requests[0].address, 0x07);
        EXPECT_EQ(requests[0].frameType, type);
        EXPECT_EQ(requests[0].command, 0x33);
        EXPECT_EQ(requests[0].payload, payload);
        EXPECT_EQ(requests[0].raw, frame);
        // Accepting the shorter candidate of a wrapped length would leave bytes over. For 260
        // bytes of payload that candidate is 17 bytes long and the frame 273, so 256 bytes would
        // remain.
        EXPECT_EQ(reader.pendingBytes(), 0u);
    }
}

TEST(SimFrameReader, AWrappedLengthByteWaitsForTheLongerCandidate) {
    // A 260-byte payload: the length byte says 5, so the frame could be 17 or 273 bytes long.
    const Bytes frame = nodeRequest(1, 2, kNodeWrite, 3, payloadOf(260));
    ASSERT_EQ(frame[8], 5);
    FrameReader reader;
    // 100 bytes are enough to judge the 17-byte candidate but not the 273-byte one. Byte 16, where
    // the short candidate would end, holds payload byte 6, which is 1 + 6 x 7 = 43 and not 03. The
    // reader must then wait and keep the start byte, not drop it.
    reader.append(std::span(frame).first(100));
    EXPECT_FALSE(reader.next());
    EXPECT_EQ(reader.discardedBytes(), 0u);
    reader.append(std::span(frame).subspan(100));
    const auto request = reader.next();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->payload.size(), 260u);
}

// One frame to build and read back. payloadSize leaves out the command byte, which counts towards
// the length field of set and polling frames but is absent from dump frames.
struct GcuCase {
    std::uint8_t type;
    std::size_t payloadSize;
    bool shortForm;
};

TEST(SimFrameReader, ReadsGcuFramesInBothForms) {
    // The sizes sit on both sides of the limit between the forms. A set frame's length is payload
    // + 1, so 242 gives 243, the largest short length here, and 243 needs the long form. A dump
    // has no command, so its own limit is one higher, at 243 and 244. 65534 + 1 = 65535 fills the
    // 16-bit length.
    const GcuCase cases[] = {
        {kGcuSet, 0, true},      {kGcuSet, 242, true},    {kGcuSet, 243, false},
        {kGcuSet, 5000, false},  {kGcuSet, 65534, false}, {kGcuDump, 0, true},
        {kGcuDump, 2, true},     {kGcuDump, 243, true},   {kGcuDump, 244, false},
        {kGcuDump, 3000, false}, {kGcuPolling, 0, true},
    };
    for (const GcuCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " size " << c.payloadSize);
        const Bytes payload = payloadOf(c.payloadSize);
        const Bytes frame = gcuRequest(0x80, 0x1234, c.type, 0x51, payload, c.shortForm);
        FrameReader reader(Family::Gcu);
        const auto requests = readAll(reader, frame);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].family, Family::Gcu);
        EXPECT_EQ(requests[0].address, 0x1234);
        EXPECT_EQ(requests[0].frameType, c.type);
        // The builder is given 0x51 for each type, but a dump frame has no place for it, so the
        // reader reports command 0 and leaves the first data byte in the payload.
        EXPECT_EQ(requests[0].command, c.type == kGcuDump ? 0 : 0x51);
        EXPECT_EQ(requests[0].payload, payload);
        EXPECT_EQ(requests[0].raw, frame);
    }
}

TEST(SimFrameReader, DropsGarbageAndStrayBytesBeforeAFrame) {
    const Bytes frame = nodeRequest(3, 1, kNodeRead, 1);
    const Bytes garbageCases[] = {
        {0xAA, 0xBB, 0xCC},
        {0x19},
        {0x19, 0x19, 0x03},
        {0x19, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07},              // unknown frame type
        {0x19, 0x00, 0x01, 0x05, 0x00, 0x00, 0x00, 0xFE, 0x01},  // byte 3 not zero
    };
    for (const Bytes& garbage : garbageCases) {
        SCOPED_TRACE(test::toHex(garbage));
        FrameReader reader;
        const auto requests = readAll(reader, concat({garbage, frame}));
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].raw, frame);
        // The count must be exact: one less means garbage was kept, one more means the search ran
        // into the good frame.
        EXPECT_EQ(reader.discardedBytes(), garbage.size());
    }
}

TEST(SimFrameReader, DropsAFrameWithABadCrcOrWithoutItsEndByte) {
    const Bytes good = gcuRequest(1, 1, kGcuSet, 4, {1, 2}, true);
    Bytes badCrc = good;
    // A frame ends with the CRC's low byte, its high byte and 03, so size - 3 changes the CRC
    // alone. The other case keeps the CRC and spoils just the end byte, so each check is tested by
    // itself.
    badCrc[badCrc.size() - 3] ^= 0xFF;
    Bytes noEnd = good;
    noEnd.back() = 0x00;
    for (const Bytes& bad : {badCrc, noEnd}) {
        FrameReader reader(Family::Gcu);
        const auto requests = readAll(reader, concat({bad, good}));
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].raw, good);
        EXPECT_EQ(reader.discardedBytes(), bad.size());
    }
}

TEST(SimFrameReader, AFrameSplitAcrossManyReadsCompletesWithItsLastByte) {
    const Bytes frame = gcuRequest(7, 2, kGcuSet, 9, payloadOf(300), false);
    FrameReader reader(Family::Gcu);
    // Stops one byte short of the end, so the frame of 315 bytes must not appear during its first
    // 314. Its payload holds 03 and 0x19 values on the way, which must neither end the frame early
    // nor start another.
    for (std::size_t i = 0; i + 1 < frame.size(); ++i) {
        reader.append(std::span(frame).subspan(i, 1));
        ASSERT_FALSE(reader.next()) << "after byte " << i;
    }
    reader.append(std::span(frame).last(1));
    const auto request = reader.next();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->raw, frame);
    EXPECT_EQ(reader.discardedBytes(), 0u);
}

TEST(SimFrameReader, AnIncompleteFrameWaitsAndLosesNothing) {
    const Bytes frame = nodeRequest(3, 1, kNodeWrite, 1, {9, 8, 7});
    FrameReader reader;
    // The frame has 13 + 3 = 16 bytes, and the first 10 reach exactly through the command byte.
    // The length is known by then, but the payload, CRC and end byte are still to come.
    reader.append(std::span(frame).first(10));
    EXPECT_FALSE(reader.next());
    EXPECT_EQ(reader.pendingBytes(), 10u);
    EXPECT_EQ(reader.discardedBytes(), 0u);
}

// A start byte that turns out not to begin a frame once more bytes arrive must not take the
// frame that begins right after it along.
TEST(SimFrameReader, AFrameRightAfterAFalseStartIsReadWhenItArrivesInPieces) {
    const Bytes frame = nodeRequest(3, 1, kNodeWrite, 1, {9, 8, 7});
    const Bytes stream = concat({{0x19}, frame});
    FrameReader reader;
    // These six bytes are the stray 0x19 and the first five of the real frame. Counted from the
    // stray byte, byte 3 is the real frame's node number 1, where a node frame carries 0, and the
    // type in byte 6 has not arrived yet.
    reader.append(std::span(stream).first(6));
    EXPECT_FALSE(reader.next());
    reader.append(std::span(stream).subspan(6));
    const auto request = reader.next();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->raw, frame);
    EXPECT_EQ(reader.discardedBytes(), 1u);
    EXPECT_EQ(reader.pendingBytes(), 0u);
}

// The frames, the dropped bytes and the bytes kept do not depend on how the stream is cut.
TEST(SimFrameReader, PiecesOfAnySizeGiveWhatTheWholeStreamGives) {
    const Bytes node = nodeRequest(3, 1, kNodeWrite, 1, {0x19, 0x03, 0x19});
    const Bytes wrapped = nodeRequest(1, 2, kNodeWrite, 3, payloadOf(260));
    const Bytes gcuLong = gcuRequest(7, 2, kGcuSet, 9, payloadOf(300), false);
    const Bytes gcuShort = gcuRequest(1, 1, kGcuSet, 4, {1, 2}, true);
    Bytes badCrc = gcuShort;
    badCrc[badCrc.size() - 3] ^= 0xFF;
    // The streams mix garbage, runs of start bytes, a bad CRC and a wrapped length with good
    // frames. The last one cuts a 315-byte frame off after 100 bytes, so its header claims more
    // than the 115 bytes the stream has in all.
    const Bytes streams[] = {
        concat({{0x19, 0x19, 0x03}, node, {0xAA}, wrapped, {0x19}, node}),
        concat({{0x19, 0x2A, 0xFD, 0x09, 0x19, 0x19, 0x03, 0xAA}, node, node}),
        concat({badCrc, gcuLong, {0x19, 0x00}, gcuShort, Bytes(40, 0x19), gcuShort}),
        concat({Bytes(gcuLong.begin(), gcuLong.begin() + 100), gcuShort}),
    };
    for (const Family family : {Family::Node, Family::Gcu}) {
        for (const Bytes& stream : streams) {
            // The result of a single append is the yardstick. Each stream also goes to the family
            // it was not built for, so no fixed number of frames is expected, just the same
            // outcome for every cut.
            FrameReader whole(family);
            const auto expected = readAll(whole, stream);
            for (const std::size_t piece : {1u, 2u, 3u, 7u, 64u}) {
                SCOPED_TRACE(testing::Message() << "pieces of " << piece);
                FrameReader reader(family);
                std::vector<Request> requests;
                // One reader lives through all pieces of a stream and is drained after each. The
                // last piece may be shorter: 115 bytes in pieces of 64 come as 64 and 51.
                for (std::size_t at = 0; at < stream.size(); at += piece) {
                    const auto more =
                        readAll(reader, Bytes(stream.begin() + static_cast<std::ptrdiff_t>(at),
                                              stream.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                   at + piece, stream.size()))));
                    requests.insert(requests.end(), more.begin(), more.end());
                }
                // Has to stop the test on a mismatch, because the loop below indexes both lists
                // with the same i.
                ASSERT_EQ(requests.size(), expected.size());
                for (std::size_t i = 0; i < requests.size(); ++i) {
                    EXPECT_EQ(requests[i].raw, expected[i].raw);
                }
                EXPECT_EQ(reader.discardedBytes(), whole.discardedBytes());
                EXPECT_EQ(reader.pendingBytes(), whole.pendingBytes());
            }
        }
    }
}

// A long frame sent one byte at a time, with start bytes all through its payload.
TEST(SimFrameReader, ALongFrameSentOneByteAtATimeIsReadOnce) {
    // The largest payload the 16-bit length allows makes a frame of 65549 bytes. Going over all
    // kept bytes again at each append would add up to about 2.1 billion byte visits, which would
    // show as running time and not as a failed check.
    const Bytes frame = gcuRequest(7, 2, kGcuSet, 9, Bytes(65534, 0x19), false);
    FrameReader reader(Family::Gcu);
    std::size_t frames = 0;
    for (const std::uint8_t byte : frame) {
        // The loop variable is a copy that lives for one iteration, so the span is valid only that
        // long. The test relies on append taking the byte over, since the frame is complete many
        // iterations later.
        reader.append(std::span(&byte, 1));
        while (reader.next()) ++frames;
    }
    EXPECT_EQ(frames, 1u);
    EXPECT_EQ(reader.discardedBytes(), 0u);
    EXPECT_EQ(reader.pendingBytes(), 0u);
}

}  // namespace
}  // namespace cynor::sim
