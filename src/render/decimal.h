// A non-negative number written as its decimal digits into a fixed buffer, with no string built:
// the parameters of a cursor move and of an SGR change, on the path of every frame (and, at
// compile time, the colour parameters' table).
#pragma once

namespace bbs {

// Writes the digits of `n` (0 or more) at `to` and returns the position after the last one.
constexpr char* write_decimal(char* to, int n) {
  char reversed[12];
  int count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (count > 0) *to++ = reversed[--count];
  return to;
}

}  // namespace bbs
