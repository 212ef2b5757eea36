// Subcommands for a GCU terminal's user list.
#include <CLI/CLI.hpp>
#include <memory>

#include "app_errors.h"
#include "commands.h"
#include "gcu_session.h"
#include "hex.h"
#include "user_csv.h"

namespace cynor::cli {
namespace {

// The key as typed, with its --hex flag. Conversion waits for bytes() at run time, because the
// flag may follow the key on the command line.
struct KeyArgument {
    std::string key;
    bool hex = false;

    Bytes bytes() const {
        // With --hex the key 3132 becomes the two bytes 31 32; without it, the four character
        // bytes 33 31 33 32.
        if (hex) return parseHex(key);
        return Bytes(key.begin(), key.end());
    }
};

std::shared_ptr<KeyArgument> addKey(CLI::App* command) {
    auto key = std::make_shared<KeyArgument>();
    command->add_option("key", key->key, "the user's identifier")->required();
    command->add_flag("--hex", key->hex, "the key is raw bytes given as hex");
    return key;
}

// The defaults shown in the help are those UserFields is constructed with. The range check keeps
// both widths from being negative, which entryJson relies on when it casts them to size_t.
std::shared_ptr<UserFields> addWidths(CLI::App* command) {
    auto fields = std::make_shared<UserFields>();
    command->add_option("--id-width", fields->idWidth, "bytes of the terminal's id field")
        ->capture_default_str()
        ->check(CLI::Range(0, 255));
    command->add_option("--name-width", fields->nameWidth, "bytes of the terminal's name field")
        ->capture_default_str()
        ->check(CLI::Range(0, 255));
    return fields;
}

// The entry a query returns, with the user it holds when its size matches the widths.
Json entryJson(const UserEntry& entry) {
    Json result{{"count", entry.bytes.size()}, {"data", toHex(entry.bytes)}};
    if (entry.user) {
        result["id"] = entry.user->id;
        result["value"] = entry.user->value;
        result["name"] = entry.user->name;
    }
    return result;
}

}  // namespace

void addUserCommands(CLI::App& app, Selection& selection) {
    CLI::App* users = addCommand(app, "users", "a GCU terminal's user list");
    users->require_subcommand(1);

    CLI::App* add = addCommand(*users, "add", "upload the users of a CSV file (id,value,name)");
    auto file = std::make_shared<std::string>();
    add->add_option("file", *file, "CSV file, one user a line")->required();
    auto addFields = addWidths(add);
    onRun(add, selection, [file, addFields](Session& session) {
        const std::vector<User> list = readUserCsv(*file);
        withGcu([&](const GcuTerminal& gcu) {
            const std::size_t requests = gcu.uploadUsers(list, *addFields);
            return Json{{"ok", true}, {"count", list.size()}, {"requests", requests}};
        })(session);
    });

    CLI::App* query = addCommand(*users, "query", "look a user up by its identifier");
    auto queryKey = addKey(query);
    auto queryFields = addWidths(query);
    onRun(query, selection, withGcu([queryKey, queryFields](const GcuTerminal& gcu) {
              return entryJson(gcu.queryUser(ByteView(queryKey->bytes()), *queryFields));
          }));

    CLI::App* remove = addCommand(*users, "delete", "delete a user by its identifier");
    auto removeKey = addKey(remove);
    onRun(remove, selection, withGcu([removeKey](const GcuTerminal& gcu) {
              gcu.deleteUser(ByteView(removeKey->bytes()));
              return done();
          }));

    onRun(addCommand(*users, "clear", "delete every user"), selection,
          withGcu([](const GcuTerminal& gcu) {
              gcu.clearUsers();
              return done();
          }));
}

}  // namespace cynor::cli
