// Lines of the program's own on standard error, for the person who started it: a refused
// option, what went wrong with the picture.
#pragma once

#include <string>
#include <string_view>

namespace bbs {

// The most characters of outside text an error line quotes.
inline constexpr std::size_t kLongestQuotedText = 40;

// Text from outside (an argument, a drop file's field) as an error line quotes it: printable, in
// single quotes, cut after kLongestQuotedText characters with the cut said and the whole
// text's length ("'0000000000'... (cut: 61440 bytes in all)"), so no line grows with its input.
std::string quoted_text(std::string_view text);

// Writes all of `text` to `fd`, however many writes it takes. False if one failed.
bool write_all(int fd, std::string_view text);

// Writes "bbs-ad: ", `text` made printable (host/printable_text.h) and a newline to `fd`.
// False if the write failed.
bool write_error_line(int fd, std::string_view text);

// Whether `fd` is a terminal or a regular file: read by a person or kept as a log, rather than
// a pipe or a socket that may carry something else.
bool is_terminal_or_file(int fd);

}  // namespace bbs
