// What the program's entry point needs besides the game: a command-line
// word made safe to echo, and the last line of defence against a failure
// nothing else caught.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace topiary {

// At most kShownArgument bytes of `word` (never half a UTF-8 character),
// with "..." and the full length when it was longer; control characters
// and DEL shown as \xHH, so that nothing typed reaches the terminal raw.
inline constexpr size_t kShownArgument = 60;
std::string shown_argument(std::string_view word);

// Runs `body` and returns its status. Any exception escaping it ends in one
// line on standard error, "NAME: REASON", and status 1: a start that failed.
int run_guarded(const char* name, const std::function<int()>& body);

}  // namespace topiary
