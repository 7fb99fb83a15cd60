// The two conversions that every point of an arc file goes through: its
// offset text read as a single, and a coordinate printed as "########.#".
#include <benchmark/benchmark.h>

#include <string>

#include "values/values.h"

namespace quelvane {
namespace {

void BM_ReadOffsetAsSingle(benchmark::State& state) {
  const std::string text = "-123.45";
  for (auto _ : state) {
    NumberRead r = readNumberText(text, 0, ReadTarget::kSingle);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ReadOffsetAsSingle);

void BM_FormatCoordinate(benchmark::State& state) {
  // A double origin plus a single offset, as a coordinate is formed.
  const double coordinate =
      add(ExtendedReal::fromDouble(-12345.6), ExtendedReal::fromSingle(0.15f))
          .toDouble();
  std::string out;
  out.reserve(32);
  size_t position = 0;
  for (auto _ : state) {
    out.clear();
    formatNextField("########.#", position, coordinate, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_FormatCoordinate);

}  // namespace
}  // namespace quelvane

BENCHMARK_MAIN();
