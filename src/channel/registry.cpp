// The process's channel tables and the registry mutex, and the library's attach and detach.
// A slot's two words are atomics: lookups read them without the mutex while opens and closes
// in other threads change them under it.
#include "channel/registry.h"

#include <array>
#include <atomic>
#include <span>

#include "channel/options.h"
#include "common/last_error.h"
#include "cynor.h"

namespace cynor::channel {
namespace {

struct ChannelSlot {
    std::atomic<platform::NativeHandle> port{0};
    std::atomic<std::uint32_t> inUse{0};
    OptionWords options{};
    ExchangeMarks marks{};
};

std::array<ChannelSlot, kSerialSlots> serialTable;
std::array<ChannelSlot, kTcpSlots> tcpTable;
std::atomic<platform::MutexHandle> registryMutex{platform::kNoMutex};

// Slot 0 of each table is never handed out, so handles 0 and 256 are never issued.
constexpr std::size_t kFirstSlot = 1;
constexpr std::uint32_t kHandleBits = 0xFFFF;

std::span<ChannelSlot> tableOf(ChannelKind kind) {
    if (kind == ChannelKind::Serial) {
        return serialTable;
    }
    return tcpTable;
}

Handle handleOf(ChannelKind kind, std::size_t slot) {
    const auto number = static_cast<std::uint32_t>(slot);
    return static_cast<Handle>(kind == ChannelKind::Serial ? number : kTcpHandleBase + number);
}

void emptyTable(std::span<ChannelSlot> table) {
    for (ChannelSlot& slot : table) {
        slot.port.store(0);
        slot.inUse.store(0);
    }
}

ChannelKind kindOf(std::uint32_t number) {
    return number < kTcpHandleBase ? ChannelKind::Serial : ChannelKind::Tcp;
}

std::size_t slotNumberOf(ChannelKind kind, std::uint32_t number) {
    return kind == ChannelKind::Serial ? number : number - kTcpHandleBase;
}

// The slot of the open channel a handle names (its low 16 bits), read without the mutex.
ChannelSlot* openSlotOf(Handle handle) {
    const std::uint32_t number = static_cast<std::uint32_t>(handle) & kHandleBits;
    const ChannelKind kind = kindOf(number);
    const std::size_t slot = slotNumberOf(kind, number);
    const std::span<ChannelSlot> table = tableOf(kind);
    if (slot >= table.size() || table[slot].inUse.load(std::memory_order_acquire) != 1) {
        return nullptr;
    }
    return &table[slot];
}

// The value a freed slot keeps: 0 for a serial slot, the invalid socket for a TCP slot.
platform::NativeHandle freedPortValue(ChannelKind kind) {
    return kind == ChannelKind::Serial ? platform::NativeHandle{0} : platform::kInvalidHandle;
}

}  // namespace

OptionWords* optionWordsOf(Handle handle) {
    ChannelSlot* const slot = openSlotOf(handle);
    return slot != nullptr ? &slot->options : nullptr;
}

std::optional<ChannelRef> lookupChannel(Handle handle) {
    const std::uint32_t number = static_cast<std::uint32_t>(handle) & kHandleBits;
    const ChannelKind kind = kindOf(number);
    ChannelSlot* const slot = openSlotOf(handle);
    if (slot == nullptr) {
        return std::nullopt;
    }
    return ChannelRef{kind, slotNumberOf(kind, number), slot->port.load(std::memory_order_relaxed),
                      &slot->marks};
}

int noteNoChannel(Handle handle) {
    noteCause(CYNOR_E_BAD_HANDLE, "handle %d names no open channel", static_cast<int>(handle));
    return CYNOR_E_BAD_HANDLE;
}

int allocateChannelSlot(ChannelKind kind, platform::NativeHandle port, Handle& handle) {
    const platform::MutexHandle mutex = registryMutex.load();
    if (platform::waitForMutex(mutex, kRegistryWaitMs) != platform::MutexWait::Owned) {
        noteCause(CYNOR_E_MUTEX_TIMEOUT, "the channel registry's lock was not owned within %u ms",
                  static_cast<unsigned>(kRegistryWaitMs));
        return CYNOR_E_MUTEX_TIMEOUT;
    }
    const std::span<ChannelSlot> table = tableOf(kind);
    int result = CYNOR_E_OPEN_FAILED;
    for (std::size_t slot = kFirstSlot; slot < table.size(); ++slot) {
        if (table[slot].inUse.load() == 0) {
            resetOptions(table[slot].options);
            table[slot].marks.lastExchangeEnd.store(0, std::memory_order_relaxed);
            table[slot].marks.sawEndOfFile.store(false, std::memory_order_relaxed);
            table[slot].port.store(port, std::memory_order_relaxed);
            table[slot].inUse.store(1, std::memory_order_release);
            handle = handleOf(kind, slot);
            result = CYNOR_OK;
            break;
        }
    }
    if (result == CYNOR_E_OPEN_FAILED) {
        noteCause(result, "all %u %s channel slots are in use",
                  static_cast<unsigned>(table.size() - kFirstSlot),
                  kind == ChannelKind::Serial ? "serial" : "TCP");
    }
    if (!platform::releaseMutex(mutex) && result == CYNOR_OK) {
        noteCause(CYNOR_E_MUTEX_RELEASE,
                  "the channel is open, but the channel registry's lock could not be released");
        return CYNOR_E_MUTEX_RELEASE;
    }
    return result;
}

void releaseChannelSlot(ChannelKind kind, std::size_t slot) {
    const platform::MutexHandle mutex = registryMutex.load();
    const bool owned = platform::waitForMutex(mutex, kRegistryWaitMs) == platform::MutexWait::Owned;
    ChannelSlot& entry = tableOf(kind)[slot];
    entry.port.store(freedPortValue(kind), std::memory_order_relaxed);
    entry.inUse.store(0, std::memory_order_release);
    if (owned) {
        platform::releaseMutex(mutex);
    }
}

}  // namespace cynor::channel

namespace cynor::platform {

// Loading always succeeds: without the mutex every open fails with 1125, without the socket
// layer every TCP open fails when its socket is created.
void onProcessAttach() {
    channel::registryMutex.store(createNamedMutex(channel::kRegistryMutexName));
    channel::emptyTable(channel::tcpTable);
    channel::emptyTable(channel::serialTable);
    startSocketLayer();
}

// Channels still open stay as they are.
void onProcessDetach() {
    stopSocketLayer();
    closeMutex(channel::registryMutex.exchange(kNoMutex));
}

}  // namespace cynor::platform
