/*
 * Polls before the first sleep, so events already waiting are returned at once.
 */
#include "platform/common/event_wait.h"

namespace quelvane {

ConsoleDevice::Events waitByPolling(ConsoleDevice& device,
                                    const std::function<bool()>& sleep) {
  for (;;) {
    ConsoleDevice::Events happened = device.pollEvents();
    if (happened.closed || happened.terminated || happened.breakRequested ||
        !happened.keys.empty())
      return happened;
    // A failed sleep is reported as closed, which ends the loop.
    if (!sleep()) {
      happened.closed = true;
      return happened;
    }
  }
}

}  // namespace quelvane
