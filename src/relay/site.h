// The browser build served beside the rooms (--site DIR): plain files under
// one folder over HTTP on the relay's own port, so that one command serves
// the page and its games. WebSocket upgrades on the same port stay the
// relay's. Nothing else is served: no listing, no file outside the folder,
// no name the game's site would not have, no type not on the list.
#pragma once
#include <libwebsockets.h>
#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

namespace topiary::relay {

// Whether a request's path may name a file of the site: "/" and then
// segments of letters, digits, '-', '_' and '.', none empty and none that
// starts with a dot (so no "..", no hidden files), at most 256 bytes.
// Checked before the library looks at the folder, as a second fence
// besides its own tidying of the path.
bool site_path_ok(std::string_view path);

// The mount of the folder at "/", its page "topiary-run.html".
class Site {
 public:
  // `folder` must be a readable folder; false with `error` otherwise.
  bool open(const std::string& folder, std::string& error);
  const lws_http_mount* mount() const { return folder_.empty() ? nullptr : &mount_; }
  // Whether a request for `path` is served: a good path naming a plain file
  // that is, links followed, still under the folder. Anything else gets a
  // plain 404 or 403 before the library looks (it would close the
  // connection without an answer for a file that is not there).
  int status_for(std::string_view path) const;

 private:
  std::string folder_;
  lws_http_mount mount_{};
  std::vector<lws_protocol_vhost_options> types_;
};

}  // namespace topiary::relay
