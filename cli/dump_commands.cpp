// Subcommands that bring a GCU terminal's stores to files, block by block, and the conversion
// of a dumped record file to text.
//
// A dump goes to a temporary file beside the target and replaces it only when the terminal sent
// its last block. SIGINT or SIGTERM stops it after the current block; a failing block request
// ends it too. Either way what arrived is kept as FILE.partial, the older FILE stays as it was,
// and the tool says so (stderr, and the JSON error) and exits 130, 143 or 1.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <memory>

#include "app_errors.h"
#include "commands.h"
#include "gcu_session.h"
#include "host_files.h"
#include "util/output_file.h"
#include "util/stop_request.h"

namespace cynor::cli {
namespace {

using Clock = std::chrono::steady_clock;

std::string rateText(std::uint64_t bytes, Clock::duration elapsed) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    const double perSecond = seconds > 0 ? static_cast<double>(bytes) / seconds : 0.0;
    char text[48];
    if (perSecond >= 1024.0 * 1024.0) {
        std::snprintf(text, sizeof text, "%.1f MiB/s", perSecond / (1024.0 * 1024.0));
    } else if (perSecond >= 1024.0) {
        std::snprintf(text, sizeof text, "%.1f KiB/s", perSecond / 1024.0);
    } else {
        std::snprintf(text, sizeof text, "%.0f B/s", perSecond);
    }
    return text;
}

// One stderr line of the bytes written so far and the rate, redrawn after each block when
// stderr is a terminal; the final line gives both whatever stderr is.
class ProgressLine {
public:
    ProgressLine() : drawn_(::isatty(STDERR_FILENO) == 1), start_(Clock::now()) {}
    void update(const DumpProgress& progress) const {
        if (!drawn_) return;
        std::fprintf(stderr, "\rdump: %llu bytes written, %s   ",
                     static_cast<unsigned long long>(progress.bytes),
                     rateText(progress.bytes, Clock::now() - start_).c_str());
        std::fflush(stderr);
    }
    std::string summary(const DumpProgress& progress) const {
        return std::to_string(progress.bytes) + " bytes in " + std::to_string(progress.blocks) +
               " blocks, " + rateText(progress.bytes, Clock::now() - start_);
    }
    void finish(const DumpProgress& progress, const std::string& how) const {
        if (drawn_) std::fputc('\r', stderr);
        std::fprintf(stderr, "dump: %s: %s\n", how.c_str(), summary(progress).c_str());
    }

private:
    bool drawn_;
    Clock::time_point start_;
};

std::string partialName(const std::string& path) { return path + ".partial"; }

void dumpToFile(Session& session, DumpStore store, const std::string& path) {
    util::StopRequest stop;
    const util::SignalStop signals(stop);
    session.setFamily(FamilyHint::Gcu);
    const Channel channel = session.openChannel();
    const GcuTerminal gcu = session.gcu(channel);
    std::unique_ptr<util::WholeFile> file;
    try {
        file = std::make_unique<util::WholeFile>(path);
    } catch (const util::OutputFileError& error) {
        throw FileError(error.what());
    }
    const ProgressLine line;
    DumpOutcome outcome;
    try {
        outcome = gcu.dump(
            store, [&](ByteView bytes) { file->write(bytes); },
            [&](const DumpProgress& progress) {
                line.update(progress);
                return !stop.requested();
            });
        if (outcome.complete()) {
            file->commit();
        } else {
            file->commitAs(partialName(path));
        }
    } catch (const util::OutputFileError& error) {
        throw FileError(error.what());
    }
    const std::string summary = line.summary(outcome.progress);
    switch (outcome.end) {
        case DumpEnd::Complete:
            line.finish(outcome.progress, "complete");
            session.out().document(Json{{"file", path},
                                        {"count", outcome.progress.bytes},
                                        {"blocks", outcome.progress.blocks}});
            return;
        case DumpEnd::Stopped:
            line.finish(outcome.progress, "interrupted");
            throw Interrupted(signals.signal(),
                              "dump interrupted after " + summary + "; kept as '" +
                                  partialName(path) + "', '" + path + "' left as it was",
                              partialName(path));
        case DumpEnd::Failed:
            line.finish(outcome.progress, "failed");
            std::fprintf(stderr,
                         "cynor: the dump ended early; %s kept as '%s', '%s' left as it was\n",
                         summary.c_str(), partialName(path).c_str(), path.c_str());
            throw *outcome.failure;
    }
}

void addDump(CLI::App& dump, Selection& selection, const std::string& name, const std::string& help,
             DumpStore store) {
    CLI::App* command = addCommand(dump, name, help);
    auto out = std::make_shared<std::string>();
    command->add_option("out", *out, "file to write")->required();
    onRun(command, selection, [out, store](Session& session) { dumpToFile(session, store, *out); });
}

}  // namespace

void addDumpCommands(CLI::App& app, Selection& selection) {
    CLI::App* dump = addCommand(app, "dump",
                                "stream a store to a file; SIGINT or SIGTERM keeps what arrived "
                                "as FILE.partial");
    dump->require_subcommand(1);
    addDump(*dump, selection, "legal-cards", "the legal-card list", DumpStore::LegalCards);
    addDump(*dump, selection, "file", "the file store", DumpStore::File);
    addDump(*dump, selection, "event-log", "the event log", DumpStore::EventLog);
}

// The library names a file it cannot open, read or write (or an output naming the input)
// with 1023: a host file, exit 3.
template <typename Convert>
void convertFiles(Convert&& convert) {
    try {
        convert();
    } catch (const Error& error) {
        if (error.code() == CYNOR_E_INPUT_FILE) throw FileError(error.what());
        throw;
    }
}

void addConversionCommands(CLI::App& app, Selection& selection) {
    CLI::App* convert =
        addCommand(app, "bin2txt",
                   "convert a dumped record file to text; the record size comes from "
                   "--name-length, or else from the GCU terminal's parameter block");
    auto in = std::make_shared<std::string>();
    auto out = std::make_shared<std::string>();
    auto withValue = std::make_shared<bool>(false);
    auto nameLength = std::make_shared<int>(-1);
    convert->add_option("in", *in, "binary record file")->required();
    convert->add_option("out", *out, "text file to write (never the input itself)")->required();
    convert->add_flag("--with-value", *withValue, "add each record's 16-bit value");
    convert
        ->add_option("--name-length", *nameLength,
                     "the records' name field, 0 to 255 bytes (a record is 6 bytes more); no "
                     "terminal is asked then")
        ->check(CLI::Range(0, CYNOR_NAME_FIELD_SIZE));
    onRun(convert, selection, [in, out, withValue, nameLength](Session& session) {
        checkInputFile(*in, "record file");
        checkNotTheInput(*in, *out);
        const Json result{{"ok", true}, {"file", *out}};
        if (*nameLength >= 0) {
            convertFiles([&] { binToText(*in, *out, *nameLength, *withValue); });
            session.out().document(result);
            return;
        }
        withGcu([&](const GcuTerminal& gcu) {
            convertFiles([&] { gcu.binToText(*in, *out, *withValue); });
            return result;
        })(session);
    });
}

}  // namespace cynor::cli
