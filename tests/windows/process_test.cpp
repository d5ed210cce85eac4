// Child processes on Windows: the command line every argument survives, the
// exit code as Windows gives it, stopping, and handles kept to their child.
#include "platform/process.h"

#include <gtest/gtest.h>
#include <windows.h>
// Needs the types of windows.h first.
#include <shellapi.h>

#include <algorithm>
#include <array>
#include <future>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "command_text_cases.h"
#include "core/sessions/preview.h"
#include "platform/paths.h"
#include "platform/win32/command_line.h"
#include "platform/win32/handle.h"
#include "platform/win32/wide.h"
#include "support/fake_tools.h"

namespace kx::platform {
namespace {

using namespace std::chrono_literals;
using Args = std::vector<std::string>;

// Arguments that the splitting rules treat specially, each on its own and
// beside others.
const Args kAwkwardArguments = {
    "",       " ",           "\t",    "a b",     "a\tb",     "\"",          "a\"b",        "\"quoted\"",
    "\\",     "a\\",         "a\\\\", "a\\\"b",  "a\\\\\"b", "trailing\\ ", "C:\\dir\\",   "\\\\srv\\share\\",
    "\"\"\"", "--x=\"y z\"", "中文",  "emoji 😀", "a\nb",     "-s",          "x\\\\\\\"\\", "end\\\\"};

TEST(CommandLine, EveryArgumentSplitsBackUnchanged) {
  std::vector<std::wstring> args;
  for (const auto& arg : kAwkwardArguments) args.push_back(wide(arg));
  const std::wstring line = command_line(L"C:\\Program Files\\scrcpy\\scrcpy.exe", args);
  int count = 0;
  wchar_t** split = ::CommandLineToArgvW(line.c_str(), &count);
  ASSERT_NE(split, nullptr);
  ASSERT_EQ(count, static_cast<int>(args.size()) + 1) << narrow(line);
  EXPECT_EQ(std::wstring(split[0]), L"C:\\Program Files\\scrcpy\\scrcpy.exe");
  for (std::size_t i = 0; i < args.size(); ++i)
    EXPECT_EQ(narrow(split[i + 1]), kAwkwardArguments[i]) << "argument " << i << " in " << narrow(line);
  ::LocalFree(split);
}

TEST(CommandLine, PlainArgumentsStayUnquoted) {
  std::wstring line;
  append_quoted_argument(line, L"--max-size=1024");
  EXPECT_EQ(line, L"--max-size=1024");
}

// The preview the user copies is the very command line a launch hands to the
// system, for every case of the table the page's tests share.
TEST(CommandLine, ThePreviewIsTheLaunchsCommandLine) {
  const auto table = nlohmann::json::parse(kCommandTextCases);
  ASSERT_FALSE(table.at("cases").empty());
  for (const auto& c : table.at("cases")) {
    if (c.at("program").is_null()) continue;  // the bare word is not a path the launch would quote
    // Variables go to the child's environment, not its command line: the
    // preview sets them in the command prompt first (its own table case).
    if (c.contains("env")) continue;
    SCOPED_TRACE(c.at("name").get<std::string>());
    const auto program = c.at("program").get<std::string>();
    const auto serial = c.at("serial").get<std::string>();
    const auto args = c.at("args").get<Args>();
    std::vector<std::wstring> launched;
    if (!serial.empty()) launched = {L"-s", wide(serial)};
    for (const auto& arg : args) launched.push_back(wide(arg));
    EXPECT_EQ(kx::command_text(program, serial, args, QuotingRule::windows),
              narrow(command_line(wide(program), launched)));
  }
}

struct WindowsProcess : ::testing::Test {
  test::TempDir tmp;
  test::FakeTool tool{tmp.path(), "tool"};
};

TEST_F(WindowsProcess, ArgumentsReachARealChildUnchanged) {
  const auto result = run_captured({.program = tool.path(), .args = kAwkwardArguments});
  ASSERT_TRUE(result) << result.error();
  ASSERT_EQ(tool.calls().size(), 1u);
  EXPECT_EQ(tool.calls()[0].args, kAwkwardArguments);
}

TEST_F(WindowsProcess, AVariableSetForAChildReplacesOursWhateverItsCase) {
  const test::ScopedEnv ours("KX_TEST_CASE", "ours");
  const auto result = run_captured({.program = tool.path(), .env = {{"kx_test_case", "the child's"}}});
  ASSERT_TRUE(result) << result.error();
  ASSERT_EQ(tool.calls().size(), 1u);
  // One variable, under the name as the child's set-up wrote it.
  EXPECT_EQ(tool.calls()[0].env, (std::map<std::string, std::string>{{"kx_test_case", "the child's"}}));
}

TEST_F(WindowsProcess, ExitCodeIsAllThirtyTwoBits) {
  tool.scenario({{"default", {{"exit", 0xFFFFFFFFu}}}});
  const auto result = run_captured({.program = tool.path()});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->exit_code, 0xFFFFFFFFu);
}

TEST_F(WindowsProcess, StopEndsTheChildWithExitCodeOneAndMayBeRepeated) {
  tool.scenario({{"default", {{"wait", true}}}});
  auto child = spawn({.program = tool.path()});
  ASSERT_TRUE(child) << child.error();
  EXPECT_EQ((*child)->try_wait().value(), std::nullopt);
  ASSERT_TRUE((*child)->terminate());
  EXPECT_EQ((*child)->wait().value(), 1u);
  // Already ended: the system refuses to end it again, which still counts as done.
  EXPECT_TRUE((*child)->terminate());
  EXPECT_TRUE((*child)->kill());
  EXPECT_EQ((*child)->try_wait().value(), std::optional<std::uint32_t>(1));
}

TEST_F(WindowsProcess, AFileThatIsNoProgramIsRefusedWithTheSystemsReason) {
  test::write_text(tool.path(), "not a program");
  const auto result = run_captured({.program = tool.path()});
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().ends_with(")")) << result.error();
  EXPECT_NE(result.error().find(" (os error "), std::string::npos) << result.error();
}

