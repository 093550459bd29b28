// The libFuzzer entry points' one way to act on a check: a failure is printed and ends the run
// with an abort, which libFuzzer keeps as a crash with the input that caused it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace bbs::fuzz {

inline void abort_on_failure(const std::string& failure) {
  if (failure.empty()) return;
  std::fprintf(stderr, "check failed: %s\n", failure.c_str());
  std::abort();
}

}  // namespace bbs::fuzz
