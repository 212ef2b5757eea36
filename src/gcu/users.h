// The terminal's user list: upload a batch, delete one, query one, delete all.
#pragma once

#include <cstdint>
#include <span>

#include "common/arguments.h"
#include "common/bytes.h"
#include "gcu/set_exchange.h"
#include "gcu/user_upload.h"

namespace cynor::gcu {

int uploadUsers(const Call& call, int count, UserRecords users, UserFieldWidths widths);
// Delete and query send the host's key bytes as they are.
int deleteUser(const Call& call, ConstBytes key);
int queryUser(const Call& call, ConstBytes key, ShortDataOutput out, IntOutput outLength);
int deleteAllUsers(const Call& call);

}  // namespace cynor::gcu
