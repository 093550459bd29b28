// Plain lines for a terminal that takes no escape sequence at all ("dumb"): the page's rows as
// lines of text, the way a teletype prints them, for a show played as lines.
#pragma once

#include <array>
#include <string>

#include "page/screen_request.h"
#include "page/video_buffer.h"

namespace bbs {

// What has been printed: each row's text as last sent, and the row the line being printed
// (the output's last line, still open) belongs to.
struct PlainLinesShown {
  std::array<std::string, kRows> rows{};
  int open_row = 0;  // 0: no line printed yet
};

// Appends what brings the printout up to date with `request`, a line at a time from the top: a
// line is a row, going on into the next rows while each is full (a typed answer that wraps). A
// line that has grown at the end of the open line gets what it gained, one that has shrunk there
// loses its last characters (BS, space, BS each), any other line that changed to some text is
// printed on a line of its own (CR LF before it); a line changed to blanks prints nothing. Rows
// go as printable ASCII (anything else as a space, the trailing blanks left out): no escape
// byte, no control byte but CR, LF and BS.
void render_plain_lines(PlainLinesShown& shown, const ScreenRequest& request, std::string& out);

}  // namespace bbs
