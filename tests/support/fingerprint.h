// A short fingerprint of a long run of bytes (FNV-1a, 64 bits), for the tests that pin exact
// output: a change of one byte changes it.
#pragma once

#include <cstdint>
#include <string_view>

namespace bbs::testing {

inline std::uint64_t fingerprint(std::string_view bytes, std::uint64_t hash = 0xcbf29ce484222325) {
  for (const char c : bytes) hash = (hash ^ static_cast<std::uint8_t>(c)) * 0x100000001b3;
  return hash;
}

}  // namespace bbs::testing
