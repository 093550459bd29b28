// The 16 text-mode colours as terminals are sent them: the standard text-mode palette, the
// nearest colours of the xterm 256-colour palette, and the order of the 8 basic SGR colours.
#pragma once

#include <array>
#include <cstdint>

#include "page/rgb.h"

namespace bbs {

// The standard text-mode palette, by colour number 0-15.
inline constexpr std::array<Rgb, 16> kTextModePalette = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// The nearest colours of the xterm 256-colour palette, taken from 16-255, which themes do not
// change.
inline constexpr std::array<int, 16> kNearest256 = {16,  19, 34, 37, 124, 127, 130, 248,
                                                    240, 63, 83, 87, 203, 207, 227, 231};

// Colour numbers pack blue 1, green 2, red 4; SGR colours pack red 1, green 2, blue 4. The
// mapping of the low three bits is its own inverse.
inline constexpr std::array<int, 8> kSgrColourOf = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace bbs
