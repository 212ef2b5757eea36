// The gateway's only road to a terminal: the C++ layer of the library (cynor.hpp). Opens the
// terminal's own channel with its unit address and pacing, and turns what the library hands
// over into records.
#pragma once

#include <cynor.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config.h"
#include "record.h"

namespace cynor::gateway {

// A terminal that could not be reached or answered wrongly, in words for a status and a log line.
class SourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct UploadUser {
    std::string id;
    std::uint16_t value = 0;
    std::string name;
};

class TerminalSource {
public:
    // `comNumber` carries the mapping of a serial device (1 to 255, one per serial terminal of
    // the process).
    TerminalSource(const TerminalConfig& config, int comNumber);
    ~TerminalSource();

    // Opens the channel and sets its options; throws SourceError.
    void open();
    void close();
    bool isOpen() const { return channel_ && channel_->isOpen(); }

    // GCU terminals: one poll. The terminal lets go of what it reports, so the caller commits
    // the records before anything else. Throws SourceError.
    std::vector<CollectedRecord> pollEvents();
    // Node terminals: the whole stored-log records at a log address, with the carry in and out;
    // none (carry untouched) past the end of the log memory. Throws SourceError.
    std::optional<std::vector<CollectedRecord>> readLogRecords(int address,
                                                               std::vector<std::uint8_t>& carry);

    // Commands; each throws SourceError.
    void setClock(const cynor::Clock& clock);
    nlohmann::json readInfo();
    void openDoor();
    std::size_t uploadUsers(const std::vector<UploadUser>& users, int idWidth, int nameWidth);

private:
    [[noreturn]] void fail(const std::exception& error) const;
    std::string dottedAddress() const;

    TerminalConfig config_;
    int comNumber_;
    std::unique_ptr<cynor::Channel> channel_;
};

// "YYYY-MM-DDThh:mm:ss" of the fields, or none when they are not a real date and time.
std::optional<std::string> isoDateTime(int year, int month, int day, int hour, int minute,
                                       int second);

}  // namespace cynor::gateway
