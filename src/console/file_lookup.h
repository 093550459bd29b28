// Opening a file of the working directory by name without regard to letter case, so "plax.bin"
// is found as "PLAX.BIN" or "Plax.Bin" too, on a file system that tells the cases apart.
#pragma once

#include <string>

namespace bbs {

// Opens `name` read-only: the exact name when it exists, otherwise the first entry of the
// working directory, in byte order of the names, that matches it without regard to ASCII letter
// case. Returns the descriptor, or -1 with errno set (ENOENT when no entry matches or the
// directory cannot be listed).
int open_ignoring_case(const std::string& name);

}  // namespace bbs
