#include "platform/files.h"

#include <windows.h>
// After windows.h.
#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <thread>
#include <vector>

#include "platform/windows_text.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// The byte a lock covers: far past any data the program or SQLite writes (SQLite's own locks sit
// at one gigabyte), so that a held file stays readable and writable through other handles.
constexpr DWORD LOCK_OFFSET_HIGH = 0x40000000;
// How long a rename waits for another program (an antivirus scanning a new file, a backup tool)
// to let go of a file.
constexpr auto BUSY_RETRY = std::chrono::seconds(5);
constexpr auto BUSY_PAUSE = std::chrono::milliseconds(50);
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

[[noreturn]] void fail(const char* what, const fs::path& path, DWORD error = GetLastError()) {
  throw fs::filesystem_error(what, path, error_from(error));
}

HANDLE raw(const Handle& h) { return reinterpret_cast<HANDLE>(h.native()); }

Handle wrap(HANDLE h) { return Handle(reinterpret_cast<std::intptr_t>(h)); }

struct LocalFreer {
  void operator()(void* p) const { LocalFree(p); }
};

/// The access list of what the program creates: full control for the account running it and for
/// SYSTEM, nothing inherited from the folder above, passed on to what is created inside.
class PrivateAccess {
 public:
  PrivateAccess() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    const bool got = size > 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size);
    CloseHandle(token);
    if (!got) return;
    wchar_t* sid = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid)) return;
    std::unique_ptr<wchar_t, LocalFreer> sid_text(sid);
    const std::wstring sddl = L"D:P(A;OICI;FA;;;" + std::wstring(sid) + L")(A;OICI;FA;;;SY)";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
      return;
    descriptor_.reset(descriptor);
    BOOL present = FALSE, defaulted = FALSE;
    if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl_, &defaulted) || !present) dacl_ = nullptr;
    user_.assign(user.begin(), user.end());
  }
  /// For CreateFileW and CreateDirectoryW; null when the list could not be built (the system's
  /// default then applies).
  SECURITY_ATTRIBUTES* attributes() {
    if (!descriptor_) return nullptr;
    attributes_ = {sizeof attributes_, descriptor_.get(), FALSE};
    return &attributes_;
  }
  PACL dacl() const { return dacl_; }
  PSID user() const {
    return user_.empty() ? nullptr : reinterpret_cast<const TOKEN_USER*>(user_.data())->User.Sid;
  }

 private:
  std::unique_ptr<void, LocalFreer> descriptor_;
  PACL dacl_ = nullptr;
  std::vector<unsigned char> user_;
  SECURITY_ATTRIBUTES attributes_{};
};

/// The one list of the process (the account does not change while it runs); its attributes are
/// copied per call, so threads never share the structure being filled.
const PrivateAccess& private_access() {
  static const PrivateAccess access;
  return access;
}

SECURITY_ATTRIBUTES private_attributes() {
  PrivateAccess& access = const_cast<PrivateAccess&>(private_access());
  SECURITY_ATTRIBUTES* a = access.attributes();
  return a ? *a : SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
}

DWORD attributes_of(const fs::path& p) { return GetFileAttributesW(wide_path(p).c_str()); }

bool is_reparse(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool missing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
         error == ERROR_FILENAME_EXCED_RANGE || error == ERROR_DIRECTORY;
}

bool busy(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
}

