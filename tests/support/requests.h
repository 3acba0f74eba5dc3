#pragma once
// Building request bodies in tests: a base request with some keys replaced or added.
#include "common/json.h"

namespace testsupport {

/// `p` with every key of `extra` set to its value there (added at the end when new).
inline Json with_keys(Json p, const Json& extra) {
  for (auto it = extra.begin(); it != extra.end(); ++it) p[it.key()] = it.value();
  return p;
}

}  // namespace testsupport
