// Subcommands that bring a GCU terminal's stores to files, and the conversion of a dumped log
// to text. The dump export reports no progress of its own, so a live progress line (on a
// terminal only) counts the block requests and reply bytes the trace sees.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "commands.h"
#include "gcu_session.h"

namespace cynor::cli {
namespace {

// Counts the traced pieces of one dump and redraws one stderr line.
class DumpProgress {
public:
    // Written pieces count as requests and the others add their size to the bytes: 4 written
    // pieces and 3 replies of 256 bytes show '3 blocks, 768 bytes received'.
    void onPiece(const TracePiece& piece) {
        if (piece.direction == TraceDirection::Written) {
            ++requests_;
        } else {
            bytes_ += piece.bytes.size();
        }
        // The test for zero keeps the unsigned count from wrapping if a reply is seen before any
        // request.
        const std::size_t blocks = requests_ > 0 ? requests_ - 1 : 0;  // after the start request
        std::fprintf(stderr, "\rdump: %zu blocks, %zu bytes received", blocks, bytes_);
        std::fflush(stderr);
        drawn_ = true;
    }
    // Ends the line that \r kept redrawing, so later stderr text starts on a fresh one. Prints
    // nothing when no piece was drawn.
    void finish() const {
        if (drawn_) std::fputc('\n', stderr);
    }
    std::size_t blocks() const { return requests_ > 0 ? requests_ - 1 : 0; }

private:
    std::size_t requests_ = 0;
    std::size_t bytes_ = 0;
    bool drawn_ = false;
};

using DumpMember = void (GcuTerminal::*)(const std::string&) const;

void addDump(CLI::App& dump, Selection& selection, const std::string& name, const std::string& help,
             DumpMember member) {
    CLI::App* command = addCommand(dump, name, help);
    // CLI11 writes the path during parsing and the action reads it after this function has
    // returned, so both need storage that outlives the call.
    auto out = std::make_shared<std::string>();
    command->add_option("out", *out, "file to write")->required();
    onRun(command, selection, [out, member](Session& session) {
        auto progress = std::make_shared<DumpProgress>();
        // When stderr is redirected no listener is set, which keeps carriage returns out of log
        // files.
        if (::isatty(STDERR_FILENO) == 1) {
            session.setPieceListener(
                [progress](const TracePiece& piece) { progress->onPiece(piece); });
        }
        try {
            // withGcu returns a callable, which is invoked at once with the session; the captures
            // by reference hold because it runs before the enclosing action returns.
            withGcu([&](const GcuTerminal& gcu) {
                (gcu.*member)(*out);
                progress->finish();
                std::error_code error;
                // The error_code overload reports a failed size query without throwing, so a dump
                // that has finished still succeeds, with 0 as its byte count.
                const auto size = std::filesystem::file_size(*out, error);
                return Json{{"file", *out}, {"bytes", error ? 0 : size}};
            })(session);
        } catch (...) {
            // The listener is removed on failure as well as on success, so the session does not go
            // on drawing a dump line for later traffic.
            progress->finish();
            session.setPieceListener(nullptr);
            throw;
        }
        session.setPieceListener(nullptr);
    });
}

}  // namespace

void addDumpCommands(CLI::App& app, Selection& selection) {
    CLI::App* dump = addCommand(app, "dump", "stream a GCU terminal's store to a file");
    // Exactly one store must be named; 'dump' by itself is a parse error.
    dump->require_subcommand(1);
    addDump(*dump, selection, "legal-cards", "the legal-card list", &GcuTerminal::dumpLegalCards);
    addDump(*dump, selection, "file", "the file store", &GcuTerminal::dumpFile);
    addDump(*dump, selection, "event-log", "the event log", &GcuTerminal::dumpEventLog);

    CLI::App* convert = addCommand(app, "bin2txt",
                                   "convert a dumped record file to text (asks the terminal for "
                                   "the record size)");
    auto in = std::make_shared<std::string>();
    auto out = std::make_shared<std::string>();
    auto withValue = std::make_shared<bool>(false);
    convert->add_option("in", *in, "binary record file")->required();
    convert->add_option("out", *out, "text file to write")->required();
    convert->add_flag("--with-value", *withValue, "add each record's 16-bit value");
    onRun(convert, selection, withGcu([in, out, withValue](const GcuTerminal& gcu) {
              gcu.binToText(*in, *out, *withValue);
              return Json{{"ok", true}, {"file", *out}};
          }));
}

}  // namespace cynor::cli
