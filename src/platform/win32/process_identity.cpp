#include "platform/process_identity.h"

#include <windows.h>

#include <vector>

#include "platform/error.h"
#include "platform/win32/handle.h"
#include "platform/win32/wide.h"

namespace kx::platform {
namespace {

// The user a token or process belongs to, as a SID copied out of the token.
std::vector<unsigned char> token_user(HANDLE process) {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(process, TOKEN_QUERY, &raw)) return {};
  Handle token(raw);
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size == 0) return {};
  std::vector<unsigned char> buffer(size);
  if (!::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return {};
  return buffer;
}

bool same_user(HANDLE process) {
  static const std::vector<unsigned char> ours = token_user(::GetCurrentProcess());
  const auto theirs = token_user(process);
  if (ours.empty() || theirs.empty()) return false;
  return ::EqualSid(reinterpret_cast<const TOKEN_USER*>(ours.data())->User.Sid,
                    reinterpret_cast<const TOKEN_USER*>(theirs.data())->User.Sid) != 0;
}

std::optional<ProcessIdentity> identity_of(HANDLE process) {
  DWORD code = 0;
  if (!::GetExitCodeProcess(process, &code) || code != STILL_ACTIVE) return std::nullopt;
  if (!same_user(process)) return std::nullopt;
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) return std::nullopt;
  std::wstring image(32768, L'\0');
  DWORD length = static_cast<DWORD>(image.size());
  if (!::QueryFullProcessImageNameW(process, 0, image.data(), &length)) return std::nullopt;
  image.resize(length);
  return ProcessIdentity{
      .start_time = (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime,
      .program = narrow(image)};
}

}  // namespace

std::optional<ProcessIdentity> process_identity(std::uint32_t pid) {
  if (pid == 0) return std::nullopt;
  Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return std::nullopt;
  return identity_of(process.get());
}

std::expected<bool, std::string> signal_process(std::uint32_t pid, const ProcessIdentity& expected, bool) {
  if (pid == 0) return false;
  // The handle holds on to this very process: its id cannot pass to another
  // while it is open, so what is checked is what is ended.
  Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, pid));
  if (!process) {
    if (::GetLastError() == ERROR_INVALID_PARAMETER) return false;  // no such process
    return std::unexpected(last_system_error_text());
  }
  if (identity_of(process.get()) != expected) return false;
  if (!::TerminateProcess(process.get(), 1)) return std::unexpected(last_system_error_text());
  return true;
}

}  // namespace kx::platform
