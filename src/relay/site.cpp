/*
 * Decides which request paths may be answered from one folder on disk, and prepares the
 * libwebsockets mount that serves it. Site::open resolves the folder and fills the mount; until it
 * succeeds once, status_for answers 404 to everything. After that, status_for checks the path's
 * spelling, then where the file really lies, and returns 0 when neither check objects.
 */
#include "relay/site.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace topiary::relay {

namespace {

// The types of the browser build's files; the library refuses any other.
constexpr const char* kTypes[][2] = {
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript"},
    {".wasm", "application/wasm"},
    {".css", "text/css"},
    {".json", "application/json"},
    {".txt", "text/plain; charset=utf-8"},
    {".md", "text/markdown; charset=utf-8"},
    {".hex", "text/plain; charset=utf-8"},
    {".gz", "application/gzip"},
    {".sf2", "application/octet-stream"},
    {".png", "image/png"},
    {".svg", "image/svg+xml"},
    {".ico", "image/x-icon"},
};

}  // namespace

bool site_path_ok(std::string_view path) {
  if (path.empty() || path.size() > 256 || path.front() != '/') return false;
  if (path == "/") return true;
  size_t segment = 0;  // the length of the segment so far
  for (size_t i = 1; i < path.size(); ++i) {
    const char c = path[i];
    if (c == '/') {
      if (segment == 0) return false;
      segment = 0;
      continue;
    }
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    // A dot needs a character before it in its segment: "/a.js" passes, while "/../a" and "/.git"
    // fail at their first dot.
    if (!plain && !(c == '.' && segment > 0)) return false;
    ++segment;
  }
  return true;
}

int Site::status_for(std::string_view path) const {
  if (folder_.empty()) return HTTP_STATUS_NOT_FOUND;
  if (!site_path_ok(path)) return HTTP_STATUS_FORBIDDEN;
  const std::string file = folder_ + (path == "/" ? std::string("/") + mount_.def : std::string(path));
  char real[PATH_MAX];
  struct stat st {};
  if (!realpath(file.c_str(), real) || stat(real, &st) != 0 || !S_ISREG(st.st_mode)) return HTTP_STATUS_NOT_FOUND;
  const std::string_view found(real);
  // Both sides are resolved paths, so a symlink leading out of the folder is refused. The slash
  // test matters: with "/srv/site", the file "/srv/site2/a" shares the prefix but has '2' at index
  // 9.
  if (found.size() <= folder_.size() || found.compare(0, folder_.size(), folder_) != 0 || found[folder_.size()] != '/')
    return HTTP_STATUS_FORBIDDEN;
  return 0;
}

bool Site::open(const std::string& folder, std::string& error) {
  char real[PATH_MAX];
  struct stat st {};
  if (!realpath(folder.c_str(), real) || stat(real, &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = "the site " + folder + " is no folder";
    return false;
  }
  folder_ = real;
  // Sized before linking, since growing the vector later would invalidate the next pointers.
  types_.resize(std::size(kTypes));
  for (size_t i = 0; i < types_.size(); ++i) {
    types_[i] = {};
    types_[i].next = i + 1 < types_.size() ? &types_[i + 1] : nullptr;
    types_[i].name = kTypes[i][0];
    types_[i].value = kTypes[i][1];
  }
  mount_ = {};
  mount_.mountpoint = "/";
  mount_.mountpoint_len = 1;
  // Borrows folder_'s buffer, so folder_ must stay unchanged while the mount is in use.
  mount_.origin = folder_.c_str();
  mount_.def = "topiary-run.html";
  mount_.origin_protocol = LWSMPRO_FILE;
  mount_.extra_mimetypes = types_.data();
  // A page from a build in progress is fetched again, never kept.
  mount_.cache_max_age = 0;
  mount_.cache_revalidate = 1;
  return true;
}

}  // namespace topiary::relay
