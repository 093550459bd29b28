// Keystrokes written out as key names ("Ctrl+Left", "Shift+F5", "Esc", "x"), so a test can
// state the keys it expects as one readable line.
#pragma once

#include <deque>
#include <string>

#include "keys/keystroke.h"

namespace bbs::testing {

std::string key_name(const Keystroke& key);

// The names of `keys`, separated by single blanks.
std::string key_names(const std::deque<Keystroke>& keys);

}  // namespace bbs::testing
