#include "textio/error_point.h"

#include "textio/channel_state.h"

namespace quelvane {

ErrorPoint errorFile(FileChannels& channels, const RuntimeError& raised,
                     int current) {
  ErrorPoint point{raised.file, raised.action, 0, 0};
  // Worked out already, by the channels that met it.
  if (raised.line != 0) {
    point.line = raised.line;
    return point;
  }
  if (!raised.file.empty()) {
    if (raised.action == FileAction::kReading)
      point.channel = channels.inputChannelNamed(raised.file);
  } else if (current != 0) {
    // The errors of what was read: the channel gives the file's name.
    const ChannelState* state = channels.openInput(current);
    if (state != nullptr) {
      point.channel = current;
      point.file = state->name();
      point.action = FileAction::kReading;
    }
  }
  return point;
}

void findErrorLine(FileChannels& channels, ErrorPoint& point) {
  if (point.channel != 0) point.line = channels.lineOfPosition(point.channel);
}

ErrorPoint errorPoint(FileChannels& channels, const RuntimeError& raised,
                      int current) {
  ErrorPoint point = errorFile(channels, raised, current);
  findErrorLine(channels, point);
  return point;
}

}  // namespace quelvane
