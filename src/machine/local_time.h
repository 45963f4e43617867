// The wall clock's time of day in the local time zone, as the real backends
// answer it.
#pragma once
#include "machine/backend.h"

namespace topiary {

TimeOfDay local_time_of_day();

}  // namespace topiary
