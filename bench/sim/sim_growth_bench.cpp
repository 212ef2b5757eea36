// How the simulator's own cost grows with what it has served and holds: the cost per exchange
// over a long run of requests on one connection (with the memory the process holds), user
// uploads into a terminal that already lists many users, and the state file of a terminal with
// many users written and loaded. Prints one table; not run by the tests (a smoke run is).
//
//   sim_growth_bench [--exchanges N] [--block N] [--users N] [--batch N] [--state-users N]
//                    [--quick]
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "frame/crc.h"
#include "simulator.h"
#include "state_file.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

struct Settings {
    std::size_t exchanges = 1'000'000;
    std::size_t block = 100'000;
    std::size_t users = 200'000;
    std::size_t batch = 20'000;
    std::size_t stateUsers = 1'000'000;
};

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double residentMegabytes() {
    long pages = 0;
    long resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1e6;
}

void row(const std::string& what, const std::string& size, const std::string& figure,
         const std::string& extra) {
    std::printf("| %-34s | %12s | %16s | %22s |\n", what.c_str(), size.c_str(), figure.c_str(),
                extra.c_str());
}

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// A node-addressed clock read of node 1 with the sequence number.
Bytes clockRead(std::uint8_t sequence) {
    Bytes frame{0x19, sequence, 0x01, 0x00, 0x00, 0x00, 0x00, 0xFE, 0x01, 0x01};
    const std::uint16_t crc = cynor::frame::computeFrameCrc(frame);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    frame.push_back(0x03);
    return frame;
}

int connectTo(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::perror("connect");
        std::exit(1);
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

// One request and its whole reply (short form: 13 bytes around the data of byte 9).
bool exchange(int fd, const Bytes& request, std::array<std::uint8_t, 512>& reply) {
    if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
        return false;
    }
    std::size_t have = 0;
    while (have < 10 || have < std::size_t{reply[9]} + 13) {
        const ssize_t got = ::read(fd, reply.data() + have, reply.size() - have);
        if (got <= 0) return false;
        have += static_cast<std::size_t>(got);
    }
    return true;
}

void exchangeRows(const Settings& settings) {
    cynor::sim::Simulator sim;
    sim.node(1);
    const int fd = connectTo(sim.listenTcp());
    std::vector<Bytes> requests;
    for (int sequence = 0; sequence < 256; ++sequence) {
        requests.push_back(clockRead(static_cast<std::uint8_t>(sequence)));
    }
    std::array<std::uint8_t, 512> reply{};
    std::size_t done = 0;
    while (done < settings.exchanges) {
        const std::size_t count = std::min(settings.block, settings.exchanges - done);
        double slowest = 0;
        const auto start = Clock::now();
        for (std::size_t i = 0; i < count; ++i) {
            const auto one = Clock::now();
            if (!exchange(fd, requests[(done + i) % requests.size()], reply)) {
                std::fprintf(stderr, "exchange %zu failed\n", done + i);
                std::exit(1);
            }
            slowest = std::max(slowest, secondsSince(one));
        }
        const double seconds = secondsSince(start);
        done += count;
        row(done == count ? "exchanges (us each, slowest ms)" : "", std::to_string(done),
            fixed(seconds * 1e6 / static_cast<double>(count), 1),
            fixed(slowest * 1e3, 2) + " ms, " + fixed(residentMegabytes(), 1) + " MB");
    }
    ::close(fd);
}

// An upload of `count` users with 8-byte identifier and name fields, numbered from first.
cynor::sim::Request upload(std::size_t first, std::size_t count) {
    cynor::sim::Request request;
    request.family = cynor::sim::Family::Gcu;
    request.address = 1;
    request.frameType = cynor::sim::kGcuSet;
    request.command = 5;
    request.payload.push_back(static_cast<std::uint8_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        char id[9];
        std::snprintf(id, sizeof id, "%08zu", first + i);
        request.payload.insert(request.payload.end(), id, id + 8);
        request.payload.push_back(0x01);
        request.payload.push_back(0x00);
        request.payload.insert(request.payload.end(), {'N', 'A', 'M', 'E', ' ', ' ', ' ', ' '});
    }
    return request;
}

void fillUsers(cynor::sim::GcuTerminal& terminal, std::size_t from, std::size_t count) {
    constexpr std::size_t kPerUpload = 200;
    for (std::size_t done = 0; done < count; done += kPerUpload) {
        terminal.handle(upload(from + done, std::min(kPerUpload, count - done)));
    }
}

void uploadRows(const Settings& settings) {
    cynor::sim::Simulator sim;
    cynor::sim::GcuTerminal& terminal = sim.gcu(1);
    for (std::size_t done = 0; done < settings.users; done += settings.batch) {
        const std::size_t count = std::min(settings.batch, settings.users - done);
        const auto start = Clock::now();
        fillUsers(terminal, done, count);
        const double seconds = secondsSince(start);
        row(done == 0 ? "user uploads (us per user)" : "", std::to_string(done + count),
            fixed(seconds * 1e6 / static_cast<double>(count), 2), fixed(seconds, 3) + " s");
    }
}

void stateRows(const Settings& settings) {
    cynor::sim::Simulator sim;
    fillUsers(sim.gcu(1), 0, settings.stateUsers);
    auto start = Clock::now();
    const std::string text = cynor::sim::stateText(sim);
    row("state written (s)", std::to_string(settings.stateUsers), fixed(secondsSince(start), 2),
        fixed(static_cast<double>(text.size()) / 1e6, 1) + " MB of text");
    cynor::sim::Simulator loaded;
    std::string error;
    start = Clock::now();
    const bool ok = cynor::sim::loadStateText(text, loaded, error);
    row("state loaded (s)", std::to_string(settings.stateUsers), fixed(secondsSince(start), 2),
        ok ? std::to_string(loaded.gcu(1).users().size()) + " users" : error);
}

std::size_t numberAfter(int& i, int argc, char** argv) {
    if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a number\n", argv[i]);
        std::exit(2);
    }
    return static_cast<std::size_t>(std::strtoull(argv[++i], nullptr, 10));
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--exchanges") {
            settings.exchanges = numberAfter(i, argc, argv);
        } else if (option == "--block") {
            settings.block = std::max<std::size_t>(1, numberAfter(i, argc, argv));
        } else if (option == "--users") {
            settings.users = numberAfter(i, argc, argv);
        } else if (option == "--batch") {
            settings.batch = std::max<std::size_t>(1, numberAfter(i, argc, argv));
        } else if (option == "--state-users") {
            settings.stateUsers = numberAfter(i, argc, argv);
        } else if (option == "--quick") {
            settings = {
                .exchanges = 4000, .block = 1000, .users = 4000, .batch = 1000, .stateUsers = 2000};
        } else {
            std::fprintf(stderr,
                         "usage: sim_growth_bench [--exchanges N] [--block N] [--users N] "
                         "[--batch N] [--state-users N] [--quick]\n");
            return 2;
        }
    }
    std::printf("| %-34s | %12s | %16s | %22s |\n", "simulator", "so far", "figure", "beside");
    std::printf("|%s|%s|%s|%s|\n", std::string(36, '-').c_str(), std::string(14, '-').c_str(),
                std::string(18, '-').c_str(), std::string(24, '-').c_str());
    exchangeRows(settings);
    uploadRows(settings);
    stateRows(settings);
    return 0;
}
