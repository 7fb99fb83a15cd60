// The per-point path as the layer conversion runs it: one pair of items
// read from a buffered input channel, the two sums in ExtendedReal, and the
// two "########.#" fields written to an output channel.  The file system
// here serves the arc file from memory and drops what is written, so the
// figure is the program's own work without the system calls.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "platform/file_system.h"
#include "textio/channels.h"
#include "textio/item_input.h"
#include "values/extended_real.h"
#include "values/number_conversion.h"

namespace quelvane {
namespace {

class MemoryFileSystem : public FileSystem {
 public:
  std::string arc;
  size_t written = 0;

  Opened openForInput(std::string_view) override {
    Opened opened;
    opened.handle = 3;
    opened.size = arc.size();
    return opened;
  }
  Opened createNew(std::string_view) override {
    Opened opened;
    opened.handle = 4;
    return opened;
  }
  Transfer readAt(Handle, uint64_t offset, char* buffer, size_t size) override {
    Transfer read;
    if (offset < arc.size()) {
      read.bytes = std::min<size_t>(size, arc.size() - offset);
      std::memcpy(buffer, arc.data() + offset, read.bytes);
    }
    return read;
  }
  SystemFailure write(Handle, std::string_view bytes) override {
    written += bytes.size();
    return {};
  }
  void close(Handle) override {}
  void remove(const std::string&) override {}
};

void BM_PointPath(benchmark::State& state) {
  MemoryFileSystem fs;
  // Offsets as the data set writes them: metres with two decimals.
  for (int i = 0; i < 100000; ++i)
    fs.arc += "  " + std::to_string(100 + i % 1900) + "." +
              std::to_string(10 + i % 89) + ",  " +
              std::to_string(1999 - i % 1900) + ".5\r\n";
  FileChannels channels(fs);
  channels.openChannel("out.mif", 2, kShareRead, 2);
  channels.openChannel("arc", 1, kShareReadWrite, 3);
  const double originY = -36000.0, originX = -12345.599609375;
  for (auto _ : state) {
    if (channels.atEnd(3)) {
      channels.closeChannels({3});
      channels.openChannel("arc", 1, kShareReadWrite, 3);
    }
    float offsetY, offsetX;
    readItems(channels, 3, {&offsetY, &offsetX});
    ExtendedReal x = add(ExtendedReal::fromDouble(originX),
                         ExtendedReal::fromSingle(offsetX));
    checkArithmetic();
    channels.beginPattern(2, "########.#");
    channels.printWithPattern(x, Separator::kContinue);
    channels.endPattern();
    ExtendedReal y = add(ExtendedReal::fromDouble(originY),
                         ExtendedReal::fromSingle(offsetY));
    checkArithmetic();
    channels.beginPattern(2, "########.#");
    channels.printWithPattern(y, Separator::kEndLine);
    channels.endPattern();
  }
  benchmark::DoNotOptimize(fs.written);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PointPath);

}  // namespace
}  // namespace quelvane

BENCHMARK_MAIN();
