// Text from outside (an argument, a directory's name, what a caller named its terminal) made safe
// to write where a person's terminal may show it: every byte that could act on the terminal is
// written as \xhh.
#pragma once

#include <string>
#include <string_view>

namespace bbs {

// Which bytes stand as they are, beside printable ASCII (the blank among it) other than
// backslash.
struct KeptAsIs {
  bool utf8 = true;       // well-formed UTF-8 but the C1 controls, which some terminals act on
  bool backslash = true;  // '\': kept, an escape cannot be told from the same text typed
};

// For a line of the program's own on a terminal: printable ASCII and UTF-8 as they are.
inline constexpr KeptAsIs kOnATerminal{};
// For a line of the system log: every byte printable ASCII, a backslash always an escape, so no
// text can end the line, act on the reader's terminal or pass for an escape.
inline constexpr KeptAsIs kInTheLog{.utf8 = false, .backslash = false};

// `text` with every byte that `kept` does not keep (a control, a C1 control in UTF-8, a stray
// or cut-short UTF-8 byte, any byte past ASCII where UTF-8 is not kept) as \xhh.
std::string printable_text(std::string_view text, KeptAsIs kept = kOnATerminal);

// The printable form of the start of a text, whole characters only, and whether more was left
// out.
struct PrintableCut {
  std::string text;
  bool cut = false;
};

// The printable form of `text` up to `longest` characters as shown, an escape counting its four.
PrintableCut printable_text_cut(std::string_view text, std::size_t longest,
                                KeptAsIs kept = kOnATerminal);

}  // namespace bbs
