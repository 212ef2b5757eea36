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

namespace cynor::clitest {

using Json = nlohmann::json;

class CliTest : public testing::Test {
protected:
    void SetUp() override {
        // The terminals the tool addresses by default; a test that names another one makes it.
        sim_.node(1);
        sim_.gcu(1);
        nodePort_ = sim_.listenTcp("127.0.0.1", 0, sim::Family::Node);
        gcuPort_ = sim_.listenTcp("127.0.0.1", 0, sim::Family::Gcu);
        ASSERT_NE(nodePort_, 0);
        ASSERT_NE(gcuPort_, 0);
        dir_ = std::filesystem::temp_directory_path() /
               ("cynor-cli-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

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

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    sim::Simulator sim_;
    std::uint16_t nodePort_ = 0;
    std::uint16_t gcuPort_ = 0;
    std::filesystem::path dir_;
};

}  // namespace cynor::clitest
