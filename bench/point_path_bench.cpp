// The per-point path as a conversion runs it: convertLayer on an arc file
// of many point pairs, with the real console checks, item reader, sums,
// pattern fields and channel writes.  The file system is the tests' fake,
// serving the arc file from memory and counting what is written, so the
// figure is the program's own work without the system calls.
#include <benchmark/benchmark.h>

#include <string>

#include "console/console.h"
#include "fake_console.h"
#include "fake_file_system.h"
#include "layers/layers.h"
#include "textio/textio.h"

namespace quelvane {
namespace {

constexpr int kPairs = 20000;

// Offsets as the data set writes them: metres with one or two decimals,
// one pair a line, in records of 20 pairs.
std::string arcFile() {
  std::string arc = "09LD0001,a,b,2500,20030331,09,49,1,-36000.0,-12000.0,\r\n";
  for (int i = 0; i < kPairs; ++i) {
    if (i % 20 == 0) arc += "L2101,1," + std::to_string(i) + ",20\r\n";
    arc += "  " + std::to_string(100 + i % 1900) + "." +
           std::to_string(10 + i % 89) + ",  " +
           std::to_string(1999 - i % 1900) + ".5\r\n";
  }
  return arc;
}

void BM_ConvertLayerPerPoint(benchmark::State& state) {
  testing::FakeFileSystem files;
  files.keepWrites = false;
  files.files["F\\GYOUSEI\\GYOUSEI.ARC"] = arcFile();
  testing::FakeConsole device;
  TextConsole console(device);
  FileChannels channels(files);
  channels.openChannel("out.mif", 2, kShareRead, channel::kMif);
  channels.openChannel("out.mid", 2, kShareRead, channel::kMid);
  for (auto _ : state) convertLayer(console, channels, kLayerTable[0], "F");
  benchmark::DoNotOptimize(files.writtenBytes);
  state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_ConvertLayerPerPoint)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quelvane

BENCHMARK_MAIN();
