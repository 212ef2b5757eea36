// Caller buffers of an exact size between guard bytes, to prove that an export writes (and, in
// the sanitizer build, reads) nothing outside the size it documents. The guards are checked by
// value after every call; under AddressSanitizer they are also poisoned, so that a stray
// access is reported at the instruction that made it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define CYNOR_GUARD_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define CYNOR_GUARD_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define CYNOR_GUARD_POISON(address, size) ((void)(address), (void)(size))
#define CYNOR_GUARD_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace cynor::hostile {

// size bytes, filled with a pattern, with guard bytes in front and behind. The payload ends on
// an 8-byte boundary, so the sanitizer's poison begins at its very first byte past the end;
// the few bytes that align the front are checked by value.
class Guarded {
public:
    static constexpr std::size_t kGuard = 64;
    static constexpr std::uint8_t kGuardByte = 0xCB;
    static constexpr std::uint8_t kFillByte = 0xA5;

    explicit Guarded(std::size_t size, std::uint8_t fill = kFillByte)
        : size_(size),
          align_((8 - size % 8) % 8),
          storage_(new std::uint8_t[kGuard + align_ + size + kGuard]),
          fill_(fill) {
        std::fill_n(storage_.get(), total(), kGuardByte);
        std::fill_n(data(), size_, fill_);
        poison();
    }
    ~Guarded() { unpoison(); }
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    std::uint8_t* data() { return storage_.get() + kGuard + align_; }
    const std::uint8_t* data() const { return storage_.get() + kGuard + align_; }
    std::size_t size() const { return size_; }
    template <typename T>
    T* as() {
        return reinterpret_cast<T*>(data());
    }
    char* text() { return reinterpret_cast<char*>(data()); }

    // The payload back to the fill pattern, or to bytes of the caller's choosing.
    void refill() { std::fill_n(data(), size_, fill_); }
    void assign(const void* bytes, std::size_t count) {
        std::copy_n(static_cast<const std::uint8_t*>(bytes), std::min(count, size_), data());
    }

    // "" when both guards hold; otherwise where the first changed byte lies.
    std::string damage() const {
        unpoison();
        std::string found;
        const std::uint8_t* all = storage_.get();
        const std::size_t front = kGuard + align_;
        for (std::size_t i = front; i-- > 0;) {
            if (all[i] != kGuardByte) {
                found = "byte " + std::to_string(front - i) + " before the buffer changed";
                break;
            }
        }
        for (std::size_t i = 0; i < kGuard && found.empty(); ++i) {
            if (all[front + size_ + i] != kGuardByte) {
                found = "byte " + std::to_string(i) + " past the end changed";
            }
        }
        poison();
        return found;
    }

    // True when no payload byte from offset on differs from the fill pattern.
    bool untouchedFrom(std::size_t offset) const {
        return std::all_of(data() + std::min(offset, size_), data() + size_,
                           [this](std::uint8_t b) { return b == fill_; });
    }
    bool untouched() const { return untouchedFrom(0); }
    std::uint8_t fill() const { return fill_; }

private:
    std::size_t total() const { return kGuard + align_ + size_ + kGuard; }
    void poison() const {
        CYNOR_GUARD_POISON(storage_.get(), kGuard);
        CYNOR_GUARD_POISON(storage_.get() + kGuard + align_ + size_, kGuard);
    }
    void unpoison() const { CYNOR_GUARD_UNPOISON(storage_.get(), total()); }

    std::size_t size_;
    std::size_t align_;
    std::unique_ptr<std::uint8_t[]> storage_;
    std::uint8_t fill_;
};

}  // namespace cynor::hostile
