#pragma once
// The eleven built-in rubrics.
#include <vector>

#include "common/json.h"

namespace server {

/// Records with the keys id, label, kind, hint, in catalogue order; never changed.
extern const std::vector<Json> RUBRICAS_PADRAO;

}  // namespace server
