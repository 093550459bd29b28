/*
 * Hands each caller the same read-only, default-built Advertisement, made on first use.
 */
#include "ad/advertisement.h"

namespace bbs {

const Advertisement& built_in_ad() {
  static const Advertisement ad;
  return ad;
}

}  // namespace bbs