// One entry of the system's list of every open handle
// (SystemExtendedHandleInformation).
struct HandleEntry {
  void* object;
  ULONG_PTR pid;
  ULONG_PTR value;
  ULONG access;
  USHORT creator_back_trace;
  USHORT type;
  ULONG attributes;
  ULONG reserved;
};
struct HandleList {
  ULONG_PTR count;
  ULONG_PTR reserved;
  HandleEntry entries[1];
};
constexpr ULONG kExtendedHandleInformation = 64;
constexpr NTSTATUS kInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004L);

// NtQuerySystemInformation, taking the information class as the number it is
// (the SDK's enumeration stops short of the class wanted here).
NTSTATUS query_system_information(ULONG what, void* buffer, ULONG size, ULONG* length) {
  using Query = NTSTATUS(NTAPI*)(ULONG, void*, ULONG, ULONG*);
  static const auto query = reinterpret_cast<Query>(
      reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  return query(what, buffer, size, length);
}

// The names of the pipes a running process holds handles to: each of its
// handles in the system's list, copied into this process and, when it is a
// pipe, asked its name. Both ends of a named pipe answer the pipe's name.
std::set<std::wstring> pipes_held_by(DWORD pid) {
  std::vector<char> buffer(1 << 20);
  ULONG length = 0;
  NTSTATUS status = 0;
  while ((status = query_system_information(kExtendedHandleInformation, buffer.data(),
                                            static_cast<ULONG>(buffer.size()), &length)) == kInfoLengthMismatch)
    buffer.resize(std::max<std::size_t>(buffer.size() * 2, length));
  if (status != 0) {
    ADD_FAILURE() << "no list of handles: status " << std::hex << status;
    return {};
  }
  const Handle process(::OpenProcess(PROCESS_DUP_HANDLE, FALSE, pid));
  if (!process) {
    ADD_FAILURE() << "process " << pid << " cannot be opened";
    return {};
  }
  const auto* list = reinterpret_cast<const HandleList*>(buffer.data());
  std::set<std::wstring> names;
  for (ULONG_PTR i = 0; i < list->count; ++i) {
    if (list->entries[i].pid != pid) continue;
    HANDLE copy = nullptr;
    if (!::DuplicateHandle(process.get(), reinterpret_cast<HANDLE>(list->entries[i].value), ::GetCurrentProcess(),
                           &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
      continue;
    const Handle held(copy);
    if (::GetFileType(held.get()) != FILE_TYPE_PIPE) continue;
    alignas(FILE_NAME_INFO) char info[sizeof(FILE_NAME_INFO) + MAX_PATH * sizeof(wchar_t)];
    if (!::GetFileInformationByHandleEx(held.get(), FileNameInfo, info, sizeof info)) continue;
    const auto* name = reinterpret_cast<const FILE_NAME_INFO*>(info);
    names.emplace(name->FileName, name->FileNameLength / sizeof(wchar_t));
  }
  return names;
}

// Reads standard output until its first line.
void read_first_line(PipeReader& out) {
  std::array<char, 256> buffer{};
  for (std::string seen; seen.find('\n') == std::string::npos;) {
    const auto got = out.read(buffer);
    if (!got || *got == 0) return;
    seen.append(buffer.data(), *got);
  }
}

std::string names_of(const auto& pipes) {
  std::string text;
  for (const auto& pipe : pipes) {
    text += ' ';
    text += narrow(pipe);
  }
  return text;
}

// Ends the children still running when the round is over, however it ends.
struct StopWhenDone {
  std::array<std::expected<std::unique_ptr<Child>, std::string>, 2>& children;
  ~StopWhenDone() {
    for (auto& child : children) {
      if (!child) continue;
      EXPECT_TRUE((*child)->terminate());
      EXPECT_EQ((*child)->wait().value(), 1u);
    }
  }
};

TEST_F(WindowsProcess, ChildrenStartedAtOnceHoldOnlyTheirOwnPipes) {
  // Two children started at the same moment from two threads, many times;
  // each says it is up, then runs until stopped. Each must hold exactly its
  // own two pipes (which also shows that the look into it finds inherited
  // handles) and none of the other's.
  tool.scenario({{"default", {{"stdout", "up\n"}, {"wait", true}}}});
  for (int round = 0; round < 5; ++round) {
    std::array<std::expected<std::unique_ptr<Child>, std::string>, 2> children;
    // A promise, not std::latch: the latch of this C++ library waits on a
    // condition variable that can miss its wake-up under winpthreads.
    std::promise<void> go;
    const std::shared_future<void> started = go.get_future().share();
    std::thread first([&] { started.wait(), children[0] = spawn({.program = tool.path(), .args = {"1"}}); });
    std::thread second([&] { started.wait(), children[1] = spawn({.program = tool.path(), .args = {"2"}}); });
    go.set_value();
    first.join();
    second.join();
    StopWhenDone stop{children};
    ASSERT_TRUE(children[0]) << children[0].error();
    ASSERT_TRUE(children[1]) << children[1].error();

    std::array<PipeReader, 2> outs;
    std::array<std::set<std::wstring>, 2> held;
    for (std::size_t i = 0; i < 2; ++i) {
      outs[i] = (*children[i])->take_stdout();
      // Up means past the system's own start-up: stopped before that, a
      // child under Wine leaves its console host behind.
      read_first_line(outs[i]);
      held[i] = pipes_held_by((*children[i])->pid());
    }
    for (std::size_t i = 0; i < 2; ++i)
      EXPECT_EQ(held[i].size(), 2u) << "round " << round << ": child " << i << " holds" << names_of(held[i]);
    std::vector<std::wstring> shared;
    std::ranges::set_intersection(held[0], held[1], std::back_inserter(shared));
    EXPECT_TRUE(shared.empty()) << "round " << round << ": both children hold" << names_of(shared);
  }
}

}  // namespace
}  // namespace kx::platform