/// The name of the session's objects that hold `folder` (Windows takes no locks on folders): the
/// folder's final path as the system resolves it (so that every way of naming it meets), upper-
/// cased, hashed. Empty when the folder cannot be opened.
std::wstring hold_name(const fs::path& folder, const wchar_t* kind) {
  HANDLE h = CreateFileW(wide_path(folder).c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  std::wstring full(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(h, full.data(), static_cast<DWORD>(full.size()), FILE_NAME_NORMALIZED);
  if (n >= full.size()) {
    full.resize(n + 1);
    n = GetFinalPathNameByHandleW(h, full.data(), static_cast<DWORD>(full.size()), FILE_NAME_NORMALIZED);
  }
  CloseHandle(h);
  if (n == 0 || n >= full.size()) return {};
  full.resize(n);
  CharUpperBuffW(full.data(), n);
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (wchar_t c : full) {
    hash ^= static_cast<std::uint16_t>(c);
    hash *= 1099511628211ull;
  }
  wchar_t digits[17];
  for (int i = 15; i >= 0; --i, hash >>= 4) digits[i] = L"0123456789abcdef"[hash & 0xF];
  digits[16] = L'\0';
  return std::wstring(L"Local\\kavu-") + kind + L"-" + digits;
}

/// Holds `folder` through a new named object: empty when another process holds it already
/// (`busy` set) or the folder cannot be named.
Handle hold_folder(const fs::path& folder, bool& busy) {
  busy = false;
  const std::wstring name = hold_name(folder, L"pasta");
  if (name.empty()) return {};
  HANDLE h = CreateMutexW(nullptr, FALSE, name.c_str());
  if (!h) return {};
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(h);
    busy = true;
    return {};
  }
  return wrap(h);
}

bool lock_byte(HANDLE h, bool wait, DWORD& error) {
  OVERLAPPED at{};
  at.OffsetHigh = LOCK_OFFSET_HIGH;
  DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  if (LockFileEx(h, flags, 0, 1, 0, &at)) return true;
  error = GetLastError();
  return false;
}

bool identity(HANDLE h, BY_HANDLE_FILE_INFORMATION& info) { return GetFileInformationByHandle(h, &info) != 0; }

/// Whether the entry open as `h` is still the one under `path`.
bool same_file(HANDLE h, const fs::path& path) {
  BY_HANDLE_FILE_INFORMATION held{}, named{};
  HANDLE other = CreateFileW(wide_path(path).c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (other == INVALID_HANDLE_VALUE) return false;
  const bool same = identity(h, held) && identity(other, named) &&
                    held.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
                    held.nFileIndexHigh == named.nFileIndexHigh && held.nFileIndexLow == named.nFileIndexLow;
  CloseHandle(other);
  return same;
}

/// Calls `attempt` until it succeeds, fails for another reason than a file held by someone else,
/// or BUSY_RETRY passes; the last error when it never succeeded.
template <class Attempt>
DWORD retry_while_busy(Attempt attempt) {
  const auto until = std::chrono::steady_clock::now() + BUSY_RETRY;
  for (;;) {
    if (attempt()) return ERROR_SUCCESS;
    const DWORD error = GetLastError();
    if (!busy(error) || std::chrono::steady_clock::now() >= until) return error;
    std::this_thread::sleep_for(BUSY_PAUSE);
  }
}

/// Has what was written to `p` on the disk (a copy made by the library or by SQLite included).
void flush_file(const fs::path& p) {
  HANDLE h = CreateFileW(wide_path(p).c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;  // the rename reports what is wrong with it
  const bool flushed = FlushFileBuffers(h) != 0;
  const DWORD error = GetLastError();
  CloseHandle(h);
  if (!flushed) fail("cannot flush file", p, error);
}

}  // namespace

std::error_code create_private_folder(const fs::path& folder) {
  SECURITY_ATTRIBUTES sa = private_attributes();
  if (!CreateDirectoryW(wide_path(folder).c_str(), &sa)) return error_from(GetLastError());
  return {};
}

std::error_code create_private_file(const fs::path& file) {
  SECURITY_ATTRIBUTES sa = private_attributes();
  HANDLE h = CreateFileW(wide_path(file).c_str(), GENERIC_WRITE, SHARE_ALL, &sa, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return error_from(GetLastError());
  CloseHandle(h);
  return {};
}

void make_private(const fs::path& p) {
  PACL dacl = private_access().dacl();
  if (!dacl) fail("cannot make file private", p, ERROR_INVALID_ACL);
  std::wstring name = wide_path(p);
  DWORD rc = SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                   DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                   dacl, nullptr);
  // A file system without access lists (FAT, exFAT: a pen drive) has nothing to set.
  if (rc != ERROR_SUCCESS && rc != ERROR_NOT_SUPPORTED && rc != ERROR_INVALID_FUNCTION)
    fail("cannot make file private", p, rc);
}

bool is_private(const fs::path& p) {
  if (is_reparse(attributes_of(p))) return false;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(wide_path(p).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                            nullptr, &descriptor) != ERROR_SUCCESS)
    return false;
  std::unique_ptr<void, LocalFreer> kept(descriptor);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (!dacl || !GetSecurityDescriptorControl(descriptor, &control, &revision) || !(control & SE_DACL_PROTECTED))
    return false;
  PSID user = private_access().user();
  unsigned char system_sid[SECURITY_MAX_SID_SIZE];
  DWORD system_size = sizeof system_sid;
  if (!user || !CreateWellKnownSid(WinLocalSystemSid, nullptr, system_sid, &system_size)) return false;
  bool user_seen = false, system_seen = false;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(dacl, i, &entry)) return false;
    auto* header = static_cast<ACE_HEADER*>(entry);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) return false;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    PSID sid = &allowed->SidStart;
    if (EqualSid(sid, user))
      user_seen = true;
    else if (EqualSid(sid, system_sid))
      system_seen = true;
    else
      return false;  // anyone else let in
  }
  return user_seen && system_seen;
}

