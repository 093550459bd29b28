// The note that follows the error report when the picture cannot be loaded: which file, looked
// for where, what was wrong with it, and how to start the show where it can find it.
#pragma once

#include <string>
#include <string_view>

#include "console/screen_image.h"

namespace bbs {

// The note for the failed read `read` of the image `name` looked for in `directory`, for
// example "no plax.bin in /srv/bbs (run it from the folder that holds plax.bin, such as art/)".
// Empty when nothing failed.
std::string image_failure_note(const ImageRead& read, std::string_view name,
                               std::string_view directory);

// The working directory's full name, or "the working directory" when the system cannot say
// (it has been removed, or its name is too long).
std::string working_directory_name();

}  // namespace bbs
