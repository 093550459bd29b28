// Lines of the program's own on standard error, for the person who started it: a refused
// option, what went wrong with the picture.
#pragma once

#include <string>
#include <string_view>

namespace bbs {

// `text` as it may be written to a terminal: printable ASCII and well-formed UTF-8 as they are,
// every other byte (a control, a C1 control in UTF-8, a stray or cut-short UTF-8 byte) as \xHH,
// so that nothing taken from outside (an argument, a directory's name) can act on the terminal.
std::string printable_text(std::string_view text);

// Writes "bbs-ad: ", `text` made printable and a newline to `fd`. False if the write failed.
bool write_error_line(int fd, std::string_view text);

// Whether `fd` is a terminal or a regular file: read by a person or kept as a log, rather than
// a pipe or a socket that may carry something else.
bool is_terminal_or_file(int fd);

}  // namespace bbs
