#include "hostile_terminal.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <thread>

#include "frame_reader.h"
#include "hostile_replies.h"
#include "packed_time.h"
#include "reply_builder.h"
#include "stop_signal.h"

namespace cynor::sim {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kListenBacklog = 64;
constexpr std::size_t kReadChunk = 65536;
constexpr std::size_t kPathCapacity = 256;
// A small send buffer keeps an endless stream from piling up megabytes in the kernel.
constexpr int kSendBufferBytes = 32 * 1024;
// The reset or close that follows a reply waits this long, so that the reply is delivered
// first. A hang-up discards what the slave side of a pseudo-terminal has not read yet, so
// there the pause lets a host read first.
constexpr std::chrono::milliseconds kPauseBeforeReset{20};
constexpr std::chrono::milliseconds kPauseBeforeHangUp{400};

constexpr std::uint16_t kPreparedAddress = 1;
constexpr std::uint8_t kPreparedNameLength = 8;
constexpr std::size_t kPreparedFieldWidth = 16;
constexpr std::uint8_t kUploadUsersCommand = 5;
constexpr std::uint8_t kUploadFingerprintsCommand = 31;
constexpr std::size_t kFirstFormTemplates = 2 * 122;
constexpr std::size_t kSecondFormTemplates = 2 * 386;

struct NameEntry {
    Hostility hostility;
    std::string_view name;
    std::string_view help;
};

constexpr std::array<NameEntry, 26> kNames{{
    {Hostility::Honest, "honest", "the honest reply"},
    {Hostility::RandomBytes, "random-bytes", "an endless stream of random bytes"},
    {Hostility::EndlessFrames, "endless-frames", "an endless stream of valid reply frames"},
    {Hostility::CountTooBig, "count-too-big", "byte 9 or the long length claims more data"},
    {Hostility::CountTooSmall, "count-too-small", "byte 9 or the long length claims fewer data"},
    {Hostility::ZeroLength, "zero-length", "the count or length field is 0"},
    {Hostility::EntryCountsLie, "entry-counts-lie", "polling replies announce 255 entries"},
    {Hostility::TextsWithoutNul, "texts-without-nul", "texts and events without any NUL"},
    {Hostility::OversizedEvents, "oversized-events", "events of 48 bytes, fields at their most"},
    {Hostility::LongFormForShort, "long-form-for-short", "short GCU replies in the long form"},
    {Hostility::ShortFormForLong, "short-form-for-long", "long GCU replies in the short form"},
    {Hostility::OneBytePieces, "one-byte-pieces", "the reply one byte per write"},
    {Hostility::ReplyThenReset, "reply-then-reset", "the reply, then a TCP reset or a hang-up"},
    {Hostility::Slowloris, "slowloris", "one byte every 25 ms, never an end byte"},
    {Hostility::Silence, "silence", "no reply at all"},
    {Hostility::StaleReply, "stale-reply", "the reply to the previous request"},
    {Hostility::LateReply, "late-reply", "the reply, 800 ms late"},
    {Hostility::WrongEndByte, "wrong-end-byte", "CRC right, end byte 0x02"},
    {Hostility::StrayBeforeReply, "stray-before-reply", "junk bytes before the reply"},
    {Hostility::PartialThenSilence, "partial-then-silence", "half the reply, then nothing"},
    {Hostility::DisconnectMidReply, "disconnect-mid-reply", "half the reply, then a close"},
    {Hostility::HangUp, "hang-up", "the stream is closed when a request arrives"},
    {Hostility::ShortFrames, "short-frames", "frames of 3 to 12 bytes, CRC and end byte right"},
    {Hostility::HugeReply, "huge-reply", "a valid frame longer than any capacity"},
    {Hostility::FailingStatus, "failing-status", "status 1 (with a detail), 2, 3 or 4"},
    {Hostility::MutatedReplies, "mutated-replies", "random bytes of the reply changed, CRC right"},
}};

constexpr std::array<Hostility, kNames.size()> kAll = [] {
    std::array<Hostility, kNames.size()> all{};
    for (std::size_t i = 0; i < kNames.size(); ++i) all[i] = kNames[i].hostility;
    return all;
}();

std::string hexText(const std::vector<std::uint8_t>& bytes, std::size_t most) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < std::min(bytes.size(), most); ++i) {
        if (!text.empty()) text += ' ';
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    if (bytes.size() > most) text += " ... (" + std::to_string(bytes.size()) + " bytes)";
    return text;
}