bool is_link(const fs::path& p) { return is_reparse(attributes_of(p)); }

Handle create_held_file(const fs::path& file, std::error_code& ec) {
  SECURITY_ATTRIBUTES sa = private_attributes();
  Handle h = wrap(CreateFileW(wide_path(file).c_str(), GENERIC_READ | GENERIC_WRITE, SHARE_ALL, &sa, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h) {
    ec = error_from(GetLastError());
    return {};
  }
  DWORD error = 0;
  if (!lock_byte(raw(h), true, error)) {
    // Nothing to hold on this file system: the clean-up cannot lock it either and leaves it.
  }
  if (!same_file(raw(h), file)) {
    ec = std::make_error_code(std::errc::no_such_file_or_directory);
    return {};
  }
  ec.clear();
  return h;
}

Handle create_held_folder(const fs::path& folder, std::error_code& ec) {
  SECURITY_ATTRIBUTES sa = private_attributes();
  if (!CreateDirectoryW(wide_path(folder).c_str(), &sa)) {
    ec = error_from(GetLastError());
    return {};
  }
  bool busy = false;
  Handle h = hold_folder(folder, busy);
  if (!h || is_reparse(attributes_of(folder))) {
    ec = std::make_error_code(std::errc::no_such_file_or_directory);
    return {};
  }
  ec.clear();
  return h;
}

Handle open_held(const fs::path& p, Lock& lock) {
  lock = Lock::none;
  const DWORD attributes = attributes_of(p);
  if (attributes == INVALID_FILE_ATTRIBUTES || is_reparse(attributes)) return {};
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    bool held_elsewhere = false;
    Handle h = hold_folder(p, held_elsewhere);
    if (held_elsewhere) lock = Lock::busy;
    if (h) lock = is_reparse(attributes_of(p)) ? Lock::moved : Lock::taken;
    return h;
  }
  Handle h = wrap(CreateFileW(wide_path(p).c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h) {
    if (busy(GetLastError())) lock = Lock::busy;
    return {};
  }
  DWORD error = 0;
  if (lock_byte(raw(h), false, error))
    lock = same_file(raw(h), p) ? Lock::taken : Lock::moved;
  else if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING)
    lock = Lock::busy;
  return h;
}

FolderLock::~FolderLock() {
  if (held_) ReleaseMutex(raw(held_));
}

