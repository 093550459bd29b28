// An art file's bytes, read whole, with the size limit checked before reading.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bbs {

// Reads the file at `path` into `bytes`. Returns an error naming the file when it cannot be
// opened or read, is a directory, or holds more than kArtFileLimit bytes (refused before any byte
// is read when its size says so).
std::string read_art_bytes(const std::string& path, std::vector<std::uint8_t>& bytes);

}  // namespace bbs