void closeDescriptor(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

bool setNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 &&
           ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

int millisecondsUntil(Clock::time_point when, Clock::time_point now) {
    if (when <= now) return 0;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(when - now);
    return static_cast<int>(std::min<long long>(wait.count(), 60'000));
}

// One piece of planned output and what follows it.
struct Chunk {
    std::vector<std::uint8_t> bytes;
    Clock::time_point notBefore;
    AfterReply after = AfterReply::Nothing;
};

// How the terminal reaches a stream it serves.
struct StreamControl {
    int wakeFd = -1;
    std::atomic<bool> idle{true};
    std::atomic<bool> finished{false};
    std::thread thread;
};

}  // namespace

std::span<const Hostility> allHostilities() { return kAll; }

std::string_view hostilityName(Hostility hostility) {
    for (const NameEntry& entry : kNames) {
        if (entry.hostility == hostility) return entry.name;
    }
    return "unknown";
}

std::optional<Hostility> hostilityFromName(std::string_view name) {
    for (const NameEntry& entry : kNames) {
        if (entry.name == name) return entry.hostility;
    }
    return std::nullopt;
}

std::string hostilityHelp() {
    std::string text;
    for (const NameEntry& entry : kNames) {
        std::string name(entry.name);
        name.resize(std::max<std::size_t>(name.size() + 2, 24), ' ');
        text += "  " + name + std::string(entry.help) + "\n";
    }
    return text;
}

struct HostileTerminal::Impl {
    Impl(Hostility chosen, HostileOptions chosenOptions) : options(chosenOptions), current(chosen) {
        prepareTerminals();
    }

    // Node 1 has log entries waiting for polling; GCU unit 1 has events waiting, an 8-byte name
    // field in its parameter block and stores of one block each, so that the honest replies
    // the behaviours spoil carry data.
    void prepareTerminals() {
        NodeTerminal& node = nodeTerminal(kPreparedAddress);
        const std::uint32_t stamp = packTimestamp(2024, 3, 15, 13, 45, 9);
        node.recordTransaction(0x01, stamp, {0x12, 0x34, 0x5F});
        node.recordTransaction(0x05, stamp, {0x98, 0x76, 0x54, 0x32});
        node.recordTransaction(0x08, stamp, {0x01});
        GcuTerminal& gcu = gcuTerminal(kPreparedAddress);
        GcuTerminal::ParameterBlock parameters{};
        parameters[GcuTerminal::kParameterNameLengthOffset] = kPreparedNameLength;
        gcu.setParameterBlock(parameters);
        for (const char* text : {"12345678", "CARD-0002", "X"}) {
            gcu.injectEvent(
                {.timestamp = stamp, .status = 0x01, .codeA = 2, .codeB = 3, .text = text});
        }
        // Users with 16-byte identifier and name fields: USER0001 in the user list and with
        // two 120-byte templates, USER0002 with two 384-byte ones.
        gcu.setUserFieldWidths(kPreparedFieldWidth, kPreparedFieldWidth);
        gcu.handle(preparedUpload(kUploadUsersCommand, "USER0001", 0));
        gcu.handle(preparedUpload(kUploadFingerprintsCommand, "USER0001", kFirstFormTemplates));
        gcu.handle(preparedUpload(kUploadFingerprintsCommand, "USER0002", kSecondFormTemplates));
        gcu.setStore(GcuStore::LegalCards, std::vector<std::uint8_t>(40, 0x11));
        gcu.setStore(GcuStore::File, std::vector<std::uint8_t>(60, 0x22));
        gcu.appendEvent({.timestamp = stamp, .firstValue = 7, .secondValue = 123, .name = "ANN"});
    }

    // What one stream does: read requests, plan the replies, send the plans in their time.
    class Stream;

    void record(const Request& request) {
        std::lock_guard lock(recordMutex);
        requests.push_back(request);
    }

    NodeTerminal& nodeTerminal(std::uint8_t number) {
        std::lock_guard lock(terminalsMutex);
        auto& slot = nodes[number];
        if (!slot) slot = std::make_unique<NodeTerminal>(number);
        return *slot;
    }

    GcuTerminal& gcuTerminal(std::uint16_t id) {
        std::lock_guard lock(terminalsMutex);
        auto& slot = gcus[id];
        if (!slot) slot = std::make_unique<GcuTerminal>(id);
        return *slot;
    }

    // An upload of one user with the prepared field widths, and its templates.
    static Request preparedUpload(std::uint8_t command, std::string_view id,
                                  std::size_t templateBytes) {
        Request request;
        request.family = Family::Gcu;
        request.address = kPreparedAddress;
        request.frameType = kGcuSet;
        request.command = command;
        // Count, identifier field, user value, name field, templates.
        std::vector<std::uint8_t> payload(1 + 2 * kPreparedFieldWidth + 2 + templateBytes, 0x6D);
        payload[0] = 1;
        std::fill_n(payload.begin() + 1, kPreparedFieldWidth, std::uint8_t{0});
        std::copy(id.begin(), id.end(), payload.begin() + 1);
        const auto value = payload.begin() + 1 + kPreparedFieldWidth;
        value[0] = 0x01;
        value[1] = 0x02;
        std::fill_n(value + 2, kPreparedFieldWidth, std::uint8_t{' '});
        std::copy_n("ANN", 3, value + 2);
        request.payload = std::move(payload);
        return request;
    }

    Reply honestReply(const Request& request) {
        return request.family == Family::Node
                   ? nodeTerminal(static_cast<std::uint8_t>(request.address)).handle(request)
                   : gcuTerminal(request.address).handle(request);
    }

    std::vector<std::uint8_t> honestBytes(const Request& request, const Reply& reply) {
        return reply.silent ? std::vector<std::uint8_t>{} : buildReply(request, reply);
    }

    void startStream(int fd, int slave, bool socket);
    void acceptLoop(int listener);

    void noteIdleChange() {
        { std::lock_guard lock(idleMutex); }
        idleChanged.notify_all();
    }

    bool allIdle() {
        std::lock_guard lock(streamsMutex);
        return std::all_of(streams.begin(), streams.end(), [](const auto& stream) {
            return stream->idle.load() || stream->finished.load();
        });
    }

    void wakeStreams() {
        std::lock_guard lock(streamsMutex);
        const std::uint64_t one = 1;
        for (const auto& stream : streams) {
            if (!stream->finished.load()) [[maybe_unused]]
                auto written = ::write(stream->wakeFd, &one, sizeof one);
        }
    }

    HostileOptions options;
    StopSignal stop;

    std::mutex controlMutex;
    Hostility current;
    PendingOutput pendingPolicy = PendingOutput::Discard;
    std::atomic<std::uint64_t> generation{0};

    std::mutex streamsMutex;
    std::list<std::unique_ptr<StreamControl>> streams;
    std::vector<std::thread> listeners;
    std::vector<int> listenerFds;
    std::atomic<std::uint32_t> streamCount{0};
    std::atomic<std::size_t> ended{0};

    std::mutex idleMutex;
    std::condition_variable idleChanged;

    std::mutex terminalsMutex;
    std::map<std::uint8_t, std::unique_ptr<NodeTerminal>> nodes;
    std::map<std::uint16_t, std::unique_ptr<GcuTerminal>> gcus;

    mutable std::mutex recordMutex;
    std::vector<Request> requests;

    std::mutex traceMutex;
};

class HostileTerminal::Impl::Stream {
public:
    Stream(Impl& terminal, StreamControl& control, int fd, int slave, bool socket)
        : terminal_(terminal),
          control_(control),
          fd_(fd),
          slave_(slave),
          socket_(socket),
          reader_(terminal.options.pollingFamily) {
        draw_.seed = terminal.options.seed + terminal.streamCount.fetch_add(1);
        draw_.random.seed(draw_.seed);
    }

    void run() {
        adoptHostility(true);
        while (serveOnce()) {
        }
        closeDescriptor(fd_);
        closeDescriptor(slave_);
        control_.finished = true;
        control_.idle = true;
        terminal_.noteIdleChange();
    }

private:
    // Takes the terminal's behaviour when it changed (and at the start); false when unchanged.
    bool adoptHostility(bool first) {
        const std::uint64_t now = terminal_.generation.load();
        if (!first && now == generation_) return false;
        generation_ = now;
        std::lock_guard lock(terminal_.controlMutex);
        hostility_ = terminal_.current;
        if (!first && terminal_.pendingPolicy == PendingOutput::Discard) {
            queue_.clear();
            offset_ = 0;
        }
        dripping_ = false;
        drip_.clear();
        endless_ = isEndlessStream(hostility_);
        return true;
    }

    void refill(Clock::time_point now) {
        if (!queue_.empty()) return;
        if (endless_) {
            queue_.push_back({endlessPiece(hostility_, draw_.random), now, AfterReply::Nothing});
        } else if (dripping_ && now >= nextDrip_) {
            std::uint8_t byte = kDripFiller;
            if (!drip_.empty()) {
                byte = drip_.front();
                drip_.pop_front();
            }
            queue_.push_back({{byte}, now, AfterReply::Nothing});
            nextDrip_ = now + terminal_.options.slowlorisInterval;
        }
    }

    void updateIdle() {
        const bool idle = queue_.empty() && !endless_ && !dripping_;
        if (control_.idle.exchange(idle) != idle) terminal_.noteIdleChange();
    }

    // One wait and what it brings; false once the stream is over.
    bool serveOnce() {
        adoptHostility(false);
        const Clock::time_point now = Clock::now();
        refill(now);
        updateIdle();
        const bool due = !queue_.empty() && queue_.front().notBefore <= now;
        int timeout = -1;
        if (!queue_.empty() && !due) {
            timeout = millisecondsUntil(queue_.front().notBefore, now);
        } else if (queue_.empty() && dripping_) {
            timeout = millisecondsUntil(nextDrip_, now);
        }
        std::array<pollfd, 3> fds{pollfd{fd_, static_cast<short>(POLLIN | (due ? POLLOUT : 0)), 0},
                                  pollfd{terminal_.stop.descriptor(), POLLIN, 0},
                                  pollfd{control_.wakeFd, POLLIN, 0}};
        const int ready = ::poll(fds.data(), fds.size(), timeout);
        if (ready < 0) return errno == EINTR;
        if (fds[1].revents != 0) return false;
        if (fds[2].revents != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] auto got = ::read(control_.wakeFd, &count, sizeof count);
        }
        // A request that arrives together with a change of behaviour gets the new one.
        if (adoptHostility(false)) return true;
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !receive()) return false;
        if (due && (fds[0].revents & POLLOUT) != 0) return sendFront();
        return true;
    }

    bool receive() {
        std::array<std::uint8_t, kReadChunk> chunk{};
        const ssize_t got = ::read(fd_, chunk.data(), chunk.size());
        if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        if (got == 0) return false;
        reader_.append(std::span(chunk).first(static_cast<std::size_t>(got)));
        while (auto request = reader_.next()) answer(*request);
        updateIdle();
        return true;
    }

    void answer(const Request& request) {
        terminal_.record(request);
        HonestAnswers honest;
        honest.reply = terminal_.honestReply(request);
        honest.bytes = terminal_.honestBytes(request, honest.reply);
        honest.earlierBytes = previous_ ? *previous_ : inventedEarlierReply(request);
        previous_ = honest.bytes;

        ReplyPlan plan;
        const bool dump = request.family == Family::Gcu && request.frameType == kGcuDump;
        if (dump && ++dumpFrames_ > kSpoiledDumpFrames) {
            plan.bytes = dumpEndingReply(request);
        } else {
            plan = planReply(hostility_, request, honest, draw_, terminal_.options);
        }
        if (terminal_.options.traceFrames) trace(request, plan);
        enqueue(std::move(plan));
    }

    // The honest reply to a request that came before this one: the sequence number before it
    // and another command (or, for a dump frame, a payload that starts no dump).
    std::vector<std::uint8_t> inventedEarlierReply(const Request& request) {
        Request earlier = request;
        earlier.sequence = static_cast<std::uint8_t>(request.sequence - 1);
        if (request.frameType == kGcuDump && request.family == Family::Gcu) {
            earlier.payload = {0x7F};
        } else {
            earlier.command = static_cast<std::uint8_t>(request.command ^ 0x01);
        }
        return terminal_.honestBytes(earlier, terminal_.honestReply(earlier));
    }

    void enqueue(ReplyPlan plan) {
        const Clock::time_point now = Clock::now();
        if (plan.drip) {
            drip_.insert(drip_.end(), plan.bytes.begin(), plan.bytes.end());
            if (!dripping_) nextDrip_ = now;
            dripping_ = true;
            return;
        }
        Clock::time_point at = now + plan.delay;
        const bool replies = !plan.bytes.empty();
        if (plan.pieceSize == 0) {
            if (!plan.bytes.empty()) queue_.push_back({std::move(plan.bytes), at});
        } else {
            for (std::size_t offset = 0; offset < plan.bytes.size(); offset += plan.pieceSize) {
                const std::size_t count = std::min(plan.pieceSize, plan.bytes.size() - offset);
                const auto first = plan.bytes.begin() + static_cast<std::ptrdiff_t>(offset);
                queue_.push_back({{first, first + static_cast<std::ptrdiff_t>(count)}, at});
                at += plan.pieceInterval;
            }
        }
        if (plan.after != AfterReply::Nothing) {
            if (replies) at += socket_ ? kPauseBeforeReset : kPauseBeforeHangUp;
            queue_.push_back({{}, at, plan.after});
        }
    }

    ssize_t writeSome(std::span<const std::uint8_t> bytes) {
        if (socket_) return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        return ::write(fd_, bytes.data(), bytes.size());
    }

    bool sendFront() {
        Chunk& chunk = queue_.front();
        if (offset_ < chunk.bytes.size()) {
            const ssize_t sent = writeSome(std::span(chunk.bytes).subspan(offset_));
            if (sent < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            offset_ += static_cast<std::size_t>(sent);
            if (offset_ < chunk.bytes.size()) return true;
        }
        const AfterReply after = chunk.after;
        queue_.pop_front();
        offset_ = 0;
        if (after == AfterReply::Nothing) return true;
        endStream(after);
        return false;
    }

    // A reset discards what the socket still holds and tells the peer so; a pseudo-terminal
    // hangs up once both of its ends here are closed.
    void endStream(AfterReply how) {
        if (socket_ && how == AfterReply::Reset) {
            const linger abort{1, 0};
            ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        }
        // Counted first, so that whoever sees the stream end also sees it counted.
        terminal_.ended.fetch_add(1);
        closeDescriptor(fd_);
        closeDescriptor(slave_);
    }

    void trace(const Request& request, const ReplyPlan& plan) {
        constexpr std::size_t kTracedBytes = 48;
        std::string text = "hostile " + std::string(hostilityName(hostility_)) + " <- " +
                           hexText(request.raw, kTracedBytes) + "\n";
        text += "hostile " + std::string(hostilityName(hostility_)) + " -> " +
                (plan.bytes.empty() ? std::string("(nothing)") : hexText(plan.bytes, kTracedBytes));
        if (plan.delay.count() > 0) text += " after " + std::to_string(plan.delay.count()) + " ms";
        if (plan.pieceSize > 0) text += " in pieces of " + std::to_string(plan.pieceSize);
        if (plan.drip) text += " dripping";
        if (plan.after == AfterReply::Close) text += ", then closed";
        if (plan.after == AfterReply::Reset) text += ", then reset";
        text += "\n";
        std::lock_guard lock(terminal_.traceMutex);
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
    }

    Impl& terminal_;
    StreamControl& control_;
    int fd_;
    int slave_;
    bool socket_;
    FrameReader reader_;
    Hostility hostility_ = Hostility::Honest;
    std::uint64_t generation_ = 0;
    std::deque<Chunk> queue_;
    std::size_t offset_ = 0;
    bool endless_ = false;
    bool dripping_ = false;
    std::deque<std::uint8_t> drip_;
    Clock::time_point nextDrip_{};
    StreamDraw draw_;
    std::optional<std::vector<std::uint8_t>> previous_;
    std::size_t dumpFrames_ = 0;
};

void HostileTerminal::Impl::startStream(int fd, int slave, bool socket) {
    auto control = std::make_unique<StreamControl>();
    control->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (control->wakeFd < 0) {
        ::close(fd);
        if (slave >= 0) ::close(slave);
        return;
    }
    StreamControl& served = *control;
    std::lock_guard lock(streamsMutex);
    streams.push_back(std::move(control));
    served.thread = std::thread(
        [this, &served, fd, slave, socket] { Stream(*this, served, fd, slave, socket).run(); });
}

void HostileTerminal::Impl::acceptLoop(int listener) {
    std::array<pollfd, 2> fds{pollfd{listener, POLLIN, 0}, pollfd{stop.descriptor(), POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(fds.data(), fds.size(), -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || fds[1].revents != 0) return;
        if ((fds[0].revents & POLLIN) == 0) continue;
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (!stop.pauseFor(std::chrono::milliseconds(10))) return;
            continue;
        }
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSendBufferBytes, sizeof kSendBufferBytes);
        startStream(fd, -1, true);
    }
}

