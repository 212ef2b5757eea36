// Checks the buffer sizes the header names against the sizes the internal code works with, at
// compile time: a host that sizes its buffers by the header's macros gets exactly what the
// exports write.
#include <cstddef>

#include "channel/channel.h"
#include "cynor.h"
#include "frame/gcu_engine.h"
#include "frame/gcu_frame.h"
#include "frame/node_engine.h"
#include "gcu/bin_to_text.h"
#include "gcu/clock.h"
#include "gcu/config.h"
#include "gcu/dump.h"
#include "gcu/events.h"
#include "gcu/fingerprints.h"
#include "gcu/set_exchange.h"
#include "gcu/tables.h"
#include "node/card_payload.h"
#include "node/cards.h"
#include "node/clock_memory.h"
#include "node/log.h"
#include "node/memory_request.h"

namespace cynor::api {
namespace {

// Channels and raw reads.
static_assert(CYNOR_ADDRESS_TEXT_SIZE == channel::kLongestAddressText + 1);
static_assert(CYNOR_DEVICE_PATH_SIZE == channel::kLongestDevicePath + 1);
static_assert(CYNOR_RAW_READ_CAPACITY == channel::kRawReadDefaultMaximum);
static_assert(CYNOR_RAW_READ_SIZE == CYNOR_RAW_READ_CAPACITY + 1);
static_assert(CYNOR_QEL_READ_CAPACITY == channel::kQelReadDefaultMaximum);
static_assert(CYNOR_QEL_READ_SIZE == CYNOR_QEL_READ_CAPACITY + 1);

// Node-addressed transactions and commands.
static_assert(CYNOR_NODE_REPLY_CAPACITY == frame::kNodeDefaultCapacity);
static_assert(CYNOR_NODE_REPLY_SIZE == CYNOR_NODE_REPLY_CAPACITY + 1);
static_assert(CYNOR_NODE_POLL_REPLY_CAPACITY == frame::kNodePollingDefaultCapacity);
static_assert(CYNOR_NODE_POLL_REPLY_SIZE == CYNOR_NODE_POLL_REPLY_CAPACITY + 1);
static_assert(CYNOR_NODE_PAYLOAD_SIZE == frame::kNodeMaxPayload);
static_assert(CYNOR_NODE_DATA_SIZE == frame::kNodeReplyDataMax);
static_assert(CYNOR_NODE_DATA_SIZE == node::kMemoryReadMax);
static_assert(CYNOR_DATE_TEXT_SIZE == node::kDateTextSize);
static_assert(CYNOR_TIME_TEXT_SIZE == kTimeTextBuffer);
static_assert(CYNOR_MEMORY_WRITE_SIZE == node::kMemoryWriteMax);
static_assert(CYNOR_NODE_VERSION_SIZE == node::kVersionSize);
static_assert(CYNOR_CARD_SIZE == node::kRawCardSize);
static_assert(CYNOR_CARD_DIGITS_SIZE == node::kMaxDigitCount);
static_assert(CYNOR_CARD_DATA_SIZE == node::kCardMemoryOutSize);
static_assert(CYNOR_LOG_DATA_SIZE == node::kLogOutSize);
static_assert(CYNOR_LOG_POLL_RECORDS_SIZE == node::kMaxPolledRecords);
static_assert(CYNOR_LOG_READ_RECORDS_SIZE == node::kMaxCompressedRecords);
static_assert(CYNOR_LOG_READ_RECORDS_SIZE >= node::kMaxUncompressedRecords);
static_assert(CYNOR_LOG_CARRY_SIZE == node::kCarryOutSize);

// GCU-addressed transactions and commands.
static_assert(CYNOR_GCU_REPLY_CAPACITY == frame::kGcuDefaultCapacity);
static_assert(CYNOR_GCU_REPLY_SIZE == CYNOR_GCU_REPLY_CAPACITY + 1);
static_assert(CYNOR_GCU_DUMP_REPLY_SIZE == frame::kGcuDumpReplyBuffer);
static_assert(CYNOR_GCU_SET_PAYLOAD_SIZE == frame::kGcuSetMaxPayload);
static_assert(CYNOR_GCU_DUMP_PAYLOAD_SIZE == frame::kGcuDumpMaxPayload);
static_assert(CYNOR_PARAMETER_BLOCK_SIZE == gcu::kParameterBlockSize);
static_assert(CYNOR_INFO_BLOCK_SIZE == gcu::kTerminalInfoSize);
static_assert(CYNOR_INFO_BLOCK_SIZE == gcu::kFingerprintInfoSize);
static_assert(CYNOR_GCU_DATA_SIZE == gcu::kShortDataOutputSize);
static_assert(CYNOR_GCU_DATE_TEXT_SIZE == kDateTextBuffer);
static_assert(CYNOR_TABLE_DATA_SIZE == gcu::kTableDataOutputSize);
static_assert(CYNOR_EVENT_RECORDS_SIZE == gcu::kMaxAnnouncedEvents);
static_assert(CYNOR_EVENT_REPLY_CAPACITY == gcu::kPollingReplyCapacity);
static_assert(CYNOR_EVENT_REPLY_SIZE == gcu::kPollingReplyBuffer);
static_assert(CYNOR_NAME_FIELD_SIZE == gcu::kMaxNameLength);
// The most file bytes one block carries: a long reply that fills both reads of a dump exchange.
static_assert(CYNOR_DUMP_BLOCK_SIZE == frame::kGcuDumpReplyBuffer - 1 - gcu::kLongBlockOverhead);
static_assert(CYNOR_DUMP_LEGAL_CARDS == static_cast<int>(gcu::DumpStore::LegalCards));
static_assert(CYNOR_DUMP_FILE == static_cast<int>(gcu::DumpStore::File));
static_assert(CYNOR_DUMP_EVENT_LOG == static_cast<int>(gcu::DumpStore::EventLog));

}  // namespace
}  // namespace cynor::api
