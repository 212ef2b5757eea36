// Subcommands for a GCU terminal's fingerprint templates.
//
// Files of records hold the header's records back to back: CYNORFingerprintUserRecord (278
// bytes, form 1) or CYNORFingerprintUserRecord2 (806 bytes, forms 2 and 527). Template files hold
// two templates back to back: 2 x 122 bytes (form 1) or 2 x 386 bytes (form 2 and the master).
#include <CLI/CLI.hpp>
#include <cstring>
#include <memory>

#include "app_errors.h"
#include "commands.h"
#include "gcu_session.h"
#include "hex.h"
#include "host_files.h"

namespace cynor::cli {
namespace {

// Copies the file into Record objects byte for byte, so the struct's memory layout is the file
// format and Record must be trivially copyable. With 278-byte records, 556 bytes give two records,
// while 600 bytes or an empty file throw FileError.
template <typename Record>
std::vector<Record> recordsOf(const Bytes& bytes, const std::string& path) {
    if (bytes.empty() || bytes.size() % sizeof(Record) != 0) {
        throw FileError("'" + path + "' does not hold whole records of " +
                        std::to_string(sizeof(Record)) + " bytes");
    }
    std::vector<Record> records(bytes.size() / sizeof(Record));
    std::memcpy(records.data(), bytes.data(), bytes.size());
    return records;
}

// Copies each template on its own, so the result is exactly two templates long (244 or 772 bytes)
// whatever the layout of the pair. pairJson relies on this when it splits the bytes in the middle.
template <typename Template>
Bytes bytesOf(const TemplatePair<Template>& pair) {
    Bytes bytes(2 * sizeof(Template));
    std::memcpy(bytes.data(), &pair.first, sizeof(Template));
    std::memcpy(bytes.data() + sizeof(Template), &pair.second, sizeof(Template));
    return bytes;
}

// The pair as hex, or written to a file.
template <typename Template>
Json pairJson(const TemplatePair<Template>& pair, const std::string& out) {
    const Bytes bytes = bytesOf(pair);
    if (!out.empty()) {
        writeOutputFile(out, bytes);
        return Json{{"file", out}, {"count", bytes.size()}};
    }
    const auto half = static_cast<std::ptrdiff_t>(sizeof(Template));
    return Json{{"first", toHex(Bytes(bytes.begin(), bytes.begin() + half))},
                {"second", toHex(Bytes(bytes.begin() + half, bytes.end()))}};
}

void addUploadAndQuery(CLI::App& fp, Selection& selection) {
    CLI::App* upload = addCommand(fp, "upload", "upload users with their templates from a file");
    auto file = std::make_shared<std::string>();
    auto form = std::make_shared<int>(1);
    auto fields = std::make_shared<UserFields>(UserFields{8, 8});
    upload->add_option("file", *file, "file of fingerprint user records")->required();
    upload->add_option("--form", *form, "1 (278-byte records), 2 or 527 (806-byte records)")
        ->capture_default_str()
        ->check(CLI::IsMember({1, 2, 527}));
    upload->add_option("--id-width", fields->idWidth, "bytes of the id field")
        ->capture_default_str();
    upload->add_option("--name-width", fields->nameWidth, "bytes of the name field")
        ->capture_default_str();
    onRun(upload, selection, [file, form, fields](Session& session) {
        const std::size_t record =
            *form == 1 ? sizeof(CYNORFingerprintUserRecord) : sizeof(CYNORFingerprintUserRecord2);
        const Bytes bytes =
            readInputFile(*file, kMaxFingerprintRecords * record, "fingerprint records");
        withGcu([&](const GcuTerminal& gcu) {
            std::size_t count = 0;
            if (*form == 1) {
                const auto records = recordsOf<CYNORFingerprintUserRecord>(bytes, *file);
                gcu.uploadFingerprints(records, *fields);
                count = records.size();
            } else {
                const auto records = recordsOf<CYNORFingerprintUserRecord2>(bytes, *file);
                *form == 2 ? gcu.uploadFingerprints2(records, *fields)
                           : gcu.uploadFingerprints527(records, *fields);
                count = records.size();
            }
            return Json{{"ok", true}, {"count", count}};
        })(session);
    });

    CLI::App* query = addCommand(fp, "query", "read a user's two templates");
    auto key = std::make_shared<std::string>();
    auto hex = std::make_shared<bool>(false);
    auto queryForm = std::make_shared<int>(1);
    auto out = std::make_shared<std::string>();
    query->add_option("key", *key, "the user's identifier")->required();
    query->add_flag("--hex", *hex, "the key is raw bytes given as hex");
    query->add_option("--form", *queryForm, "1 (122-byte templates) or 2 (386-byte templates)")
        ->capture_default_str()
        ->check(CLI::IsMember({1, 2}));
    query->add_option("--out", *out, "write both templates to this file");
    onRun(query, selection, withGcu([key, hex, queryForm, out](const GcuTerminal& gcu) {
              const Bytes keyBytes = *hex ? parseHex(*key) : Bytes(key->begin(), key->end());
              if (*queryForm == 1) return pairJson(gcu.queryFingerprints(keyBytes), *out);
              return pairJson(gcu.queryFingerprints2(keyBytes), *out);
          }));
}

void addMaster(CLI::App& fp, Selection& selection) {
    CLI::App* master = addCommand(fp, "master", "the terminal's master fingerprint");
    master->require_subcommand(1);
    CLI::App* get = addCommand(*master, "get", "read the master fingerprint's two templates");
    auto out = std::make_shared<std::string>();
    get->add_option("--out", *out, "write both templates (772 bytes) to this file");
    onRun(get, selection, withGcu([out](const GcuTerminal& gcu) {
              return pairJson(gcu.masterFingerprint(), *out);
          }));

    CLI::App* set = addCommand(*master, "set", "replace the master fingerprint from a file");
    auto file = std::make_shared<std::string>();
    set->add_option("file", *file, "two 386-byte templates (772 bytes)")->required();
    onRun(set, selection, [file](Session& session) {
        const Bytes bytes = readInputFile(*file, kMasterFingerprintBytes, "master fingerprint");
        if (bytes.size() != sizeof(FingerprintPair2)) {
            throw FileError("'" + *file + "' must hold two 386-byte templates (772 bytes)");
        }
        FingerprintPair2 pair;
        std::memcpy(&pair.first, bytes.data(), sizeof pair.first);
        std::memcpy(&pair.second, bytes.data() + sizeof pair.first, sizeof pair.second);
        withGcu([&](const GcuTerminal& gcu) {
            gcu.setMasterFingerprint(pair);
            return done();
        })(session);
    });
}

}  // namespace

void addFingerprintCommands(CLI::App& app, Selection& selection) {
    CLI::App* fp = addCommand(app, "fp", "a GCU terminal's fingerprint templates");
    fp->require_subcommand(1);
    addUploadAndQuery(*fp, selection);
    addMaster(*fp, selection);
    onRun(addCommand(*fp, "info", "read the fingerprint module's 16-byte information"), selection,
          withGcu([](const GcuTerminal& gcu) { return blockJson(gcu.fingerprintInfo()); }));
    CLI::App* module = addCommand(*fp, "module", "pass bytes to the fingerprint module");
    auto hex = std::make_shared<std::string>();
    module->add_option("bytes", *hex, "the command bytes as hex")->required();
    // The hex is parsed when the action runs, not while the command line is parsed, so malformed
    // bytes show up as a failure of the command. The reply's count is in bytes, half the number of
    // hex digits in data.
    onRun(module, selection, withGcu([hex](const GcuTerminal& gcu) {
              const Bytes reply = gcu.fingerprintModule(parseHex(*hex));
              return Json{{"count", reply.size()}, {"data", toHex(reply)}};
          }));
}

}  // namespace cynor::cli
