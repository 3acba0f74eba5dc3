#pragma once
// How a test reads the refusal an operation raised.
#include <string>

#include "common/errors.h"

namespace testsupport {

/// Runs `fn` and returns the message it was refused with ("CONFLICT: " before a conflict's),
/// or "" when it passed.
template <class Fn>
std::string message_of(Fn&& fn) {
  try {
    fn();
  } catch (const Conflict& e) {
    return std::string("CONFLICT: ") + e.what();
  } catch (const ValidationError& e) {
    return e.what();
  }
  return "";
}

}  // namespace testsupport
