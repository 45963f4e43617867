// The backend that draws nothing: no input comes in and no time passes. For
// drawing where no one looks (the icon, the computer's trial shots in a copy
// of the garden).
#pragma once
#include "machine/backend.h"

namespace topiary {

class DrawsNothing final : public Backend {
 public:
  void pump(std::vector<InputEvent>&, const Screen&) override {}
  uint32_t clock() override { return 0; }
  TimeOfDay time_of_day() override { return {}; }
};

}  // namespace topiary
