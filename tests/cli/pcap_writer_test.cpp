// The capture file's layout, and that tshark reads it when tshark is installed.
#include "pcap_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "cynor.h"
#include "support/temp_folder.h"

namespace cynor::cli {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies four bytes in the machine's own byte order. Going through memcpy lets the offset be
// unaligned, as for the second packet, which starts at byte 57. Nothing checks the range, so the
// caller must know that at + 4 lies within the file.
std::uint32_t word(const Bytes& bytes, std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

class PcapWriterTest : public testing::Test {
protected:
    Bytes contents() const { return cynor::test::readBytes(path_).value_or(Bytes{}); }

    cynor::test::TempFolder folder_{"cynor-pcap"};
    std::string path_ = folder_.file("trace.pcap");
};

const Bytes kRequest{0x19, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0xFE, 0x01, 0x04, 0x70, 0x6D, 0x03};
const Bytes kReplyPiece{0x19, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00};

// The trace's clock: monotonic microseconds, a little after the writer opened.
std::uint64_t monotonicSoon() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count()) +
           1'000'000;
}

TEST_F(PcapWriterTest, HeaderAndOnePacketPerPiece) {
    {
        // The inner block destroys the writer before contents() reads the file back.
        PcapWriter writer(path_);
        const std::uint64_t base = monotonicSoon();
        writer.write(CYNOR_TRACE_WRITTEN, 257, 2, kRequest, base);
        writer.write(CYNOR_TRACE_READ, 257, 2, kReplyPiece, base + 250'000);
    }
    const Bytes file = contents();
    // A 24-byte file header, then for each packet a 16-byte record header, a 4-byte prefix and the
    // data: 24 + 33 + 28 = 85. It is an ASSERT because the checks below index into the bytes.
    ASSERT_EQ(file.size(), 24 + 16 + 4 + kRequest.size() + 16 + 4 + kReplyPiece.size());
    EXPECT_EQ(word(file, 0), 0xA1B2C3D4u);
    EXPECT_EQ(word(file, 20), PcapWriter::kLinkTypeUser0);

    // Offsets within a record: seconds at 0, microseconds at 4, the two lengths at 8 and 12, the
    // prefix at 16 and the traced bytes at 20.
    const std::size_t first = 24;
    EXPECT_EQ(word(file, first + 8), 4 + kRequest.size());   // captured length
    EXPECT_EQ(word(file, first + 12), 4 + kRequest.size());  // original length
    EXPECT_EQ(file[first + 16], CYNOR_TRACE_WRITTEN);
    EXPECT_EQ(file[first + 17], 0x01);  // handle 257, big-endian
    EXPECT_EQ(file[first + 18], 0x01);
    EXPECT_EQ(file[first + 19], 2);  // GCU
    EXPECT_TRUE(std::equal(kRequest.begin(), kRequest.end(), file.begin() + first + 20));

    const std::size_t second = first + 16 + 4 + kRequest.size();
    EXPECT_EQ(file[second + 16], CYNOR_TRACE_READ);
    // The packets lie 250 ms apart, as traced.
    const auto t1 = std::uint64_t{word(file, first)} * 1000000 + word(file, first + 4);
    const auto t2 = std::uint64_t{word(file, second)} * 1000000 + word(file, second + 4);
    // Seconds and microseconds are joined before subtracting, so a pair that straddles a full
    // second still compares: 10 s 900000 and 11 s 150000 give 250000.
    EXPECT_EQ(t2 - t1, 250'000u);
}

TEST_F(PcapWriterTest, TsharkReadsIt) {
    if (std::system("command -v tshark >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "tshark is not installed";
    }
    {
        PcapWriter writer(path_);
        const std::uint64_t base = monotonicSoon();
        writer.write(CYNOR_TRACE_WRITTEN, 257, 2, kRequest, base);
        writer.write(CYNOR_TRACE_READ, 257, 2, kReplyPiece, base + 100'000);
    }
    const std::string command = "tshark -r '" + path_ + "' 2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    // pclose waits for tshark to end and returns its status, so it comes after the output has been
    // read to its end.
    const int status = ::pclose(pipe);
    EXPECT_EQ(status, 0) << out;
    // Two packets listed, of 17 and 12 bytes.
    EXPECT_NE(out.find("17"), std::string::npos) << out;
    EXPECT_NE(out.find("12"), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
}

TEST_F(PcapWriterTest, UnwritablePathIsAFileError) {
    // The constructor itself has to throw, before any packet is written; the type of the exception
    // is left open.
    EXPECT_ANY_THROW(PcapWriter("/nonexistent/dir/capture.pcap"));
}

}  // namespace
}  // namespace cynor::cli
