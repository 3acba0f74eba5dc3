#include "platform/environment.h"

#include <windows.h>

#include <cstdlib>
#include <system_error>

#include "platform/windows_text.h"

namespace platform {

std::optional<std::string> environment_variable(const std::string& name) {
  const wchar_t* value = _wgetenv(wide(name).c_str());
  if (!value) return std::nullopt;
  return utf8(value);
}

std::filesystem::path own_program_file() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) throw std::system_error(error_from(GetLastError()), "GetModuleFileNameW");
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(buffer.size() * 2);  // cut short: a path past MAX_PATH
  }
  // The folder may be reached through a junction or a mapped drive: the real path, as on Linux.
  std::error_code ec;
  std::filesystem::path real = std::filesystem::canonical(buffer, ec);
  return ec ? std::filesystem::path(buffer) : real;
}

std::string program_file_name(std::string_view stem) { return std::string(stem) + ".exe"; }

std::string machine_id() {
  wchar_t value[128] = {};
  DWORD size = sizeof value;
  // The 64-bit view: a 32-bit program would otherwise read a redirected key without the value.
  if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid",
                   RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, value, &size) != ERROR_SUCCESS)
    return "";
  return utf8(value);
}

}  // namespace platform
