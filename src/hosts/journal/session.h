// The window program's two journal modes: recording a session as it is
// played, and showing a recorded one back. Both run `program` on a layer of
// their own over the window's backend, so the window itself is unchanged.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "hosts/journal/cursor.h"
#include "hosts/journal/reader.h"

namespace topiary {

class Layer;

namespace journal {

// The header names `program_version`. Returns the program's status; 1 when
// the journal cannot be created (with a message on stderr).
int record_session(Layer& window, const std::string& path, std::string_view program_version,
                   const std::function<int(Layer&)>& program);

// Returns 0 at the end of the journal or when the viewer ends the showing,
// 2 when the game leaves the recorded session (with a message on stderr).
int show_session(Layer& window, const Journal& journal, const std::string& path,
                 const std::function<int(Layer&)>& program);

// Reads a journal file through and checks it (memory: a block): 1 and a
// message when it cannot be read, 2 and a message naming the byte when it
// does not fit, else 0. Each replay of `out` reads the file again.
int load_journal(const std::string& path, std::string_view program_version, const char* who, Journal& out);

// The one line a cut journal ends with: where it ended.
std::string cut_notice(const std::string& path, Cursor& cursor);

}  // namespace journal
}  // namespace topiary
