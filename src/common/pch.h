#pragma once
// The heavy headers most files need: precompiled for every target, or with ccache included in
// every file.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <SQLiteCpp/SQLiteCpp.h>