HostileTerminal::HostileTerminal(Hostility hostility, HostileOptions options)
    : impl_(std::make_unique<Impl>(hostility, options)) {}

HostileTerminal::~HostileTerminal() { stop(); }

std::uint16_t HostileTerminal::listenTcp(const std::string& address, std::uint16_t port) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) return 0;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::listen(fd, kListenBacklog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size) != 0) {
        ::close(fd);
        return 0;
    }
    std::lock_guard lock(impl_->streamsMutex);
    impl_->listenerFds.push_back(fd);
    impl_->listeners.emplace_back([this, fd] { impl_->acceptLoop(fd); });
    return ntohs(bound.sin_port);
}

std::string HostileTerminal::openPty() {
    int master = -1;
    int slave = -1;
    std::array<char, kPathCapacity> path{};
    termios settings{};
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return {};
    if (::ptsname_r(master, path.data(), path.size()) != 0 || ::tcgetattr(slave, &settings) != 0 ||
        !setNonBlocking(master) || ::fcntl(slave, F_SETFD, FD_CLOEXEC) != 0) {
        ::close(master);
        ::close(slave);
        return {};
    }
    ::cfmakeraw(&settings);
    if (::tcsetattr(slave, TCSANOW, &settings) != 0) {
        ::close(master);
        ::close(slave);
        return {};
    }
    impl_->startStream(master, slave, false);
    return std::string(path.data());
}

