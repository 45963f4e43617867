// Runs our code and its reference side by side in every iteration, so both
// are measured in the same run under the same conditions.
#pragma once
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace topiary::bench {

// Runs `ours` and `reference` `batch` times each per iteration; the
// benchmark's time is that of our batch, and the counters give both per
// call and their ratio.
template <class Ours, class Reference>
void compare(benchmark::State& state, int batch, Ours ours, Reference reference) {
  using Clock = std::chrono::steady_clock;
  double ours_ns = 0, ref_ns = 0;
  int64_t calls = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int i = 0; i < batch; ++i) ours(i);
    benchmark::ClobberMemory();
    auto t1 = Clock::now();
    for (int i = 0; i < batch; ++i) reference(i);
    benchmark::ClobberMemory();
    auto t2 = Clock::now();
    double a = std::chrono::duration<double, std::nano>(t1 - t0).count();
    ours_ns += a;
    ref_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
    calls += batch;
    state.SetIterationTime(a * 1e-9);
  }
  state.counters["ours_ns"] = ours_ns / static_cast<double>(calls);
  state.counters["ref_ns"] = ref_ns / static_cast<double>(calls);
  state.counters["ratio"] = ours_ns / ref_ns;
  state.SetLabel("time per batch of " + std::to_string(batch));
}

}  // namespace topiary::bench
