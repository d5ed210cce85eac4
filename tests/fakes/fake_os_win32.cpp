#include <windows.h>
// Needs the types of windows.h first.
#include <shellapi.h>

#include <chrono>
#include <cwchar>
#include <string>
#include <thread>

#include "fakes/fake_os.h"

namespace kx::fake {
namespace {

std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int n =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring own_path_wide() {
  std::wstring buffer(32768, L'\0');
  const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  buffer.resize(n);
  return buffer;
}

// Starts this program again as a leftover of the given kind; it inherits our
// standard output and error, and nothing else. Detached from any console, as
// adb starts its server (Wine would otherwise give it a console host of its
// own, which outlives a leftover ended early).
long start_leftover(const std::wstring& kind) {
  HANDLE handles[2] = {::GetStdHandle(STD_OUTPUT_HANDLE), ::GetStdHandle(STD_ERROR_HANDLE)};
  for (HANDLE h : handles) ::SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::string storage(size, '\0');
  auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  ::InitializeProcThreadAttributeList(list, 1, 0, &size);
  ::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles, sizeof handles, nullptr, nullptr);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdOutput = handles[0];
  startup.StartupInfo.hStdError = handles[1];
  startup.lpAttributeList = list;
  const std::wstring self = own_path_wide();
  std::wstring line = L"\"" + self + L"\" --kx-fake-leftover " + kind;
  PROCESS_INFORMATION info{};
  const BOOL ok =
      ::CreateProcessW(self.c_str(), line.data(), nullptr, nullptr, TRUE,
                       DETACHED_PROCESS | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &startup.StartupInfo, &info);
  ::DeleteProcThreadAttributeList(list);
  if (!ok) return 0;
  ::CloseHandle(info.hThread);
  ::CloseHandle(info.hProcess);
  return static_cast<long>(info.dwProcessId);
}

}  // namespace

std::vector<std::string> arguments(int, char**) {
  int count = 0;
  wchar_t** wargv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(utf8(wargv[i]));
  ::LocalFree(wargv);
  return args;
}

std::string own_path(char**) {
  return utf8(own_path_wide());
}

std::vector<std::pair<std::string, std::string>> environment() {
  std::vector<std::pair<std::string, std::string>> variables;
  wchar_t* block = ::GetEnvironmentStringsW();
  if (block == nullptr) return variables;
  for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    const std::wstring text(entry);
    const auto equals = text.find(L'=', 1);  // "=C:=C:\\work" names a drive's folder
    variables.emplace_back(utf8(text.substr(0, equals)),
                           equals == std::wstring::npos ? "" : utf8(text.substr(equals + 1)));
  }
  ::FreeEnvironmentStringsW(block);
  return variables;
}

std::string working_folder() {
  std::wstring buffer(32768, L'\0');
  buffer.resize(::GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data()));
  return utf8(buffer);
}

long own_pid() {
  return static_cast<long>(::GetCurrentProcessId());
}

void write_all(int stream, const std::string& bytes) {
  const HANDLE h = ::GetStdHandle(stream == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD n = 0;
    if (!::WriteFile(h, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n, nullptr) || n == 0) return;
    done += n;
  }
}

void ignore_stop_request() {}

long leave_orphan(long ms) {
  return start_leftover(L"orphan " + std::to_wstring(ms));
}

long leave_chatty_child() {
  return start_leftover(L"chatty");
}

bool run_as_leftover(int, char**) {
  const auto args = arguments(0, nullptr);
  if (args.size() < 2 || args[0] != "--kx-fake-leftover") return false;
  if (args[1] == "orphan" && args.size() == 3) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stol(args[2])));
  } else if (args[1] == "chatty") {
    while (true) {
      write_all(1, "still here\n");
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  return true;
}

void wait_forever() {
  while (true) ::Sleep(INFINITE);
}

}  // namespace kx::fake