void HostileTerminal::setHostility(Hostility hostility, PendingOutput pending) {
    {
        std::lock_guard lock(impl_->controlMutex);
        impl_->current = hostility;
        impl_->pendingPolicy = pending;
        impl_->generation.fetch_add(1);
    }
    impl_->wakeStreams();
}

Hostility HostileTerminal::hostility() const {
    std::lock_guard lock(impl_->controlMutex);
    return impl_->current;
}

bool HostileTerminal::waitUntilIdle(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->idleMutex);
    return impl_->idleChanged.wait_for(lock, timeout, [this] { return impl_->allIdle(); });
}

std::size_t HostileTerminal::streamsEnded() const { return impl_->ended.load(); }

std::vector<Request> HostileTerminal::receivedRequests() const {
    std::lock_guard lock(impl_->recordMutex);
    return impl_->requests;
}

std::size_t HostileTerminal::requestCount() const {
    std::lock_guard lock(impl_->recordMutex);
    return impl_->requests.size();
}

NodeTerminal& HostileTerminal::node(std::uint8_t number) { return impl_->nodeTerminal(number); }

GcuTerminal& HostileTerminal::gcu(std::uint16_t id) { return impl_->gcuTerminal(id); }

void HostileTerminal::stop() {
    impl_->stop.stop();
    std::vector<std::thread> listeners;
    {
        std::lock_guard lock(impl_->streamsMutex);
        listeners.swap(impl_->listeners);
    }
    for (auto& thread : listeners) {
        if (thread.joinable()) thread.join();
    }
    std::list<std::unique_ptr<StreamControl>> streams;
    {
        std::lock_guard lock(impl_->streamsMutex);
        streams.swap(impl_->streams);
        for (int& fd : impl_->listenerFds) closeDescriptor(fd);
        impl_->listenerFds.clear();
    }
    for (auto& stream : streams) {
        if (stream->thread.joinable()) stream->thread.join();
        closeDescriptor(stream->wakeFd);
    }
}

}  // namespace cynor::sim
