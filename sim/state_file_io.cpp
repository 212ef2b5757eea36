// State files on disk: read whole, written whole.
#include <fstream>
#include <iterator>

#include "state_file.h"
#include "util/output_file.h"

namespace cynor::sim {

bool loadStateFile(const std::string& path, Simulator& simulator, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) {
        error = path + ": cannot be read";
        return false;
    }
    if (!loadStateText(text, simulator, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool writeStateText(const std::string& path, const std::string& text, std::string& error) {
    try {
        util::writeWholeFile(
            path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        return true;
    } catch (const util::OutputFileError& failure) {
        error = path + ": cannot be written (" + failure.what() + ")";
        return false;
    }
}

bool saveStateFile(const std::string& path, Simulator& simulator, std::string& error) {
    return writeStateText(path, stateText(simulator), error);
}

}  // namespace cynor::sim
