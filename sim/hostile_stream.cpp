#include "hostile_stream.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <optional>
#include <span>
#include <string>

#include "frame_reader.h"
#include "hostile_replies.h"
#include "reply_builder.h"
#include "util/hex_text.h"

namespace cynor::sim {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadChunk = 65536;
// The reset or close that follows a reply waits this long, so that the reply is delivered
// first. A hang-up discards what the slave side of a pseudo-terminal has not read yet, so
// there the pause lets a host read first.
constexpr std::chrono::milliseconds kPauseBeforeReset{20};
constexpr std::chrono::milliseconds kPauseBeforeHangUp{400};

// Setting the descriptor to -1 makes a second call do nothing. A stream that ends itself closes in
// endStream and comes here again from run, when the old number may already belong to another
// descriptor.
void closeDescriptor(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Rounds up, since a wait of 0.4 ms cut to 0 would make poll return at once, over and over, until
// the time came. Longer waits are cut to 60 seconds, and the loop then works out the rest anew.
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

class Stream {
public:
    Stream(HostileShared& terminal, StreamControl& control, int fd, int slave, bool socket)
        : terminal_(terminal),
          control_(control),
          fd_(fd),
          slave_(slave),
          socket_(socket),
          reader_(terminal.options.pollingFamily) {
        // Streams are numbered in the order they are created, so with seed 1 the first draws from
        // 1 and the second from 2.
        draw_.seed = terminal.options.seed + terminal.streamCount.fetch_add(1);
        draw_.random.seed(draw_.seed);
    }

    void run() {
        adoptHostility(true);
        while (serveOnce()) {
        }
        closeDescriptor(fd_);
        closeDescriptor(slave_);
        // Both flags are set before the notification, so that a waiter woken by it finds the
        // stream finished.
        control_.finished = true;
        control_.idle = true;
        terminal_.noteIdleChange();
    }

private:
    // Takes the terminal's behaviour when it changed (and at the start); false when unchanged.
    bool adoptHostility(bool first) {
        // The number is read before the lock is taken. A change that slips in between is adopted
        // now under the old number and again on the next call, so it is not missed.
        const std::uint64_t now = terminal_.generation.load();
        if (!first && now == generation_) return false;
        generation_ = now;
        std::lock_guard lock(terminal_.controlMutex);
        hostility_ = terminal_.current;
        if (!first && terminal_.pendingPolicy == PendingOutput::Discard) {
            queue_.clear();
            // The offset counts into the chunk just dropped; kept, it would cut the start off the
            // next one.
            offset_ = 0;
        }
        // The drip goes under either policy, because it never runs dry and would keep the stream
        // from becoming idle under the new behaviour.
        dripping_ = false;
        drip_.clear();
        endless_ = isEndlessStream(hostility_);
        return true;
    }

    // Adds a chunk only to an empty queue, so an endless stream holds one piece at a time and
    // makes the next only when that one is sent.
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
        // POLLOUT is asked for only when a chunk is due; otherwise a stream with room to write
        // would make poll return at once without end.
        std::array<pollfd, 3> fds{pollfd{fd_, static_cast<short>(POLLIN | (due ? POLLOUT : 0)), 0},
                                  pollfd{terminal_.stop.descriptor(), POLLIN, 0},
                                  pollfd{control_.wakeFd, POLLIN, 0}};
        const int ready = ::poll(fds.data(), fds.size(), timeout);
        if (ready < 0) return errno == EINTR;
        if (fds[1].revents != 0) return false;
        if (fds[2].revents != 0) {
            // The read sets the eventfd's count back to zero; otherwise it would stay readable and
            // poll would no longer wait.
            std::uint64_t count = 0;
            [[maybe_unused]] auto got = ::read(control_.wakeFd, &count, sizeof count);
        }
        // A request that arrives together with a change of behaviour gets the new one.
        if (adoptHostility(false)) return true;
        // After a change the loop starts over instead of coming here, since the chunk judged due
        // may have been discarded; the unread request stays in the kernel and the next poll
        // reports it again. Receiving only appends to the queue, so the due chunk is still at the
        // front for sendFront.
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
        // Stored only after earlierBytes is filled; the other way round, a stale reply would be
        // the current one.
        previous_ = honest.bytes;

        ReplyPlan plan;
        const bool dump = request.family == Family::Gcu && request.frameType == kGcuDump;
        // Counts over the stream's whole life, whatever the behaviour: with a limit of 4, the
        // first four dump frames get a plan and the fifth gets the ending reply.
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
        // The subtraction wraps, so sequence 0 gives 255, and flipping the lowest bit below turns
        // command 5 into 4. The honest terminal handles the invented request like a real one, but
        // it is not recorded.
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
            // A new drip sends its first byte at once; one already running keeps its pace and
            // takes the new bytes at its end.
            if (!dripping_) nextDrip_ = now;
            dripping_ = true;
            return;
        }
        Clock::time_point at = now + plan.delay;
        const bool replies = !plan.bytes.empty();
        if (plan.pieceSize == 0) {
            if (!plan.bytes.empty()) queue_.push_back({std::move(plan.bytes), at});
        } else {
            // Eight bytes in pieces of 3 every 5 ms go out as 3, 3 and 2 bytes at 0, 5 and 10 ms
            // after the delay. The time then stands at 15, so a reset on a socket follows at 35.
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

    // MSG_NOSIGNAL turns writing to a closed connection into an error instead of a SIGPIPE, which
    // by default ends the process. A pseudo-terminal needs write, as send works only on sockets.
    ssize_t writeSome(std::span<const std::uint8_t> bytes) {
        if (socket_) return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        return ::write(fd_, bytes.data(), bytes.size());
    }

    // Sends what the kernel takes: if 60 of 100 bytes go, the offset stays at 60 and the next
    // round goes on from there. An empty chunk goes straight to what follows it.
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
                           util::toHexAbbreviated(request.raw, kTracedBytes) + "\n";
        text += "hostile " + std::string(hostilityName(hostility_)) + " -> " +
                (plan.bytes.empty() ? std::string("(nothing)")
                                    : util::toHexAbbreviated(plan.bytes, kTracedBytes));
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

    HostileShared& terminal_;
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

}  // namespace

HostileShared::HostileShared(Hostility chosen, HostileOptions chosenOptions)
    : options(chosenOptions), current(chosen) {}

void HostileShared::record(const Request& request) {
    std::lock_guard lock(recordMutex);
    requests.push_back(request);
}

// Creates the terminal on first use. The lock covers only the map; the reference stays good
// afterwards, since the map holds a pointer to each terminal.
NodeTerminal& HostileShared::nodeTerminal(std::uint8_t number) {
    std::lock_guard lock(terminalsMutex);
    auto& slot = nodes[number];
    if (!slot) slot = std::make_unique<NodeTerminal>(number);
    return *slot;
}

GcuTerminal& HostileShared::gcuTerminal(std::uint16_t id) {
    std::lock_guard lock(terminalsMutex);
    auto& slot = gcus[id];
    if (!slot) slot = std::make_unique<GcuTerminal>(id);
    return *slot;
}

Reply HostileShared::honestReply(const Request& request) {
    return request.family == Family::Node
               ? nodeTerminal(static_cast<std::uint8_t>(request.address)).handle(request)
               : gcuTerminal(request.address).handle(request);
}

std::vector<std::uint8_t> HostileShared::honestBytes(const Request& request, const Reply& reply) {
    return reply.silent ? std::vector<std::uint8_t>{} : buildReply(request, reply);
}

// The idle flags change without this lock. Taking it for an instant ensures that a waiter has
// either not yet checked them or is already asleep, so the notification cannot fall between the
// two.
void HostileShared::noteIdleChange() {
    { std::lock_guard lock(idleMutex); }
    idleChanged.notify_all();
}

void serveHostileStream(HostileShared& shared, StreamControl& control, int fd, int slave,
                        bool socket) {
    Stream(shared, control, fd, slave, socket).run();
}

}  // namespace cynor::sim
