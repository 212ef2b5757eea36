// The state of a simulator's terminals as a JSON document, so that cynor-sim can start where
// it stopped (--state FILE.json): loaded when the program starts, kept written while it runs.
// Each kind of object is mapped by one table of fields (state_json.h) that both reading and
// writing follow.
//
// The document is an object with up to two arrays, "nodes" and "gcus", one object per
// terminal, and "nextSyntheticCard", the card number of the next synthetic swipe. A terminal
// object names its terminal ("number" 0-255 or "id" 0-65535, required; each terminal once)
// and may give any of the fields below; a field left out keeps the value of a new terminal,
// and a field the format does not know is refused, so that a misspelt name does not pass
// unseen. Messages name the place of the fault; what they quote from the file is escaped.
//
//   node:  "clock"     7 BCD bytes as hex, YY MM DD weekday hh mm ss
//          "clockTicks" true (the default): the clock runs on from that value; false: it stays
//          "memory"    [{"address": A, "bytes": HEX}], written at A and on, wrapping at 64 KiB
//          "cards"     [HEX], each the 1 to 14 bytes of one card, in the order of card memory
//          "log"       {"mode": "compressed"|"uncompressed", "entries": [{"flags": F,
//                      "time": T, "card": HEX}], "pendingPolls": N}; flags are bit 0 the flag
//                      and bits 2-3 the code less one; the newest N entries still wait for
//                      polling (all of them when left out)
//   gcu:   "model"     412 or 437
//          "clock"     7 BCD bytes as hex, YY MM DD weekday hh mm ss
//          "clockTicks" true: the clock runs on from that value; false (a new terminal's):
//                      it stays
//          "parameters" 10 bytes, "info" 16 bytes, "cardReader" any bytes, all as hex
//          "eeprom", "sram", "tables"
//                      [{"address": A, "bytes": HEX}] as for the node memory (the table
//                      memory, 1024 bytes, cuts at its end)
//          "userFields" {"idWidth": W, "nameWidth": W}: the field widths of uploads
//          "users"     [{"id": TEXT, "value": V, "name": TEXT}]; the identifier is padded with
//                      zero bytes and the name with blanks to the widths; value is the two
//                      value bytes as a 16-bit number, low byte first
//          "events"    [{"time": T, "status": S, "codeA": A, "codeB": B, "text": TEXT}],
//                      waiting for polling, oldest first
//          "fingerprints" {"form527": BOOL, "info": HEX (16 bytes), "master": HEX (772 bytes),
//                      "users": [{"id": TEXT, "value": V, "name": TEXT, "templates": HEX}]},
//                      templates being 244 or 772 bytes (two templates with their values)
//          "stores"    {"blockSize": N, "legalCards": HEX, "file": HEX, "eventLog": HEX}
//
// HEX is a string of hexadecimal digit pairs (blanks between pairs allowed). T is a date and
// time "YYYY-MM-DD hh:mm:ss" as the packed timestamp holds it (year 2000 to 2063; the other
// fields as wide as their bits allow, so any packed value has its text). TEXT is the bytes as
// characters U+0000 to U+00FF (ISO 8859-1), so plain ASCII reads as itself.
//
// A written document lists every terminal with all its fields; memories list only the 256-byte
// pages that differ from a new terminal's.
#pragma once

#include <string>

#include "simulator.h"

namespace cynor::sim {

// Makes each terminal the document names and sets the state it gives. False with the reason
// in error when the text is not such a document; terminals read before the fault keep what
// was set.
bool loadStateText(const std::string& text, Simulator& simulator, std::string& error);
// The document of every terminal of the simulator.
std::string stateText(Simulator& simulator);

// The same with a file. Loading names the path in its errors. Saving writes the file whole
// (util/output_file.h: a temporary file in the same folder, flushed and renamed over the old
// one, a final link followed only as the symlink rule allows), so a failed or interrupted save
// leaves the old file as it was.
bool loadStateFile(const std::string& path, Simulator& simulator, std::string& error);
bool saveStateFile(const std::string& path, Simulator& simulator, std::string& error);
bool writeStateText(const std::string& path, const std::string& text, std::string& error);

}  // namespace cynor::sim
