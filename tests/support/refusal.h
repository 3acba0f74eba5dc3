#pragma once
// The message of the ValidationError an operation raises.
#include <string>

#include "common/errors.h"

namespace testsupport {

/// Runs `fn`; the message of the ValidationError it raised, or "(accepted)" when it raised none.
template <class Fn>
std::string refusal(Fn&& fn) {
  try {
    fn();
  } catch (const ValidationError& e) {
    return e.what();
  }
  return "(accepted)";
}

}  // namespace testsupport
