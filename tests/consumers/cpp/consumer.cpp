// A C++ host built against an installed CYNOR through find_package: reads the version of node 1
// of the terminal at 127.0.0.1:PORT with cynor.hpp.
#include <cstdio>
#include <cstdlib>
#include <cynor.hpp>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: consumer PORT\n");
        return 2;
    }
    try {
        const auto channel =
            cynor::Channel::tcp("127.0.0.1", static_cast<std::uint16_t>(std::atoi(argv[1])));
        const cynor::NodeTerminal node(channel, 1);
        std::printf("c++ consumer: %s, clock %s\n", node.version().c_str(),
                    node.clock().text().c_str());
    } catch (const cynor::Error& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
