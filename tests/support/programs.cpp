#include "support/programs.h"

namespace cynor::test {

std::filesystem::path programBesideTests(const std::string& name) {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
}

}  // namespace cynor::test
