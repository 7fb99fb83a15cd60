// The console's key buffer: the key codes typed into the console and not
// yet read, in the order they were typed.  A ring of 256 codes of which 255
// hold keys; the last one tells a full ring from an empty one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/platform.h"

namespace quelvane {

class KeyBuffer {
 public:
  static constexpr size_t kCapacity = 255;

  // Stores the codes of one key, all of them or none: false when they do not
  // fit whole (the caller beeps; the key is lost).
  bool put(std::string_view codes);
  bool put(const KeyCodes& key) { return put(key.view()); }

  // The next whole key, taken out of the buffer: a two-code key (a
  // two-byte character or an editing key) only once its second code has
  // arrived.  Nothing when no whole key waits.
  std::optional<KeyCodes> take();

  // Whether a whole key waits to be taken.
  bool keyWaits() const;
  // Codes stored, including a first code whose second has not arrived.
  size_t size() const { return static_cast<uint8_t>(end_ - begin_); }
  bool empty() const { return begin_ == end_; }
  void clear() { begin_ = end_; }

 private:
  unsigned char at(size_t offset) const {
    return ring_[static_cast<uint8_t>(begin_ + offset)];
  }

  // Positions count modulo 256 by the wrap of the 8-bit type itself.
  std::array<unsigned char, 256> ring_{};
  uint8_t begin_ = 0;
  uint8_t end_ = 0;
};

}  // namespace quelvane
