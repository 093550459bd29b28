// A colour as 8 bits a channel: the text-mode palette, and a picture's own palette.
#pragma once

#include <cstdint>

namespace bbs {

struct Rgb {
  std::uint8_t red, green, blue;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

}  // namespace bbs
