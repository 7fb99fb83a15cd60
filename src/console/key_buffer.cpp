/*
 * Appends key codes at the ring's end and removes whole keys from its beginning.
 */
#include "console/key_buffer.h"

namespace quelvane {

bool KeyBuffer::put(std::string_view codes) {
  // size() never passes 255, so the subtraction cannot wrap; a refused key writes nothing.
  if (codes.size() > kCapacity - size()) return false;
  for (char code : codes) ring_[end_++] = static_cast<unsigned char>(code);
  return true;
}

bool KeyBuffer::keyWaits() const {
  return !empty() && size() >= keyCodeLength(at(0));
}

std::optional<KeyCodes> KeyBuffer::take() {
  if (!keyWaits()) return std::nullopt;
  KeyCodes key =
      keyCodeLength(at(0)) == 2 ? KeyCodes(at(0), at(1)) : KeyCodes(at(0));
  begin_ = static_cast<uint8_t>(begin_ + key.size());
  return key;
}

}  // namespace quelvane
