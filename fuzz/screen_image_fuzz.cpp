// libFuzzer entry point: every input goes through the checks of screen_image_check.h.
#include <cstddef>
#include <cstdint>

#include "failure_report.h"
#include "screen_image_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  bbs::fuzz::abort_on_failure(bbs::fuzz::screen_image_failure({data, size}));
  return 0;
}
