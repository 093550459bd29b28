// libFuzzer entry point: every input goes through the checks of xbin_art_check.h.
#include <cstddef>
#include <cstdint>

#include "failure_report.h"
#include "xbin_art_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  bbs::fuzz::abort_on_failure(bbs::fuzz::xbin_art_failure({data, size}));
  return 0;
}
