#pragma once
// For the Windows implementations only: UTF-8 text to the system's UTF-16 and back, paths in the
// form that reaches past 260 characters, and the system's error numbers as error codes.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

std::wstring wide(std::string_view utf8);
std::string utf8(std::wstring_view wide);

/// The path for the system's wide calls: an absolute path of 260 characters or more in the
/// extended form ("\\?\C:\..." or "\\?\UNC\server\..."), which no length limit applies to.
std::wstring wide_path(const std::filesystem::path& p);

/// A Windows error number as an error code, the common ones as their portable conditions
/// (a name taken, missing, refused, busy, a full disk) so that callers compare them alike.
std::error_code error_from(std::uint32_t error);

}  // namespace platform
