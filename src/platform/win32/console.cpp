#include "platform/console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
// Needs the types of windows.h first.
#include <shellapi.h>

#include <cstdio>

#include "platform/win32/wide.h"

namespace kx::platform {

std::vector<std::string> program_arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wargv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wargv == nullptr) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(narrow(wargv[i]));
  ::LocalFree(wargv);
  return args;
}

void use_binary_standard_streams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace kx::platform
