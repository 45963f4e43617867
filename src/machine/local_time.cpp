/*
 * Reads the system clock and splits it into local hours, minutes, seconds.
 */
#include "machine/local_time.h"

#include <ctime>

namespace topiary {

TimeOfDay local_time_of_day() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_hour, local.tm_min, local.tm_sec};
}

}  // namespace topiary
