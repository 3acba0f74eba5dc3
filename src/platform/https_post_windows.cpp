/*
 * Sends one POST through synchronous WinHTTP calls while a second thread keeps the deadline.
 * http_post splits the address, opens session, connection and request in that order, sends the
 * body, then reads the status and drains the reply. WatchedRequest shares the request handle with
 * its thread, which closes it when time runs out so that a blocked call returns with an error.
 * Failures become PostFailure, through fail before the request exists and mostly through fail_call
 * after it.
 */
#include "platform/https_post.h"

#include <windows.h>
// After windows.h.
#include <winhttp.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/windows_text.h"

namespace platform {

namespace {

/// The system's text for a WinHTTP error, with its number.
std::string error_text(DWORD error) {
  wchar_t* text = nullptr;
  // WinHTTP's own codes have their text in winhttp.dll, the others in the system's table: 12007 is
  // looked up in the module, 5 in the system.
  const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                      (error >= WINHTTP_ERROR_BASE && error <= WINHTTP_ERROR_LAST ? FORMAT_MESSAGE_FROM_HMODULE
                                                                                 : FORMAT_MESSAGE_FROM_SYSTEM);
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in `text`, hence the
  // cast of a pointer to a pointer and the LocalFree below.
  const DWORD n = FormatMessageW(flags, GetModuleHandleW(L"winhttp.dll"), error, 0, reinterpret_cast<LPWSTR>(&text), 0,
                                 nullptr);
  std::string out = "WinHTTP error " + std::to_string(error);
  if (n > 0 && text) {
    std::wstring message(text, n);
    // System messages end in a line break, which would split the exception's text.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
      message.pop_back();
    out += ": " + utf8(message);
  }
  if (text) LocalFree(text);
  return out;
}

// The default argument is evaluated where fail is called, so a bare fail() picks up the error of
// the call that just failed there.
[[noreturn]] void fail(DWORD error = GetLastError()) {
  if (error == ERROR_WINHTTP_OPERATION_CANCELLED || error == ERROR_WINHTTP_TIMEOUT)
    throw PostFailure("the report's deadline passed");
  throw PostFailure(error_text(error));
}

struct Internet {
  HINTERNET h = nullptr;
  explicit Internet(HINTERNET handle) : h(handle) {
    // A constructor that throws runs no destructor, so a null handle is never closed.
    if (!h) fail();
  }
  Internet(const Internet&) = delete;
  Internet& operator=(const Internet&) = delete;
  ~Internet() { WinHttpCloseHandle(h); }
};

/// The request handle, closed at the deadline when the exchange has not ended by then: that ends
/// whatever call waits on it (WinHTTP's own time-outs bound each step, not the whole exchange).
/// Otherwise closed with the object.
class WatchedRequest {
 public:
  WatchedRequest(HINTERNET request, std::chrono::milliseconds limit) : request_(request) {
    if (!request_) fail();
    thread_ = std::thread([this, limit] {
      std::unique_lock lock(mutex_);
      // The predicate covers a finish that comes before the wait starts as well as spurious
      // wake-ups; the result is false only when the limit passed with finished_ still unset.
      if (!done_.wait_for(lock, limit, [this] { return finished_; })) {
        // The flag is set and the handle closed under one lock, so a call broken by the close
        // finds expired_ true once fail_call gets the mutex.
        expired_ = true;
        WinHttpCloseHandle(request_);
      }
    });
  }
  ~WatchedRequest() {
    {
      // The lock must end before the join: the watcher needs the mutex to return from its wait,
      // and joining with it held would hang.
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    done_.notify_all();
    thread_.join();
    // After the join no other thread touches expired_, so it is read without the lock; the handle
    // is closed either here or by the watcher, not by both.
    if (!expired_) WinHttpCloseHandle(request_);
  }
  WatchedRequest(const WatchedRequest&) = delete;
  WatchedRequest& operator=(const WatchedRequest&) = delete;

  HINTERNET get() const { return request_; }
  /// Throws for the call that just failed: the deadline when it had passed, else the error.
  [[noreturn]] void fail_call() {
    // Read before the lock is taken, since later calls may overwrite the thread's last error.
    const DWORD error = GetLastError();
    bool expired = false;
    {
      std::lock_guard lock(mutex_);
      expired = expired_;
    }
    if (expired) throw PostFailure("the report's deadline passed");
    fail(error);
  }

 private:
  HINTERNET request_;
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  bool expired_ = false;
  std::thread thread_;
};

}  // namespace

int http_post(const std::string& url, const std::string& body, const std::vector<std::string>& headers,
              std::chrono::milliseconds deadline) {
  const std::wstring address = wide(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // A length of -1 with a null pointer asks for a pointer into `address` instead of a copy.
  // `address` must therefore outlive `parts`, and the pieces are not zero-terminated, so they are
  // read by length.
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(address.c_str(), 0, 0, &parts)) throw PostFailure("unusable address: " + url);
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
    throw PostFailure("only http and https are allowed: " + url);
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  // The query is split off from the path and must be put back: "/a?b=1" arrives as "/a" and
  // "?b=1".
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  Internet session(WinHttpOpen(L"KAVU", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0));
  // WinHTTP reads a time-out of 0 as no limit, so a deadline of zero or less becomes 1 ms.
  const int step = static_cast<int>(std::max<long long>(1, deadline.count()));
  if (!WinHttpSetTimeouts(session.h, step, step, step, step)) fail();
  Internet connection(WinHttpConnect(session.h, host.c_str(), parts.nPort, 0));
  // Declared last, so destroyed first: the request closes before its connection and session, also
  // when a later step throws.
  WatchedRequest request(WinHttpOpenRequest(connection.h, L"POST", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                            WINHTTP_DEFAULT_ACCEPT_TYPES,
                                            parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0),
                         deadline);
  // A redirected POST would come back as a GET whose 200 says nothing about the records.
  DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  if (!WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never)) request.fail_call();
  std::wstring extra;
  for (const std::string& h : headers) extra += wide(h) + L"\r\n";
  if (!extra.empty() && !WinHttpAddRequestHeaders(request.get(), extra.c_str(), static_cast<DWORD>(extra.size()),
                                                  WINHTTP_ADDREQ_FLAG_ADD))
    request.fail_call();
  // WinHTTP takes lengths as DWORD; unchecked, a body of 4294967296 bytes would be cast to 0.
  if (body.size() > MAXDWORD) throw PostFailure("report too large");
  const DWORD size = static_cast<DWORD>(body.size());
  if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, const_cast<char*>(body.data()), size, size,
                          0) ||
      !WinHttpReceiveResponse(request.get(), nullptr))
    request.fail_call();
  DWORD status = 0, status_size = sizeof status;
  // FLAG_NUMBER delivers the status as a DWORD rather than as text.
  if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size, WINHTTP_NO_HEADER_INDEX))
    request.fail_call();
  char discard[8192];
  for (;;) {
    DWORD got = 0;
    // Zero bytes mark the reply's end. A failure or the deadline during the drain still throws,
    // although the status is already known.
    if (!WinHttpReadData(request.get(), discard, sizeof discard, &got)) request.fail_call();
    if (got == 0) break;
  }
  return static_cast<int>(status);
}

}  // namespace platform
