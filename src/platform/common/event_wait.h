// The wait of a console device for the user (ConsoleDevice::waitEvents),
// for a device that looks with pollEvents and can sleep until the system
// has something new for it.
#pragma once

#include <functional>

#include "platform/console_device.h"

namespace quelvane {

// Looks, and sleeps with `sleep` between looks, until a look finds the
// device gone, the end, a break or keys; returns that look.  `sleep`
// returns false when it could not wait: the device counts as gone.
ConsoleDevice::Events waitByPolling(ConsoleDevice& device,
                                    const std::function<bool()>& sleep);

}  // namespace quelvane
