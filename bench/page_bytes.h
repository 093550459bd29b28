// The bytes of the show's pages in every family, against the lower bound of each by the
// benchmark's own model (lower_bound.h): the first page, the credits page and the whole show, as
// the program's renderer makes them for a caller of each terminal type.
#pragma once

#include <string>
#include <vector>

#include "render/terminal_profile.h"
#include "show_script.h"

namespace bbs::bench {

struct PageBytes {
  std::string family;  // as the table names it
  long long first_page = 0;
  long long first_page_bound = 0;
  long long credits = 0;
  long long credits_bound = 0;
  long long show = 0;  // every update, the take-over before them and the give-back after
  long long show_bound = 0;
  long long largest_scroll_frame = 0;
};

// xterm in 16, 256 and true colours, ansi-bbs, syncterm, vt100 and linux.
std::vector<PageBytes> page_bytes_by_family(const ShowScript& script);

}  // namespace bbs::bench
