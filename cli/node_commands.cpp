// Subcommands for node-addressed terminals: clock, memory, version, maintenance, cards, logs.
#include <CLI/CLI.hpp>
#include <memory>

#include "app_errors.h"
#include "commands.h"
#include "hex.h"
#include "json_records.h"

namespace cynor::cli {
namespace {

// Runs body with the node-addressed terminal the options name.
Action withNodeSession(std::function<Json(const NodeTerminal&, const Session&)> body) {
    return [body = std::move(body)](Session& session) {
        session.setFamily(FamilyHint::Node);
        const Channel channel = session.openChannel();
        session.out().document(body(session.node(channel), session));
    };
}

Action withNode(std::function<Json(const NodeTerminal&)> body) {
    return withNodeSession(
        [body = std::move(body)](const NodeTerminal& node, const Session&) { return body(node); });
}

Json recordsJson(const std::vector<LogRecord>& records, bool compressed,
                 const std::string& terminal) {
    Json list = Json::array();
    for (const LogRecord& record : records) {
        list.push_back(json::logRecordJson(record, compressed, terminal));
    }
    return Json{{"count", records.size()}, {"records", list}};
}

void addClock(CLI::App& app, Selection& selection) {
    CLI::App* clock = addCommand(app, "clock", "read or set a node terminal's clock");
    clock->require_subcommand(1);
    onRun(addCommand(*clock, "get", "read the clock"), selection,
          withNode([](const NodeTerminal& node) { return clockJson(node.clock()); }));

    CLI::App* set = addCommand(*clock, "set", "set the clock (default: now)");
    // CLI11 writes into these values during the parse and the body reads them later, both after
    // this function has returned. The shared pointers captured by the body keep them alive;
    // capturing a plain local by reference would dangle. The other commands here hold their
    // arguments the same way.
    auto text = std::make_shared<std::string>("now");
    // -1 stands for "not given". The range check below refuses it as input, so it cannot be
    // confused with a typed value.
    auto weekday = std::make_shared<int>(-1);
    set->add_option("time", *text, "'now' or 'YYYY-MM-DD hh:mm:ss'");
    set->add_option("--weekday", *weekday, "weekday digit to send instead of 0 = Sunday .. 6")
        ->check(CLI::Range(0, 15));
    onRun(set, selection, withNode([text, weekday](const NodeTerminal& node) {
              // The text is parsed when the command runs, not when it is registered, because at
              // registration it still holds the default.
              Clock value = parseClock(*text);
              if (*weekday >= 0) value.weekday = *weekday;
              node.setClock(value);
              // Prints the clock that was sent, including a replaced weekday; it is not read back
              // from the terminal.
              return clockJson(value);
          }));
}

void addMemory(CLI::App& app, Selection& selection) {
    CLI::App* memory = addCommand(app, "memory", "read or write a node terminal's memory");
    memory->require_subcommand(1);

    CLI::App* read = addCommand(*memory, "read", "read COUNT bytes (1-256) from ADDR");
    auto address = std::make_shared<std::string>();
    auto count = std::make_shared<std::string>();
    read->add_option("address", *address, "memory address (0x prefix for hex)")->required();
    read->add_option("count", *count, "number of bytes, 1 to 256")->required();
    onRun(read, selection, withNode([address, count](const NodeTerminal& node) {
              // Address and count arrive as text so that parseNumber can accept 0x forms: "0x100"
              // becomes 256. Its limits also make the casts to int lossless.
              const auto at = static_cast<int>(parseNumber(*address, 0, 0xFFFF, "address"));
              const auto n = static_cast<int>(parseNumber(*count, 1, 256, "count"));
              const Bytes data = node.readMemory(at, n);
              // The count is the number of bytes received, not the number asked for.
              return Json{{"address", at}, {"count", data.size()}, {"data", toHex(data)}};
          }));

    CLI::App* write = addCommand(*memory, "write", "write hex bytes (1-256) at ADDR");
    auto writeAddress = std::make_shared<std::string>();
    auto hex = std::make_shared<std::string>();
    write->add_option("address", *writeAddress, "memory address (0x prefix for hex)")->required();
    write->add_option("bytes", *hex, "the bytes as hex, e.g. '01 02 A0'")->required();
    onRun(write, selection, withNode([writeAddress, hex](const NodeTerminal& node) {
              const auto at = static_cast<int>(parseNumber(*writeAddress, 0, 0xFFFF, "address"));
              const Bytes data = parseHex(*hex);
              // parseHex accepts a text without digits and returns no bytes, so the lower limit
              // has to be checked here as well as the upper one.
              if (data.empty() || data.size() > 256) {
                  throw UsageError("memory write takes 1 to 256 bytes");
              }
              node.writeMemory(at, data);
              return Json{{"ok", true}, {"address", at}, {"count", data.size()}};
          }));
}

// These three commands sit directly under the program, without a parent command that requires a
// choice.
void addMaintenance(CLI::App& app, Selection& selection) {
    onRun(addCommand(app, "version", "read a node terminal's version"), selection,
          withNode([](const NodeTerminal& node) {
              return Json{{"version", node.version()}};
          }));
    onRun(addCommand(app, "erase", "erase a node terminal's card list and log"), selection,
          withNode([](const NodeTerminal& node) {
              // Runs as soon as the command is given; the body asks for no confirmation.
              node.eraseFlash();
              return done();
          }));
    CLI::App* restart = addCommand(app, "restart", "send a node terminal the restart frame");
    auto command9 = std::make_shared<bool>(false);
    restart->add_flag("--set", *command9, "send the restart-set command (9) instead");
    onRun(restart, selection, withNode([command9](const NodeTerminal& node) {
              // The flag chooses between two different library calls; without it the plain restart
              // is sent.
              if (*command9) {
                  node.restartSet();
              } else {
                  node.restart();
              }
              return done();
          }));
}

void addCards(CLI::App& app, Selection& selection) {
    CLI::App* cards = addCommand(app, "cards", "a node terminal's card list");
    cards->require_subcommand(1);
    onRun(addCommand(*cards, "clear", "delete every card"), selection,
          withNode([](const NodeTerminal& node) {
              node.clearCards();
              return done();
          }));
    // One body serves both commands. Each pass makes its own card and hex values and copies add,
    // so "add" and "del" do not share arguments.
    for (const bool add : {true, false}) {
        CLI::App* command = addCommand(*cards, add ? "add" : "del",
                                       add ? "add a card: digits, or raw bytes with --hex"
                                           : "delete a card: digits, or raw bytes with --hex");
        auto card = std::make_shared<std::string>();
        auto hex = std::make_shared<bool>(false);
        command->add_option("card", *card, "the card number's digits (at most 14)")->required();
        command->add_flag("--hex", *hex, "the card is raw bytes given as hex (at most 14)");
        onRun(command, selection, withNode([add, card, hex](const NodeTerminal& node) {
                  if (*hex) {
                      // With --hex, "12 34" is two bytes, 0x12 and 0x34. Without it, "1234" is
                      // four digits. The limit of 14 therefore counts bytes here and digits below.
                      const Bytes bytes = parseHex(*card);
                      if (bytes.empty() || bytes.size() > 14) {
                          throw UsageError("a card has 1 to 14 bytes");
                      }
                      add ? node.addCard(bytes) : node.deleteCard(bytes);
                      return Json{{"ok", true}, {"card", toHex(bytes)}};
                  }
                  // The number stays text, so leading zeros are passed on: "0012" is handed over
                  // as four digits. Blanks and signs are refused.
                  if (card->empty() || card->size() > 14 ||
                      card->find_first_not_of("0123456789") != std::string::npos) {
                      throw UsageError("a card number is 1 to 14 digits (raw bytes: --hex)");
                  }
                  add ? node.addCardDigits(*card) : node.deleteCardDigits(*card);
                  return Json{{"ok", true}, {"card", *card}};
              }));
    }
    CLI::App* read = addCommand(*cards, "read", "read the card memory page at ADDR");
    auto address = std::make_shared<std::string>();
    read->add_option("address", *address, "card memory address")->required();
    onRun(read, selection, withNode([address](const NodeTerminal& node) {
              const auto at = static_cast<int>(parseNumber(*address, 0, 0xFFFF, "address"));
              // The command takes no length, so the count printed below tells how many bytes the
              // page returned.
              const Bytes data = node.readCardMemory(at);
              return Json{{"address", at}, {"count", data.size()}, {"data", toHex(data)}};
          }));
}

void addLogs(CLI::App& app, Selection& selection) {
    CLI::App* logs = addCommand(app, "logs", "a node terminal's transaction log");
    logs->require_subcommand(1);
    onRun(addCommand(*logs, "clear", "delete every log entry"), selection,
          withNode([](const NodeTerminal& node) {
              node.clearLogs();
              return done();
          }));

    CLI::App* poll = addCommand(*logs, "poll", "collect the newest entries once");
    auto pollCompressed = std::make_shared<bool>(false);
    auto command = std::make_shared<int>(NodeTerminal::kDefaultPollCommand);
    poll->add_flag("--compressed", *pollCompressed, "card numbers are stored as packed digits");
    poll->add_option("--command", *command, "polling command byte")
        ->capture_default_str()
        ->check(CLI::Range(0, 255));
    onRun(poll, selection,
          withNodeSession(
              [pollCompressed, command](const NodeTerminal& node, const Session& session) {
                  return recordsJson(
                      node.pollLogs(*pollCompressed, static_cast<std::uint8_t>(*command)),
                      *pollCompressed, session.terminalName());
              }));

    CLI::App* all = addCommand(*logs, "read-all", "read the whole stored log");
    auto compressed = std::make_shared<bool>(false);
    all->add_flag("--compressed", *compressed, "card numbers are stored as packed digits");
    onRun(all, selection,
          withNodeSession([compressed](const NodeTerminal& node, const Session& session) {
              return recordsJson(node.readWholeLog(*compressed), *compressed,
                                 session.terminalName());
          }));
}

}  // namespace

// Only registers commands and their bodies. No terminal is contacted until main runs the action
// that the parse selected.
void addNodeCommands(CLI::App& app, Selection& selection) {
    addClock(app, selection);
    addMemory(app, selection);
    addMaintenance(app, selection);
    addCards(app, selection);
    addLogs(app, selection);
}

}  // namespace cynor::cli
