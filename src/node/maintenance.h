// Maintenance commands of a node-addressed terminal.
#pragma once

#include "node/node_call.h"

namespace cynor::node {

// Erases the terminal's storage (its card list and its log); sends the erase code.
int eraseFlash(const Target& target);
int deleteAllLog(const Target& target);
int deleteAllCards(const Target& target);
// Command 9.
int restartSet(const Target& target);

}  // namespace cynor::node
