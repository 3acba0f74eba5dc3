#include "platform/browser.h"

#include <windows.h>
// Needs windows.h first.
#include <objbase.h>
#include <shellapi.h>

#include "platform/windows_text.h"

namespace platform {

bool open_browser(const std::string& url) {
  // The shell may hand the address to a handler through COM, which it asks to be started on the
  // calling thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const std::wstring address = wide(url);
  auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (SUCCEEDED(com)) CoUninitialize();
  return result > 32;
}

}  // namespace platform
