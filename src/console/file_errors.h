// How the system's own file errors map onto the error numbers of the file operations.
#pragma once

namespace bbs {

// The error number for `errno_value`, a failure of opening or reading a file; `otherwise` for an
// errno the table does not list (File not found on opening, Bad file mode on reading).
int file_error_number(int errno_value, int otherwise);

}  // namespace bbs
