#include "served_stream.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <deque>
#include <optional>
#include <vector>

#include "frame_reader.h"

namespace cynor::sim {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadChunk = 65536;
// The close or reset that follows a reply waits this long, so that the reply is delivered
// first. A hang-up discards what the slave side of a pseudo-terminal has not read yet, so
// there the pause lets a host read first.
constexpr std::chrono::milliseconds kPauseBeforeReset{20};
constexpr std::chrono::milliseconds kPauseBeforeHangUp{400};
// The longest single wait of poll(); later deadlines are waited for in steps.
constexpr long long kLongestPollMs = 60'000;
// The byte a slow drip sends when it has no reply bytes left: never the end byte.
constexpr std::uint8_t kDripFiller = 0x5A;

void closeDescriptor(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

int millisecondsUntil(Clock::time_point when, Clock::time_point now) {
    if (when <= now) return 0;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(when - now);
    return static_cast<int>(std::min<long long>(wait.count(), kLongestPollMs));
}

// One piece of planned output, and what follows it.
struct Chunk {
    std::vector<std::uint8_t> bytes;
    Clock::time_point notBefore;
    StreamEnd end = StreamEnd::None;
    // The arrival of the request whose reply this chunk begins, while replies are timed.
    std::optional<Clock::time_point> requestArrived;
};

class Stream {
public:
    Stream(int fd, const StreamSettings& settings, StreamHost& host, StreamControl& control)
        : host_(host),
          control_(control),
          fd_(fd),
          slave_(settings.slave),
          socket_(settings.kind == StreamKind::Socket),
          index_(settings.index),
          reader_(settings.pollingFamily) {}

    void run() {
        adoptBehaviour(true);
        while (serveOnce()) {
        }
        closeDescriptor(fd_);
        closeDescriptor(slave_);
        control_.finished = true;
        control_.idle = true;
        host_.noteIdleChange();
    }

private:
    // Takes the server's behaviour when it changed (and at the start); false when unchanged.
    bool adoptBehaviour(bool first) {
        const std::uint64_t now = host_.behaviourGeneration();
        if (!first && now == generation_) return false;
        generation_ = now;
        if (!first && host_.pendingPolicy() == PendingOutput::Discard) {
            queue_.clear();
            offset_ = 0;
        }
        dripping_ = false;
        drip_.clear();
        planner_ = host_.newPlanner(index_, std::move(planner_));
        return true;
    }

    void refill(Clock::time_point now) {
        if (!queue_.empty()) return;
        if (planner_->endless()) {
            queue_.push_back({planner_->nextEndlessPiece(), now});
        } else if (dripping_ && now >= nextDrip_) {
            std::uint8_t byte = kDripFiller;
            if (!drip_.empty()) {
                byte = drip_.front();
                drip_.pop_front();
            }
            queue_.push_back({{byte}, now});
            nextDrip_ = now + dripInterval_;
        }
    }

    void updateIdle() {
        const bool idle = queue_.empty() && !planner_->endless() && !dripping_;
        if (control_.idle.exchange(idle) != idle) host_.noteIdleChange();
    }

    bool frontDue(Clock::time_point now) const {
        return !queue_.empty() && queue_.front().notBefore <= now;
    }

    // One wait and what it brings; false once the stream is over.
    bool serveOnce() {
        adoptBehaviour(false);
        const Clock::time_point now = Clock::now();
        refill(now);
        updateIdle();
        const bool due = frontDue(now);
        int timeout = -1;
        if (!queue_.empty() && !due) {
            timeout = millisecondsUntil(queue_.front().notBefore, now);
        } else if (queue_.empty() && dripping_) {
            timeout = millisecondsUntil(nextDrip_, now);
        }
        std::array<pollfd, 3> fds{pollfd{fd_, static_cast<short>(POLLIN | (due ? POLLOUT : 0)), 0},
                                  pollfd{host_.stopSignal().descriptor(), POLLIN, 0},
                                  pollfd{control_.wakeFd, POLLIN, 0}};
        const int ready = ::poll(fds.data(), fds.size(), timeout);
        if (ready < 0) return errno == EINTR;
        if (fds[1].revents != 0) return false;
        if (fds[2].revents != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] auto got = ::read(control_.wakeFd, &count, sizeof count);
        }
        // A request that arrives together with a change of behaviour gets the new one.
        if (adoptBehaviour(false)) return true;
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !receive()) return false;
        return sendDue();
    }

