// What the library's own code costs per transaction, apart from the system calls and pauses:
// the exports run over the in-memory platform (no socket, no sleep: every pause moves a virtual
// clock), so a call's CPU time is the library's frame building, checks, copies and the channel
// layers, plus the in-memory peer answering. Each kind is measured twice: with warm caches (calls
// back to back) and with cold ones (before each call the thread sweeps a buffer larger than the
// caches, outside the measured time), which is how a call meets the machine after each of the
// protocol's pauses on a real line.
//
//   library_cost_bench [--calls N]
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cynor.h"
#include "frame/crc.h"
#include "platform/memory/control.h"

namespace {

namespace memory = cynor::platform::memory;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kAddress = "127.0.0.1";
constexpr std::uint16_t kPort = 4001;
constexpr unsigned kTimeoutMs = 1000;
constexpr std::uint8_t kEchoCommand = 0x7E;
constexpr std::size_t kSweepBytes = 64u << 20;  // beyond every cache level of the machine
constexpr std::size_t kCacheLine = 64;

double threadCpuMicroseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// A reply carrying status 0 and the request's command byte as its one data byte: sequence,
// address and frame type echoed.
Bytes echoReply(std::span<const std::uint8_t> request) {
    if (request.size() < 13) {
        return {};
    }
    Bytes reply(request.begin(), request.begin() + 7);
    reply.push_back(0x00);
    reply.push_back(0x01);
    reply.push_back(request[9]);
    const std::uint16_t crc = cynor::frame::computeFrameCrc(reply);
    reply.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    reply.push_back(static_cast<std::uint8_t>(crc >> 8));
    reply.push_back(0x03);
    return reply;
}

struct Kind {
    const char* name;
    std::function<int(int)> call;
};

struct Figures {
    double warmUs = 0;
    double coldUs = 0;
    int failures = 0;
};

// Sweeps the buffer, a write per cache line, so that the next call finds nothing of its own
// in the caches.
void sweep(std::vector<std::uint8_t>& buffer) {
    for (std::size_t i = 0; i < buffer.size(); i += kCacheLine) {
        buffer[i] = static_cast<std::uint8_t>(buffer[i] + 1);
    }
}

Figures measureKind(const Kind& kind, int handle, int calls, std::vector<std::uint8_t>& buffer) {
    Figures figures;
    std::vector<double> warm;
    std::vector<double> cold;
    for (int i = 0; i < calls; ++i) {
        const double start = threadCpuMicroseconds();
        figures.failures += kind.call(handle) != 0;
        warm.push_back(threadCpuMicroseconds() - start);
    }
    for (int i = 0; i < calls; ++i) {
        sweep(buffer);
        const double start = threadCpuMicroseconds();
        figures.failures += kind.call(handle) != 0;
        cold.push_back(threadCpuMicroseconds() - start);
    }
    figures.warmUs = median(warm);
    figures.coldUs = median(cold);
    return figures;
}

std::vector<Kind> kinds(std::vector<unsigned char>& reply) {
    static const unsigned char kPayload[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    return {
        {"node read",
         [&reply](int h) {
             int length = 0;
             return qelHWReadCommand(h, 1, kEchoCommand, nullptr, 0, reply.data(), &length,
                                     kTimeoutMs);
         }},
        {"node write",
         [&reply](int h) {
             int length = 0;
             return qelHWWriteCommand(h, 1, kEchoCommand, kPayload, sizeof kPayload, reply.data(),
                                      &length, kTimeoutMs);
         }},
        {"node read EX",
         [&reply](int h) {
             int length = 0;
             return qelHWReadCommandEX(h, 1, kEchoCommand, nullptr, 0, reply.data(), &length,
                                       kTimeoutMs);
         }},
        {"GCU set, short form",
         [&reply](int h) {
             int length = 0;
             int detail = 0;
             return vqQEL412Set(h, kEchoCommand, kPayload, sizeof kPayload, reply.data(), &length,
                                &detail, kTimeoutMs);
         }},
    };
}

}  // namespace

int main(int argc, char** argv) {
    int calls = 500;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--calls" && i + 1 < argc) {
            calls = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: library_cost_bench [--calls N]\n");
            return 2;
        }
    }
    memory::reset();
    memory::Peer peer = memory::tcpPeer(kAddress, kPort);
    peer.respond([](memory::Peer& p, std::span<const std::uint8_t> written) {
        p.send(echoReply(written), 20);
    });
    int handle = 0;
    if (CYNOROpenChannel(&handle, kAddress, kPort) != CYNOR_OK) {
        std::fprintf(stderr, "no channel to the in-memory peer\n");
        return 1;
    }
    vqSetGcuID(1);
    std::vector<unsigned char> reply(65536);
    std::vector<std::uint8_t> buffer(kSweepBytes, 0);
    std::printf("Library CPU per transaction over the in-memory platform (%d calls each; median)\n",
                calls);
    std::printf("%-22s %14s %14s\n", "Transaction", "warm us", "cold us");
    bool failed = false;
    for (const Kind& kind : kinds(reply)) {
        const Figures figures = measureKind(kind, handle, calls, buffer);
        std::printf("%-22s %14.2f %14.2f%s\n", kind.name, figures.warmUs, figures.coldUs,
                    figures.failures != 0 ? "  (calls failed!)" : "");
        failed = failed || figures.failures != 0;
    }
    std::printf("warm: calls back to back; cold: each call after a %zu MB sweep of the caches\n",
                kSweepBytes >> 20);
    CYNORCloseChannel(handle);
    return failed ? 1 : 0;
}
