// The local date and time of this machine, to the second.
#pragma once

namespace quelvane {

struct LocalTime {
  int year = 0;   // four digits
  int month = 0;  // 1 to 12
  int day = 0;
  int hour = 0;  // 0 to 23
  int minute = 0;
  int second = 0;  // 0 to 60 (a leap second)
};

LocalTime localTimeNow();

}  // namespace quelvane
