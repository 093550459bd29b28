// Standard input, output and error as the program finds them at start.
#pragma once

namespace bbs {

// Which of standard input and output the program was started with closed. A closed standard
// error needs nothing more: opened on /dev/null, it is neither a terminal nor a file, so no note
// is written to it.
struct ClosedStandardStreams {
  bool input = false;
  bool output = false;
};

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null, so that no descriptor the
// program opens later (the signal pipe, the picture) takes its place and is read as the
// keyboard or written as the screen. A closed input then reads as empty redirected input; the
// caller treats a closed output as a terminal that is gone. Called before anything else.
ClosedStandardStreams open_closed_standard_streams();

}  // namespace bbs