    bool receive() {
        const ssize_t got = ::read(fd_, chunk_.data(), chunk_.size());
        if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        if (got == 0) return false;
        std::optional<Clock::time_point> arrived;
        if (host_.timesReplies()) arrived = Clock::now();
        reader_.append(std::span(chunk_).first(static_cast<std::size_t>(got)));
        for (;;) {
            auto request = reader_.next();
            reportDiscarded();
            if (!request) break;
            enqueue(host_.exchange(*request, *planner_), arrived);
        }
        updateIdle();
        return true;
    }

    // The bytes dropped in front of a frame are counted before that frame is recorded, so that
    // whoever sees the frame arrive also sees them.
    void reportDiscarded() {
        if (reader_.discardedBytes() == discardedSoFar_) return;
        host_.countDiscarded(reader_.discardedBytes() - discardedSoFar_);
        discardedSoFar_ = reader_.discardedBytes();
    }

    void enqueue(StreamScript script, std::optional<Clock::time_point> arrived) {
        const Clock::time_point now = Clock::now();
        if (script.drip) {
            const std::vector<std::uint8_t> bytes = script.bytes();
            drip_.insert(drip_.end(), bytes.begin(), bytes.end());
            if (!dripping_) nextDrip_ = now;
            dripping_ = true;
            dripInterval_ = script.dripInterval;
            return;
        }
        Clock::time_point at = now;
        bool first = true;
        for (ScriptChunk& chunk : script.chunks) {
            at += chunk.pause;
            queue_.push_back(
                {std::move(chunk.bytes), at, StreamEnd::None, first ? arrived : std::nullopt});
            first = false;
        }
        if (script.end == StreamEnd::None) return;
        if (script.end == StreamEnd::CloseSocket && !socket_) return;  // the line stays up
        if (!script.chunks.empty()) at += socket_ ? kPauseBeforeReset : kPauseBeforeHangUp;
        queue_.push_back({{}, at, script.end});
    }

    ssize_t writeSome(std::span<const std::uint8_t> bytes) {
        // A socket whose peer has gone must not raise SIGPIPE.
        if (socket_) return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        return ::write(fd_, bytes.data(), bytes.size());
    }

    // Sends what is due, as far as the stream takes it now; false once the stream is over.
    bool sendDue() {
        while (frontDue(Clock::now())) {
            Chunk& chunk = queue_.front();
            if (chunk.requestArrived && offset_ == 0 && !chunk.bytes.empty()) {
                host_.noteReplyLatency(Clock::now() - *chunk.requestArrived);
            }
            if (offset_ < chunk.bytes.size()) {
                const ssize_t sent = writeSome(std::span(chunk.bytes).subspan(offset_));
                if (sent < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
                offset_ += static_cast<std::size_t>(sent);
                if (offset_ < chunk.bytes.size()) return true;
            }
            const StreamEnd end = chunk.end;
            queue_.pop_front();
            offset_ = 0;
            if (end != StreamEnd::None) {
                endStream(end);
                return false;
            }
        }
        return true;
    }

    // A reset discards what the socket still holds and tells the peer so; a pseudo-terminal
    // hangs up once both of its ends here are closed.
    void endStream(StreamEnd how) {
        if (socket_ && how == StreamEnd::Reset) {
            const linger abort{1, 0};
            ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        } else if (socket_) {
            ::shutdown(fd_, SHUT_RDWR);
        }
        // Counted first, so that whoever sees the stream end also sees it counted.
        host_.noteStreamEnded();
        closeDescriptor(fd_);
        closeDescriptor(slave_);
    }

    StreamHost& host_;
    StreamControl& control_;
    int fd_;
    int slave_;
    bool socket_;
    std::uint32_t index_;
    FrameReader reader_;
    std::size_t discardedSoFar_ = 0;
    std::array<std::uint8_t, kReadChunk> chunk_{};
    std::unique_ptr<StreamPlanner> planner_;
    std::uint64_t generation_ = 0;
    std::deque<Chunk> queue_;
    std::size_t offset_ = 0;
    bool dripping_ = false;
    std::deque<std::uint8_t> drip_;
    std::chrono::milliseconds dripInterval_{0};
    Clock::time_point nextDrip_{};
};

}  // namespace

void serveStream(int fd, const StreamSettings& settings, StreamHost& host, StreamControl& control) {
    // The stream is large (its read buffer); it lives on the heap, not the thread's stack.
    auto stream = std::make_unique<Stream>(fd, settings, host, control);
    stream->run();
}

}  // namespace cynor::sim
