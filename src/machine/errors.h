// The ways a run of the program ends early. They unwind to the caller of the
// program (never exit()), so a test can run the program again in one process.
#pragma once
#include <stdexcept>
#include <string>
#include <utility>

namespace topiary {

// A run-time error of the game: an argument out of range (5), a conversion
// overflow (6) or an integer division by zero (11). `place` names the
// operation that raised it.
struct RuntimeError : std::runtime_error {
  RuntimeError(int error_number, std::string where)
      : std::runtime_error("error " + std::to_string(error_number) + " in " + where),
        number(error_number), place(std::move(where)) {}
  int number;
  std::string place;
};

inline constexpr int kIllegalArgument = 5;
inline constexpr int kOverflow = 6;
inline constexpr int kDivisionByZero = 11;

// end_program, the break key after its pause, and the end of an error report.
struct ProgramEnd : std::exception {
  const char* what() const noexcept override { return "program ended"; }
};

// The window was closed (or the process asked to stop).
struct WindowClosed : ProgramEnd {
  const char* what() const noexcept override { return "window closed"; }
};

}  // namespace topiary
