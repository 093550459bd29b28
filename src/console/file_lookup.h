// Opening a file by name without regard to the letter case of its last part, so "plax.bin" is
// found as "PLAX.BIN" or "Plax.Bin" too, and "/bbs/node1/DOOR32.SYS" as "/bbs/node1/door32.sys",
// on a file system that tells the cases apart.
#pragma once

#include <string>

namespace bbs {

// Opens `path` read-only and non-blocking: the exact path when it exists, otherwise the first
// entry of its folder (the working directory for a bare name), in byte order of the names, that
// matches its last part without regard to ASCII letter case. The folder's own path is taken as
// it is. Returns the descriptor, or -1 with errno set (ENOENT when no entry matches or the
// folder cannot be listed).
int open_ignoring_case(const std::string& path);

}  // namespace bbs
