// XBin art: the `XBIN` header, an optional palette and font, then the body as character and
// attribute pairs, raw or compressed by runs.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "art/art_page.h"

namespace bbs {

inline constexpr std::size_t kXbinHeaderBytes = 11;

// The file starts with the XBin identifier (`XBIN` and Ctrl-Z).
bool has_xbin_header(std::span<const std::uint8_t> file);

// Reads `art` (the file before any SAUCE record) into `page`: the palette as exact colours, the
// non-blink flag as bright backgrounds, a font noted (it is never sent). A header, palette, font or
// body that does not fit the file is an error naming the field and `file_name`.
std::string read_xbin(std::span<const std::uint8_t> art, std::string_view file_name, ArtPage& page);

}  // namespace bbs
