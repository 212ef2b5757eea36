#include "channel/trace.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>

namespace cynor::channel {
namespace {

struct TraceSink {
    std::atomic<bool> enabled{false};
    std::shared_mutex lock;  // shared while a callback runs, exclusive while it is replaced
    CYNORTraceCallback callback = nullptr;
    void* context = nullptr;
};

TraceSink& sink() {
    static TraceSink instance;
    return instance;
}

// Set while this thread runs a callback, so that a callback cannot wait for itself.
thread_local bool insideCallback = false;

unsigned long long monotonicMicroseconds() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<unsigned long long>(
        std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

}  // namespace

bool setTraceSink(CYNORTraceCallback callback, void* context) noexcept {
    if (insideCallback) {
        return false;
    }
    TraceSink& s = sink();
    std::unique_lock exclusive(s.lock);
    s.callback = callback;
    s.context = callback != nullptr ? context : nullptr;
    s.enabled.store(callback != nullptr, std::memory_order_relaxed);
    return true;
}

void traceBytes(Handle handle, TraceDirection direction,
                std::span<const std::uint8_t> bytes) noexcept {
    TraceSink& s = sink();
    if (!s.enabled.load(std::memory_order_relaxed) || bytes.empty()) {
        return;
    }
    const unsigned long long time = monotonicMicroseconds();
    std::shared_lock shared(s.lock);
    if (s.callback == nullptr) {
        return;
    }
    insideCallback = true;
    try {
        s.callback(s.context, handle, static_cast<int>(direction), bytes.data(),
                   static_cast<int>(bytes.size()), time);
    } catch (...) {
        // A host's exception must not unwind through the library's frames.
    }
    insideCallback = false;
}

}  // namespace cynor::channel
