// The JSON of a terminal's records in the documented schema (docs/cli-json.md): an event of a
// GCU-addressed terminal and a transaction-log entry of a node-addressed one. The tool prints
// them; the gateway stores and publishes them. Every date-time is ISO 8601
// "YYYY-MM-DDThh:mm:ss" (the terminal's local time, no zone), numbers are numbers, and every
// record names its terminal.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "cynor.hpp"

namespace cynor::json {

using Json = nlohmann::ordered_json;

// How a record names its terminal: "FAMILY:ADDRESS@CHANNEL", such as "gcu:1@127.0.0.1:4001" or
// "node:3@/dev/ttyUSB0". A host with names of its own (a gateway's "site/door-2") passes those.
std::string terminalName(const std::string& family, int address, const std::string& channel);

// {"terminal", "time", "flagBit", "flagLow", "flagHigh", "codeA", "codeB", "text"}
Json eventJson(const Event& event, const std::string& terminal);

// {"terminal", "time", "code", "flag", "card", "cardRaw", "cardForm", "node"}: "card" is always
// the card number as decimal digits (uncompressed records: the card bytes read as one
// big-endian number); "cardRaw" is what the record holds, the packed digits ("cardForm"
// "digits") or the card bytes as hex ("cardForm" "bytes").
Json logRecordJson(const LogRecord& record, bool compressed, const std::string& terminal);

// The card bytes as one big-endian unsigned number in decimal ("0" for none).
std::string decimalOfBytes(const Bytes& bytes);
// "0A 1B 2C".
std::string hexOfBytes(const Bytes& bytes);

}  // namespace cynor::json
