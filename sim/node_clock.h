// The clock of a simulated node-addressed terminal: seven BCD bytes (year within the century,
// month, day, weekday, hour, minute, second), either ticking on from the moment it was set or
// fixed at the value set. Not locked: the terminal that owns it guards it.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace cynor::sim {

class NodeClock {
public:
    static constexpr std::size_t kSize = 7;
    using Bytes = std::array<std::uint8_t, kSize>;
    enum class Mode { Ticking, Fixed };

    NodeClock();

    // Sets the clock; the one-argument form keeps the current mode.
    void set(const Bytes& bytes);
    void set(const Bytes& bytes, Mode mode);
    Mode mode() const { return mode_; }

    // The value now. A ticking clock adds the whole seconds since it was set, rolling the date
    // and the weekday (0 to 6) over; a value that is not a valid BCD date and time stays as set.
    Bytes now() const;

private:
    Bytes setPoint_{};
    std::chrono::steady_clock::time_point setAt_;
    Mode mode_ = Mode::Ticking;
};

}  // namespace cynor::sim
