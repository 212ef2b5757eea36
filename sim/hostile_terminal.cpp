/*
 * Runs the terminal's endpoints: a thread for each listening port and each stream, all ended by
 * one stop signal. Accepted connections and opened pseudo-terminals both go through startStream,
 * which hands their descriptors to a serving thread. A change of behaviour is written under a
 * mutex with a new generation number and announced through the eventfd of the streams still
 * running. A wait for idleness takes idleMutex and then streamsMutex, so code that holds
 * streamsMutex must not take idleMutex.
 */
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
#include <cerrno>
#include <list>
#include <string_view>

#include "hostile_stream.h"
#include "packed_time.h"

namespace cynor::sim {
namespace {

constexpr int kListenBacklog = 64;
constexpr std::size_t kPathCapacity = 256;
// A small send buffer keeps an endless stream from piling up megabytes in the kernel.
constexpr int kSendBufferBytes = 32 * 1024;

constexpr std::uint16_t kPreparedAddress = 1;
constexpr std::uint8_t kPreparedNameLength = 8;
constexpr std::size_t kPreparedFieldWidth = 16;
constexpr std::uint8_t kUploadUsersCommand = 5;
constexpr std::uint8_t kUploadFingerprintsCommand = 31;
constexpr std::size_t kFirstFormTemplates = 2 * 122;
constexpr std::size_t kSecondFormTemplates = 2 * 386;

void closeDescriptor(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// A stream's thread does its waiting in poll, so a read or write that blocked would also hold up
// the stop signal. The present flags are read first so that they are kept.
bool setNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 &&
           ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

}  // namespace

struct HostileTerminal::Impl : HostileShared {
    Impl(Hostility chosen, HostileOptions chosenOptions) : HostileShared(chosen, chosenOptions) {
        // Done before any stream exists, so no serving thread can see the terminals half prepared.
        prepareTerminals();
    }

    // Node 1 has log entries waiting for polling; GCU unit 1 has events waiting, an 8-byte name
    // field in its parameter block, stores of one block each and users with templates, so that
    // the honest replies the behaviours spoil carry data.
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
        // The widths are set before the uploads, whose payloads are laid out with fields of that
        // width.
        gcu.handle(preparedUpload(kUploadUsersCommand, "USER0001", 0));
        gcu.handle(preparedUpload(kUploadFingerprintsCommand, "USER0001", kFirstFormTemplates));
        gcu.handle(preparedUpload(kUploadFingerprintsCommand, "USER0002", kSecondFormTemplates));
        gcu.setStore(GcuStore::LegalCards, std::vector<std::uint8_t>(40, 0x11));
        gcu.setStore(GcuStore::File, std::vector<std::uint8_t>(60, 0x22));
        gcu.appendEvent({.timestamp = stamp, .firstValue = 7, .secondValue = 123, .name = "ANN"});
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
        // Byte 0 is the count, 1 to 16 the identifier padded with zeros, 17 and 18 the user value,
        // 19 to 34 the name padded with spaces; templates, all 0x6D, start at 35. With 244
        // template bytes the payload is 279 long. The identifier must fit in 16 bytes, since it is
        // copied without a check.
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

    void startStream(int fd, int slave, bool socket);
    void acceptLoop(int listener);

    bool allIdle() {
        std::lock_guard lock(streamsMutex);
        return std::all_of(streams.begin(), streams.end(), [](const auto& stream) {
            return stream->idle.load() || stream->finished.load();
        });
    }

    // Holding the mutex keeps the descriptors open, because stop takes the list away under it
    // before closing them.
    void wakeStreams() {
        std::lock_guard lock(streamsMutex);
        const std::uint64_t one = 1;
        for (const auto& stream : streams) {
            if (!stream->finished.load()) [[maybe_unused]]
                auto written = ::write(stream->wakeFd, &one, sizeof one);
        }
    }

    std::mutex streamsMutex;
    std::list<std::unique_ptr<StreamControl>> streams;
    std::vector<std::thread> listeners;
    std::vector<int> listenerFds;
};

// Owns both descriptors from the call on: they are closed here when the eventfd fails and
// otherwise by the serving thread.
void HostileTerminal::Impl::startStream(int fd, int slave, bool socket) {
    auto control = std::make_unique<StreamControl>();
    control->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (control->wakeFd < 0) {
        ::close(fd);
        if (slave >= 0) ::close(slave);
        return;
    }
    StreamControl& served = *control;
    // Held until the thread is assigned, so that stop cannot take the list while the thread member
    // is still empty and skip the join.
    std::lock_guard lock(streamsMutex);
    streams.push_back(std::move(control));
    served.thread = std::thread([this, &served, fd, slave, socket] {
        serveHostileStream(*this, served, fd, slave, socket);
    });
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
            // A connection that could not be accepted may keep the listener readable, so without
            // the pause the loop could spin.
            if (!stop.pauseFor(std::chrono::milliseconds(10))) return;
            continue;
        }
        // Without TCP_NODELAY the kernel may hold back small writes and join them, and one-byte
        // pieces could merge on the way.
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
    // Asking for the bound address afterwards gives the port that the kernel picked when the
    // caller passed 0.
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
    // Raw mode must be in place before serving starts: a terminal line otherwise echoes reply
    // bytes back as if they were requests, and changes or acts on control bytes.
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
        // Counts up even for the same behaviour, so setting it again still applies the pending
        // policy and ends a drip.
        impl_->generation.fetch_add(1);
    }
    // A stream may be asleep in poll without a time limit and would otherwise notice the change
    // only at the next request.
    impl_->wakeStreams();
}

Hostility HostileTerminal::hostility() const {
    std::lock_guard lock(impl_->controlMutex);
    return impl_->current;
}

bool HostileTerminal::waitUntilIdle(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->idleMutex);
    // The check runs under idleMutex and again after each wake-up, so a notification from one
    // stream does not end the wait while another is busy.
    return impl_->idleChanged.wait_for(lock, timeout, [this] { return impl_->allIdle(); });
}

std::size_t HostileTerminal::streamsEnded() const { return impl_->ended.load(); }

std::vector<Request> HostileTerminal::receivedRequests() const {
    // The caller gets a copy made under the lock and can go through it while streams go on
    // recording.
    std::lock_guard lock(impl_->recordMutex);
    return impl_->requests;
}

std::size_t HostileTerminal::requestCount() const {
    std::lock_guard lock(impl_->recordMutex);
    return impl_->requests.size();
}

NodeTerminal& HostileTerminal::node(std::uint8_t number) { return impl_->nodeTerminal(number); }

GcuTerminal& HostileTerminal::gcu(std::uint16_t id) { return impl_->gcuTerminal(id); }

// Joins the listener threads first, so that none of them can start another stream once the list of
// streams is taken. Both joins happen outside streamsMutex, since an accept loop may need it in
// startStream before it can finish. Listener and wake descriptors are closed only after the
// threads polling them have ended. A second call, such as the destructor's after an explicit stop,
// finds the lists empty.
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
