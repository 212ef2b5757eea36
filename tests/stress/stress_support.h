// What the stress and endurance tests share: the process's descriptor count and resident
// memory, a terminal side that accepts every connection and closes it, and the check that no
// channel slot is left in use.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <thread>

#include "cynor.h"
#include "support/peers.h"

namespace cynor::stresstest {

// Entries of /proc/self/fd, less the one the listing itself opens.
inline int openDescriptors() {
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr) {
        return -1;
    }
    int count = 0;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] != '.') {
            ++count;
        }
    }
    ::closedir(folder);
    return count - 1;
}

// The resident set in bytes, from /proc/self/statm.
inline long long residentBytes() {
    long long pages = 0;
    long long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lld %lld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(statm);
    }
    return resident * ::sysconf(_SC_PAGESIZE);
}

// A listener on 127.0.0.1 whose thread accepts every connection and closes it at once, so
// that the terminal's side never holds descriptors for long. The thread starts with the object
// unless asked to start later (a process that forks starts it after the fork).
class ClosingAcceptor {
public:
    enum class Start { Now, Later };
    explicit ClosingAcceptor(Start start = Start::Now) : listener_(4096) {
        if (start == Start::Now) {
            this->start();
        }
    }
    ~ClosingAcceptor() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    void start() {
        thread_ = std::thread([this] { run(); });
    }
    ClosingAcceptor(const ClosingAcceptor&) = delete;
    ClosingAcceptor& operator=(const ClosingAcceptor&) = delete;

    int port() const { return listener_.port(); }
    std::size_t accepted() const { return accepted_.load(); }
    // Waits until count connections were accepted (and closed); false after 30 s without one.
    bool waitForAccepted(std::size_t count) const {
        std::size_t last = accepted();
        for (int idle = 0; accepted() < count && idle < 300; ++idle) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (accepted() != last) {
                last = accepted();
                idle = 0;
            }
        }
        return accepted() >= count;
    }

private:
    void run() {
        while (!stop_) {
            test::Stream connection = listener_.accept(100);
            if (connection.valid()) {
                connection.reset();
                ++accepted_;
            }
        }
    }

    test::Listener listener_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> accepted_{0};
    std::thread thread_;
};

// The number of handles, serial and TCP, that still name an open channel.
inline int channelsStillOpen() {
    int open = 0;
    for (int handle = 1; handle < 1280; ++handle) {
        if (handle >= 128 && handle <= 256) {
            continue;
        }
        if (CYNORClearBuffer(handle) != CYNOR_E_BAD_HANDLE) {
            ++open;
        }
    }
    return open;
}

}  // namespace cynor::stresstest
