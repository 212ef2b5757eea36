// Subcommands for GCU-addressed terminals: parameters, information, EEPROM, clock, card reader,
// SRAM, door and tables.
#include <CLI/CLI.hpp>
#include <memory>

#include "app_errors.h"
#include "commands.h"
#include "gcu_session.h"
#include "hex.h"
#include "host_files.h"

namespace cynor::cli {
namespace {

// A subcommand taking one argument of hex bytes; the text lands in *hex.
struct HexCommand {
    CLI::App* command;
    std::shared_ptr<std::string> hex;
};

// The option refers to the string behind hex, not to the returned struct, which is gone by the
// time of parsing. An action must therefore hold its own copy of the shared pointer.
HexCommand withHexArgument(CLI::App& parent, const std::string& name, const std::string& help) {
    HexCommand result{addCommand(parent, name, help), std::make_shared<std::string>()};
    result.command->add_option("bytes", *result.hex, "the bytes as hex, e.g. '01 02 A0'")
        ->required();
    return result;
}

void addConfiguration(CLI::App& app, Selection& selection) {
    CLI::App* params = addCommand(app, "params", "a GCU terminal's parameter block");
    params->require_subcommand(1);
    onRun(addCommand(*params, "read", "read the 10-byte parameter block"), selection,
          withGcu([](const GcuTerminal& gcu) { return blockJson(gcu.readParameters()); }));
    const HexCommand paramsWrite = withHexArgument(*params, "write", "write parameter bytes");
    // The init-capture copies just the pointer out of paramsWrite, a local that does not live
    // until the action runs.
    onRun(paramsWrite.command, selection, withGcu([hex = paramsWrite.hex](const GcuTerminal& gcu) {
              gcu.writeParameters(parseHex(*hex));
              return done();
          }));

    onRun(addCommand(app, "info", "read a GCU terminal's 16-byte information block"), selection,
          withGcu([](const GcuTerminal& gcu) { return blockJson(gcu.info()); }));

    CLI::App* init = addCommand(app, "init", "send the initial command with one byte");
    // Kept as text and converted by parseNumber inside the action, so a value outside 0 to 255 is
    // refused when the command runs and not by the parser.
    auto value = std::make_shared<std::string>();
    init->add_option("value", *value, "the byte, 0 to 255")->required();
    onRun(init, selection, withGcu([value](const GcuTerminal& gcu) {
              gcu.initialize(static_cast<int>(parseNumber(*value, 0, 255, "value")));
              return done();
          }));

    CLI::App* eeprom = addCommand(app, "eeprom", "a GCU terminal's EEPROM");
    eeprom->require_subcommand(1);
    const HexCommand eepromRead =
        withHexArgument(*eeprom, "read",
                        "send the read request bytes (the simulator's: address low, high, count) "
                        "and print the data");
    // The bytes are handed over as typed, with no address option to assemble them. In the
    // simulator's layout '00 01 10' asks for 16 bytes from address 0x0100.
    onRun(eepromRead.command, selection, withGcu([hex = eepromRead.hex](const GcuTerminal& gcu) {
              const Bytes data = gcu.readEeprom(parseHex(*hex));
              return Json{{"count", data.size()}, {"data", toHex(data)}};
          }));
    const HexCommand eepromWrite = withHexArgument(
        *eeprom, "write", "send the write bytes (the simulator's: address low, high, data)");
    // Address and data share one argument: in the simulator's layout '00 01 AA BB' puts AA BB at
    // address 0x0100.
    onRun(eepromWrite.command, selection, withGcu([hex = eepromWrite.hex](const GcuTerminal& gcu) {
              gcu.writeEeprom(parseHex(*hex));
              return done();
          }));

    CLI::App* time = addCommand(app, "time", "read or set a GCU terminal's clock");
    time->require_subcommand(1);
    onRun(addCommand(*time, "get", "read the clock"), selection,
          withGcu([](const GcuTerminal& gcu) { return clockJson(gcu.time()); }));
    CLI::App* set = addCommand(*time, "set", "set the clock (default: now)");
    // Leaving the argument out keeps 'now', which parseClock resolves when the action runs, so the
    // time set is that of the action and not of the command's declaration.
    auto text = std::make_shared<std::string>("now");
    set->add_option("time", *text, "'now' or 'YYYY-MM-DD hh:mm:ss'");
    onRun(set, selection, withGcu([text](const GcuTerminal& gcu) {
              // Parsed before setTime is called, so bad text throws UsageError and leaves the
              // terminal's clock alone. The result shows the value that was sent; it is not read
              // back from the terminal.
              const Clock value = parseClock(*text);
              gcu.setTime(value);
              return clockJson(value);
          }));

    CLI::App* reader = addCommand(app, "reader", "a GCU terminal's card-reader setting");
    reader->require_subcommand(1);
    const HexCommand readerSet =
        withHexArgument(*reader, "set", "send the card-reader setting bytes");
    onRun(readerSet.command, selection, withGcu([hex = readerSet.hex](const GcuTerminal& gcu) {
              gcu.setCardReader(parseHex(*hex));
              return done();
          }));

    CLI::App* door = addCommand(app, "door", "a GCU terminal's door");
    door->require_subcommand(1);
    onRun(addCommand(*door, "open", "open the door remotely"), selection,
          withGcu([](const GcuTerminal& gcu) {
              // The ok result means that the call returned without throwing; the door's state is
              // not queried.
              gcu.openDoor();
              return done();
          }));
}

void addSram(CLI::App& app, Selection& selection) {
    CLI::App* sram = addCommand(app, "sram", "a GCU terminal's SRAM");
    sram->require_subcommand(1);
    CLI::App* write = addCommand(*sram, "write", "write a file's bytes, or hex bytes, at ADDR");
    auto address = std::make_shared<std::string>();
    auto source = std::make_shared<std::string>();
    write->add_option("address", *address, "SRAM address (0x prefix for hex)")->required();
    write->add_option("source", *source, "a file, or the bytes as hex")->required();
    onRun(write, selection, withGcu([address, source](const GcuTerminal& gcu) {
              const auto at = static_cast<int>(parseNumber(*address, 0, 0xFFFF, "address"));
              const Bytes data = fileOrHexInput(*source, kMaxSramBytes, "SRAM bytes");
              gcu.writeSram(at, data);
              return Json{{"ok", true}, {"address", at}, {"count", data.size()}};
          }));
}

void addTables(CLI::App& app, Selection& selection) {
    CLI::App* table = addCommand(app, "table", "a GCU terminal's tables (types 1 to 3)");
    table->require_subcommand(1);
    for (const bool read : {true, false}) {
        CLI::App* command = addCommand(*table, read ? "read" : "write",
                                       read ? "read a table, into FILE or printed as hex"
                                            : "write FILE's bytes at a table's start");
        auto type = std::make_shared<int>(1);
        auto ex = std::make_shared<bool>(false);
        auto file = std::make_shared<std::string>();
        command->add_option("type", *type, "table type, 1 to 3")
            ->required()
            ->check(CLI::Range(1, 3));
        command->add_flag("--ex", *ex, "the Ex bank (offsets 256 higher)");
        auto* fileOption = command->add_option(
            "file", *file, read ? "file to write the table to" : "file of bytes to write");
        if (!read) fileOption->required();
        onRun(command, selection, withGcu([read, type, ex, file](const GcuTerminal& gcu) {
                  const TableBank bank = *ex ? TableBank::Ex : TableBank::Plain;
                  Json result{{"type", *type}, {"bank", *ex ? "ex" : "plain"}};
                  if (read) {
                      const Bytes data = gcu.readTable(*type, bank);
                      result["count"] = data.size();
                      if (file->empty()) {
                          result["data"] = toHex(data);
                      } else {
                          writeOutputFile(*file, data);
                          result["file"] = *file;
                      }
                  } else {
                      const Bytes data = readInputFile(*file, kMaxTableBytes, "table bytes");
                      gcu.writeTable(*type, data, bank);
                      result["count"] = data.size();
                      result["ok"] = true;
                  }
                  return result;
              }));
    }
}

}  // namespace

// The helpers add their commands directly to app, with no common parent for GCU terminals. Names
// such as 'info' and 'time' must therefore differ from those the other add functions give to the
// same app, because CLI11 refuses a second subcommand with the same name.
void addGcuCommands(CLI::App& app, Selection& selection) {
    addConfiguration(app, selection);
    addSram(app, selection);
    addTables(app, selection);
}

}  // namespace cynor::cli
