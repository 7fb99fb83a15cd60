/*
 * Splits the current time into local calendar fields.
 */
#include "platform/local_time.h"

#include <time.h>

namespace quelvane {

LocalTime localTimeNow() {
  const time_t now = time(nullptr);
  struct tm parts {};
  LocalTime local;
  if (localtime_r(&now, &parts) == nullptr) return local;
  // tm_year counts from 1900 and tm_mon from 0: 125 and 0 give 2025 and 1.
  local.year = parts.tm_year + 1900;
  local.month = parts.tm_mon + 1;
  local.day = parts.tm_mday;
  local.hour = parts.tm_hour;
  local.minute = parts.tm_min;
  local.second = parts.tm_sec;
  return local;
}

}  // namespace quelvane
