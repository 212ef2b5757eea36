// The simulator in this process, with a node-addressed endpoint and a GCU-addressed one on
// loopback TCP, and the cynor program run against them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "simulator.h"
#include "support/simulator_fixture.h"
#include "support/temp_folder.h"

namespace cynor::clitest {

using Json = nlohmann::json;

class CliTest : public test::SimulatorFixture {
protected:
    std::vector<std::string> nodeArgs(std::vector<std::string> command) const {
        std::vector<std::string> all{"--host", "127.0.0.1", "--tcp-port",
                                     std::to_string(nodePort_)};
        all.insert(all.end(), command.begin(), command.end());
        return all;
    }
    std::vector<std::string> gcuArgs(std::vector<std::string> command) const {
        std::vector<std::string> all{"--host", "127.0.0.1", "--tcp-port", std::to_string(gcuPort_)};
        all.insert(all.end(), command.begin(), command.end());
        return all;
    }

    // Runs with --json, expects success and returns the parsed document.
    Json json(std::vector<std::string> arguments) {
        arguments.push_back("--json");
        const Outcome result = run(arguments);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        if (result.exitCode != 0) return Json::object();
        return Json::parse(result.out);
    }

    std::string path(const std::string& name) const { return folder_.file(name); }

    test::TempFolder folder_{"cynor-cli"};
    const std::filesystem::path& dir_ = folder_.path();
};

}  // namespace cynor::clitest
