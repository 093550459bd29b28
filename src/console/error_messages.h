// The numbered error messages of the console and its files.
#pragma once

#include <string_view>

namespace bbs {

// The message of an error number; "Unprintable error" for a number without one.
std::string_view error_message(int error_number);

}  // namespace bbs
