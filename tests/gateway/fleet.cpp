#include "fleet.h"

#include <cstdio>

#include "packed_time.h"

namespace cynor::gateway::test {

Fleet::Fleet(std::vector<FleetTerminal> terminals) : terminals_(std::move(terminals)) {
    startSimulator();
}

void Fleet::startSimulator() {
    sim_ = std::make_unique<cynor::sim::Simulator>();
    for (const auto& terminal : terminals_) {
        if (terminal.gcu) {
            sim_->gcu(static_cast<std::uint16_t>(terminal.address));
        } else {
            sim_->node(static_cast<std::uint8_t>(terminal.address));
        }
    }
    // GCU polling frames on this port; the node terminals are read by log address only.
    port_ = sim_->listenTcp("127.0.0.1", port_, cynor::sim::Family::Gcu);
}

FleetTerminal& Fleet::terminal(const std::string& name) {
    for (auto& terminal : terminals_) {
        if (terminal.name == name) return terminal;
    }
    throw std::runtime_error("no terminal " + name);
}

std::string eventText(const FleetTerminal& terminal, int n) {
    // Event texts name the terminal; node log cards are digits only: address * 100000 + n.
    if (terminal.gcu) return terminal.name + "#" + std::to_string(n);
    return std::to_string(terminal.address * 100000 + n);
}

void Fleet::inject(const std::string& name, int count) {
    FleetTerminal& terminal = this->terminal(name);
    for (int i = 0; i < count; ++i) {
        const int n = ++terminal.injected;
        const std::uint32_t stamp = cynor::sim::packTimestamp(2027, 1, 2, 3, (n / 60) % 60, n % 60);
        if (terminal.gcu) {
            sim_->gcu(static_cast<std::uint16_t>(terminal.address))
                .injectEvent({stamp, 0x01, 0x1, 0x2, eventText(terminal, n)});
        } else {
            // The card as packed digits, two per byte, padded with 0xF.
            const std::string digits = eventText(terminal, n);
            std::vector<std::uint8_t> card;
            for (std::size_t d = 0; d < digits.size(); d += 2) {
                const int high = digits[d] - '0';
                const int low = d + 1 < digits.size() ? digits[d + 1] - '0' : 0xF;
                card.push_back(static_cast<std::uint8_t>(high << 4 | low));
            }
            sim_->node(static_cast<std::uint8_t>(terminal.address))
                .recordTransaction(0x01, stamp, card);
        }
    }
}

std::string Fleet::config(const std::filesystem::path& store, std::uint16_t brokerPort,
                          const std::string& brokerExtra) const {
    std::string text = "site = \"test\"\n[store]\npath = \"" + store.string() + "\"\n";
    text += "[reopen]\ninitial_ms = 100\nmax_ms = 400\n";
    if (brokerPort != 0) {
        text += "[broker]\nhost = \"127.0.0.1\"\nport = " + std::to_string(brokerPort) +
                "\nclient_id = \"gw-test\"\nkeepalive = 5\n" + brokerExtra;
    }
    for (const auto& terminal : terminals_) {
        text += "[[terminal]]\nname = \"" + terminal.name + "\"\nfamily = \"" +
                (terminal.gcu ? "gcu" : "node") +
                "\"\nhost = \"127.0.0.1\"\nport = " + std::to_string(port_) + "\n" +
                (terminal.gcu ? "unit = " : "node = ") + std::to_string(terminal.address) +
                "\npacing = \"reply\"\ngap_ms = 0\npoll_interval_ms = 100\ntimeout_ms = 300\n" +
                terminal.extra;
    }
    return text;
}

void Fleet::goAway() { sim_.reset(); }

void Fleet::comeBack() { startSimulator(); }

}  // namespace cynor::gateway::test
