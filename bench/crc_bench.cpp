// Throughput of the frame checksum over the frame sizes the engines meet.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "frame/crc.h"

namespace {

void frameCrc(benchmark::State& state) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(state.range(0)));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(cynor::frame::computeFrameCrc(bytes));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// A short frame, a full node-addressed work buffer, a dump read, the largest GCU frame.
BENCHMARK(frameCrc)->Arg(10)->Arg(277)->Arg(1024)->Arg(65546);

}  // namespace

BENCHMARK_MAIN();
