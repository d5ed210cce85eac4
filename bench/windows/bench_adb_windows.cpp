// Windows figure for the adb runner, under Wine, against the simulated adb:
// one run_adb beside starting the same program directly with CreateProcessW,
// standard input from NUL and both outputs on pipes read to their end (the
// ratio is the runner's own overhead: folder resolution, the command line,
// overlapped reads, text decoding).
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../timing.h"
#include "core/adb/runner.h"
#include "core/app_state.h"
#include "core/events.h"
#include "platform/env.h"
#include "platform/paths.h"

#ifndef KX_FAKE_TOOL
#error "KX_FAKE_TOOL must name the built simulated tool"
#endif

namespace fs = std::filesystem;
using kx::bench::median;
using kx::bench::time_ms;

namespace {

void drain(HANDLE pipe) {
  char buffer[65536];
  DWORD got = 0;
  while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
  }
  ::CloseHandle(pipe);
}

// The baseline: the program started by hand, its outputs read to the end on
// two threads, then waited for.
void create_and_wait(const fs::path& program, const std::wstring& args) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE out_read, out_write, err_read, err_write;
  ::CreatePipe(&out_read, &out_write, &inheritable, 0);
  ::CreatePipe(&err_read, &err_write, &inheritable, 0);
  ::SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  HANDLE null_in =
      ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = null_in;
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  std::wstring line = L"\"" + program.native() + L"\" " + args;
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &info))
    std::abort();
  ::CloseHandle(null_in);
  ::CloseHandle(out_write);
  ::CloseHandle(err_write);
  std::thread err_reader(drain, err_read);
  drain(out_read);
  err_reader.join();
  ::WaitForSingleObject(info.hProcess, INFINITE);
  ::CloseHandle(info.hThread);
  ::CloseHandle(info.hProcess);
}

}  // namespace

int main() {
  std::random_device seed;
  const fs::path root = fs::temp_directory_path() / ("kx-bench-adb-" + std::to_string(seed()));
  const fs::path tools = root / "tools";
  fs::create_directories(tools);
  for (const char* name : {"scrcpy.exe", "adb.exe"}) fs::copy_file(KX_FAKE_TOOL, tools / name);
  (void)kx::platform::set_env_var("APPDATA", kx::platform::path_text(root / "config"));
  (void)kx::platform::set_env_var("SCRCPY_DIR", kx::platform::path_text(tools));
  const fs::path adb = tools / "adb.exe";
  std::ofstream(fs::path(adb) += ".scenario.json", std::ios::binary)
      << R"({"default":{"stdout":"List of devices attached\nR58M device model:X\n"}})";

  kx::EventQueue events;
  kx::AppState state(events);
  const std::vector<std::string> args = {"devices", "-l"};

  // Warm both paths, then alternate so that drift hits both alike. Starting
  // a program costs tens of milliseconds under Wine: few runs suffice.
  constexpr int kRuns = 40;
  for (int i = 0; i < 5; ++i) create_and_wait(adb, L"devices -l"), (void)kx::run_adb(state, args, kx::AdbRun::listing);
  std::vector<double> direct, runner;
  for (int i = 0; i < kRuns; ++i) {
    direct.push_back(time_ms([&] { create_and_wait(adb, L"devices -l"); }));
    runner.push_back(time_ms([&] { (void)kx::run_adb(state, args, kx::AdbRun::listing); }));
  }
  const double d = median(direct), r = median(runner);
  std::printf(
      "windows run_adb (under Wine), median of %d: %.2f ms; direct CreateProcessW of the same program: "
      "%.2f ms; ratio %.2f\n",
      kRuns, r, d, r / d);
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
