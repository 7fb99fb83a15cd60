#include "platform/common/script_lines.h"

#include <algorithm>

#include "values/values.h"

namespace quelvane {

void ScriptLines::append(std::string_view bytes) {
  if (dropping_) {
    // Only the end of the line that is being dropped matters; takeLine
    // finds the line end where the kept part stops.
    const size_t lineFeed = bytes.find('\n');
    if (lineFeed == std::string_view::npos) return;
    pending_.append(1, '\n');
    pending_.append(bytes.substr(lineFeed + 1));
    return;
  }
  pending_.append(bytes);
}

bool ScriptLines::takeLine(std::string& typed) {
  const size_t lineFeed = pending_.find('\n', scanned_);
  if (lineFeed == std::string::npos) {
    if (pending_.size() > kKeptLineBytes) {
      pending_.resize(kKeptLineBytes);
      dropping_ = true;
    }
    scanned_ = pending_.size();
    return false;
  }
  if (dropping_) {
    // The kept part of the line is all before the drop; what came since
    // up to the line feed goes.
    typed = pending_.substr(0, std::min(lineFeed, kKeptLineBytes));
    pending_.erase(0, lineFeed + 1);
    dropping_ = false;
  } else {
    size_t end = lineFeed;
    if (end > 0 && pending_[end - 1] == '\r') --end;  // CR LF
    typed = pending_.substr(0, end);
    pending_.erase(0, lineFeed + 1);
  }
  scanned_ = 0;
  return true;
}

bool ScriptLines::takeLastLine(std::string& typed) {
  if (pending_.empty() && !dropping_) return false;
  typed = std::move(pending_);
  pending_.clear();
  scanned_ = 0;
  dropping_ = false;
  return true;
}

bool ScriptLines::takeByte() {
  if (pending_.empty()) return false;
  pending_.erase(0, 1);
  scanned_ = 0;
  return true;
}

size_t wholeCharactersWithin(std::string_view cp932, size_t maxBytes) {
  size_t end = 0;
  while (end < cp932.size()) {
    // A lead byte counts with its trail byte, even one that is not there:
    // a lone lead byte at the limit is left out.
    size_t length = cp932LeadLength(static_cast<unsigned char>(cp932[end]));
    if (end + length > maxBytes) break;
    end += length;
  }
  return std::min(end, cp932.size());
}

}  // namespace quelvane
