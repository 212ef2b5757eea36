// What one run of the tool shares between its commands: the options, the output, the trace
// (printed, written to a capture, counted for progress) and the way to open the channel.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "cynor.hpp"
#include "frame_header.h"
#include "options.h"
#include "output.h"

namespace cynor::cli {

class PcapWriter;
class TracePrinter;

class Session {
public:
    explicit Session(const GlobalOptions& options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const GlobalOptions& options() const { return options_; }
    const Output& out() const { return output_; }
    Milliseconds timeout() const { return Milliseconds(options_.timeoutMs); }

    // The family of the command being run, for the trace's reading of polling frames.
    void setFamily(FamilyHint family) { family_ = family; }

    // How records name the terminal: "node:1@127.0.0.1:4001", "gcu:3@/dev/ttyUSB0".
    std::string terminalName() const;

    // Opens the channel the options name; throws UsageError when they name none (or two).
    Channel openChannel();
    NodeTerminal node(const Channel& channel) const;
    GcuTerminal gcu(const Channel& channel) const;

    // Ends the run: closes the capture, reporting its write failures (FileError).
    void finish();

    // Also hands every traced piece to listener while it is set (for progress lines); the
    // library's trace callback runs only while something needs it.
    void setPieceListener(std::function<void(const TracePiece&)> listener);

private:
    void deliver(const TracePiece& piece);
    void updateTracer();

    GlobalOptions options_;
    Output output_;
    FamilyHint family_ = FamilyHint::Unknown;
    std::unique_ptr<TracePrinter> printer_;
    std::unique_ptr<PcapWriter> pcap_;
    std::function<void(const TracePiece&)> listener_;
    std::unique_ptr<Tracer> tracer_;
};

}  // namespace cynor::cli
