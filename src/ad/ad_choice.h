// The ad `--ad PATH` plays: the ad file PATH, or, when PATH is a folder, one of its `*.toml`
// chosen at random for each run, an ad that fails to load skipped for another.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ad/advertisement.h"

namespace bbs {

struct AdChoice {
  std::optional<Advertisement> ad;
  std::string error;  // when no ad loads: the error of the last one tried
};

// Chooses and reads the ad. Each ad of a folder that fails to load is passed to `skipped` (its
// error line) before the next is tried; `pick(n)` chooses among n ads left (0 to n - 1), at
// random unless a test says otherwise.
AdChoice choose_ad(const std::string& path, const std::function<void(const std::string&)>& skipped,
                   const std::function<std::size_t(std::size_t)>& pick = {});

}  // namespace bbs
