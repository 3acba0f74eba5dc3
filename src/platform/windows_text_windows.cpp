/*
 * Converts text between UTF-8 and UTF-16 in two system calls, one to measure and one to fill,
 * rewrites long absolute paths into the form the wide calls accept at that length, and turns
 * system error numbers into error codes. The functions share no state and do not call each other.
 */
#include "platform/windows_text.h"

#include <windows.h>

namespace platform {

std::wstring wide(std::string_view text) {
  if (text.empty()) return {};
  // Given no output buffer, the call returns the number of units needed; the length is passed
  // explicitly, so no terminator is counted and the string gets exactly the text's size.
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring wide_path(const std::filesystem::path& p) {
  std::wstring text = p.wstring();
  for (wchar_t& c : text)
    if (c == L'/') c = L'\\';
  constexpr std::size_t SHORT_LIMIT = 260;
  if (text.size() < SHORT_LIMIT || text.starts_with(L"\\\\?\\") || !p.is_absolute()) return text;
  // The extended form takes no "." or ".." and no forward slashes: the path is made plain first.
  text = p.lexically_normal().wstring();
  for (wchar_t& c : text)
    if (c == L'/') c = L'\\';
  // A share path gives up its two leading backslashes to the longer prefix: \\srv\a becomes
  // \\?\UNC\srv\a, while C:\a becomes \\?\C:\a.
  if (text.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + text.substr(2);
  return L"\\\\?\\" + text;
}

std::error_code error_from(std::uint32_t error) {
  switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return std::make_error_code(std::errc::file_exists);
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return std::make_error_code(std::errc::no_such_file_or_directory);
    case ERROR_ACCESS_DENIED:
      return std::make_error_code(std::errc::permission_denied);
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return std::make_error_code(std::errc::device_or_resource_busy);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return std::make_error_code(std::errc::no_space_on_device);
    case ERROR_DIRECTORY:
      return std::make_error_code(std::errc::not_a_directory);
    case ERROR_FILENAME_EXCED_RANGE:
      return std::make_error_code(std::errc::filename_too_long);
    default:
      // Other numbers keep their value in the system category, so the original error can still be
      // reported.
      return std::error_code(static_cast<int>(error), std::system_category());
  }
}

}  // namespace platform
