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

// Set while this thread runs a callback (at any depth), so that a callback cannot wait for
// itself: the thread then holds the shared lock.
thread_local bool insideCallback = false;

// Marks the thread as inside a callback for the guard's life and restores what it was, so that
// a callback nested in another (a transaction run from a callback) leaves the outer one marked.
class InsideCallback {
public:
    InsideCallback() : outer_(insideCallback) { insideCallback = true; }
    ~InsideCallback() { insideCallback = outer_; }
    InsideCallback(const InsideCallback&) = delete;
    InsideCallback& operator=(const InsideCallback&) = delete;

private:
    bool outer_;
};

void runCallback(const TraceSink& s, Handle handle, TraceDirection direction,
                 std::span<const std::uint8_t> bytes, unsigned long long time) noexcept {
    if (s.callback == nullptr) {
        return;
    }
    const InsideCallback inside;
    try {
        s.callback(s.context, handle, static_cast<int>(direction), bytes.data(),
                   static_cast<int>(bytes.size()), time);
    } catch (...) {
        // A host's exception must not unwind through the library's frames.
    }
}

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
    if (insideCallback) {
        // A transaction run from a callback: this thread already holds the shared lock, and
        // taking it again could wait behind a thread that waits to replace the callback.
        runCallback(s, handle, direction, bytes, time);
        return;
    }
    std::shared_lock shared(s.lock);
    runCallback(s, handle, direction, bytes, time);
}

}  // namespace cynor::channel
