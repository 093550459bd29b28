// An art file's bytes, read whole, with the size limit checked before reading.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bbs {

// What reading a file whole within a limit came to: the fault, and for a failed system call its
// errno.
struct BoundedRead {
  enum class Fault { none, system_call, directory, not_regular, too_large };
  Fault fault = Fault::none;
  int error = 0;  // system_call: the errno of the failed open, fstat or read
};

// Reads the regular file at `path` into `bytes`, refusing one of more than `limit` bytes before
// reading when its size says so, and after reading at most one byte past the limit when it grew
// meanwhile. `bytes` is empty on a fault.
BoundedRead read_bounded_file(const std::string& path, std::size_t limit,
                              std::vector<std::uint8_t>& bytes);

// Reads the file at `path` into `bytes`. Returns an error naming the file when it cannot be
// opened or read, is a directory, or holds more than kArtFileLimit bytes (refused before any byte
// is read when its size says so).
std::string read_art_bytes(const std::string& path, std::vector<std::uint8_t>& bytes);

}  // namespace bbs