FolderLock lock_folder(const fs::path& folder, std::chrono::milliseconds wait) {
  const DWORD attributes = attributes_of(folder);
  if (attributes == INVALID_FILE_ATTRIBUTES) fail("cannot open folder", folder);
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) fail("cannot open folder", folder, ERROR_DIRECTORY);
  const std::wstring name = hold_name(folder, L"trava");
  if (name.empty()) fail("cannot open folder", folder);
  Handle mutex = wrap(CreateMutexW(nullptr, FALSE, name.c_str()));
  if (!raw(mutex)) {
    mutex = Handle();
    fail("cannot lock folder", folder);
  }
  // A holder that crashed leaves the mutex abandoned, which counts as taken here.
  const DWORD got = WaitForSingleObject(raw(mutex), static_cast<DWORD>(std::max<long long>(0, wait.count())));
  if (got != WAIT_OBJECT_0 && got != WAIT_ABANDONED) fail("cannot lock folder", folder, ERROR_LOCK_VIOLATION);
  return FolderLock(std::move(mutex));
}

void write_durably(const fs::path& p, std::string_view bytes) {
  Handle h = wrap(CreateFileW(wide_path(p).c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h) fail("cannot open file", p);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!identity(raw(h), info)) fail("cannot examine file", p);
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) fail("cannot open file", p, ERROR_CANT_ACCESS_FILE);
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(raw(h), bytes.data(), chunk, &written, nullptr) || written == 0) fail("cannot write file", p);
    bytes.remove_prefix(written);
  }
  if (!FlushFileBuffers(raw(h))) fail("cannot flush file", p);
  if (!h.reset()) fail("cannot close file", p);
}

void replace_file(const fs::path& from, const fs::path& to) {
  flush_file(from);
  const std::wstring source = wide_path(from), target = wide_path(to);
  const DWORD error = retry_while_busy([&] {
    return MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  });
  if (error != ERROR_SUCCESS)
    throw fs::filesystem_error("cannot rename file", from, to, error_from(error));
}

void copy_file(const fs::path& from, const fs::path& to) {
  const std::wstring source = wide_path(from), target = wide_path(to);
  const DWORD error = retry_while_busy([&] { return CopyFileW(source.c_str(), target.c_str(), FALSE) != 0; });
  if (error != ERROR_SUCCESS) throw fs::filesystem_error("cannot copy file", from, to, error_from(error));
}

bool rename_if_absent(const fs::path& from, const fs::path& to) {
  if (attributes_of(to) != INVALID_FILE_ATTRIBUTES || !missing(GetLastError())) return false;
  // Without REPLACE_EXISTING: a name taken in between is left as it is.
  return MoveFileExW(wide_path(from).c_str(), wide_path(to).c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

bool remove_file(const fs::path& p) { return DeleteFileW(wide_path(p).c_str()) != 0; }

std::optional<std::string> read_regular_file(const fs::path& p) {
  // A folder opens only with backup semantics; opened, it is refused below like any non-file.
  Handle h = wrap(CreateFileW(wide_path(p).c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h) {
    const DWORD error = GetLastError();
    if (missing(error)) return std::nullopt;
    fail("cannot open file", p, error);
  }
  // A pipe, a console or a device answers to a name too: only a file on a disk is read.
  if (GetFileType(raw(h)) != FILE_TYPE_DISK) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!identity(raw(h), info)) fail("cannot examine file", p);
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) return std::nullopt;

  std::string content;
  content.reserve((static_cast<std::size_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  std::vector<char> buffer(65536);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(raw(h), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) fail("cannot read file", p);
    if (got == 0) break;
    content.append(buffer.data(), got);
  }
  return content;
}

std::optional<FileStamp> file_stamp(const fs::path& p) {
  Handle h = wrap(CreateFileW(wide_path(p).c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING, 0,
                              nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!h || !identity(raw(h), info)) return std::nullopt;
  const auto join = [](DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; };
  // FILETIME counts 100-nanosecond steps.
  const std::uint64_t written = join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime);
  return FileStamp{info.dwVolumeSerialNumber, join(info.nFileIndexHigh, info.nFileIndexLow),
                   static_cast<std::int64_t>(join(info.nFileSizeHigh, info.nFileSizeLow)),
                   static_cast<std::int64_t>(written * 100)};
}

bool is_executable(const fs::path& p) {
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return false;
  std::wstring extension = p.extension().wstring();
  for (wchar_t& c : extension) c = static_cast<wchar_t>(towlower(c));
  return extension == L".exe";
}

}  // namespace platform
