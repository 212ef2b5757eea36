// A fresh folder under the system's temporary folder for one test's real files, removed with
// everything in it when it goes, and small helpers to write and read whole files.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cynor::test {

class TempFolder {
public:
    // A folder named prefix and six random characters in the system's temporary folder (or in
    // under), made with mode 0700 (mkdtemp) or, when mode is given, changed to it. A folder that
    // cannot be made fails the running test and leaves path() empty.
    explicit TempFolder(
        const std::string& prefix = "cynor-test", std::optional<mode_t> mode = std::nullopt,
        const std::filesystem::path& under = std::filesystem::temp_directory_path());
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The path of a file in the folder.
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

// The whole file, or nothing when it cannot be read.
std::optional<std::vector<std::uint8_t>> readBytes(const std::string& path);
std::optional<std::string> readText(const std::string& path);
// Writes the file whole; fails the running test when it cannot.
void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace cynor::test
