// Programs of the build that tests run: they are built next to the test executables.
#pragma once

#include <filesystem>
#include <string>

namespace cynor::test {

// The path of the program name in the folder of the running test executable.
std::filesystem::path programBesideTests(const std::string& name);

}  // namespace cynor::test
