// A small fleet for the end-to-end suites: simulated terminals on one loopback port, the
// configuration that names them, and events and log entries injected with texts that say which
// terminal and which one in turn they are.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gateway_fixture.h"
#include "simulator.h"

namespace cynor::gateway::test {

struct FleetTerminal {
    std::string name;
    bool gcu = true;
    int address = 1;    // unit or node number
    std::string extra;  // further TOML lines of its table
    int injected = 0;   // events or log entries made so far
};

class Fleet {
public:
    explicit Fleet(std::vector<FleetTerminal> terminals);
    std::uint16_t port() const { return port_; }
    // Queues count events (GCU) or records count log entries (node) on the terminal.
    void inject(const std::string& terminal, int count);
    FleetTerminal& terminal(const std::string& name);
    // The configuration text: site "test", the store, the broker when port is not 0.
    std::string config(const std::filesystem::path& store, std::uint16_t brokerPort,
                       const std::string& brokerExtra = "") const;
    // A terminal goes away (its simulator stops) and comes back on the same port, empty.
    void goAway();
    void comeBack();
    cynor::sim::Simulator& simulator() { return *sim_; }

private:
    void startSimulator();

    std::vector<FleetTerminal> terminals_;
    std::unique_ptr<cynor::sim::Simulator> sim_;
    std::uint16_t port_ = 0;
};

// The text of the n-th (from 1) event or log card of a terminal, as the gateway reports it.
std::string eventText(const FleetTerminal& terminal, int n);

}  // namespace cynor::gateway::test
