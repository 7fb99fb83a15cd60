// Where the pieces of an output channel go when they do not go to its file:
// the outputs of a folder converted into memory.
#pragma once

#include <cstdint>
#include <string_view>

namespace quelvane {

// Where an output channel's pieces go instead of its file, when it is given
// one: each piece whole, with the channel's column after it.  What put
// raises, the write raises.
class PieceSink {
 public:
  virtual void put(std::string_view bytes, uint16_t columnAfter) = 0;

 protected:
  ~PieceSink() = default;
};

}  // namespace quelvane
