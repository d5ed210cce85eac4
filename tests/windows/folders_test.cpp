// Where Kestrix looks and keeps things on Windows: the fixed drives, the
// configuration and temporary folders, the search path, and the system's
// error texts.
#include <gtest/gtest.h>
#include <windows.h>

#include <regex>
#include <string>
#include <vector>

#include "core/adb/screenshot.h"
#include "core/app_state.h"
#include "core/bridge/dispatch.h"
#include "core/events.h"
#include "core/tools/locator.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "support/fake_tools.h"

namespace kx::test {
namespace {

// `previous` starts empty, which sorts before any root, so the first comparison holds. The strict
// comparison afterwards rules out duplicates as well as wrong order.
TEST(FixedDrives, EveryScannedRootIsAFixedDriveInLetterOrder) {
  const auto roots = platform::tool_scan_roots();
  ASSERT_FALSE(roots.empty());
  std::wstring previous;
  for (const auto& root : roots) {
    const std::wstring text = root.native();
    ASSERT_EQ(text.size(), 3u);
    EXPECT_EQ(text.substr(1), L":\\");
    EXPECT_EQ(::GetDriveTypeW(text.c_str()), static_cast<UINT>(DRIVE_FIXED)) << platform::path_text(root);
    // Bit 0 of the mask stands for A, so C is tested with 1u << 2, which is 4.
    EXPECT_NE(::GetLogicalDrives() & (1u << (text[0] - L'A')), 0u);
    EXPECT_LT(previous, text);
    previous = text;
  }
  EXPECT_EQ(roots.front().native(), L"C:\\");
}

// Comparing whole vectors pins the order too: directly under the root, then the two Program Files
// folders.
TEST(FixedDrives, FixedPlacesUnderARoot) {
  EXPECT_EQ(platform::tool_folders_in_root(L"D:\\", "scrcpy"),
            (std::vector<fs::path>{L"D:\\scrcpy", L"D:\\Program Files\\scrcpy", L"D:\\Program Files (x86)\\scrcpy"}));
}

// Folders made on drive C: for one test and removed after it. The search
// looks on every drive, so the build runs these cases alone (see
// windows.cmake).
struct DriveC : ::testing::Test, PrivateEnvironment {
  std::vector<fs::path> made;
  // Only records and returns the path; the caller creates the folder. Recording comes first, so
  // the destructor also cleans up after a failed expectation. Whatever stands at a recorded path
  // by then is removed with its contents.
  fs::path folder(const std::wstring& name) {
    fs::path path = fs::path(L"C:\\") / name;
    made.push_back(path);
    return path;
  }
  ~DriveC() override {
    std::error_code ec;
    for (const auto& path : made) fs::remove_all(path, ec);
  }
};

// 'S' (0x53) sorts before 's' (0x73), so the 3.1 folder is found first because of its capital
// letter, not its version.
TEST_F(DriveC, NamedFoldersInByteOrderBeforeTheFixedPlaces) {
  FakeTool(folder(L"scrcpy-win64-2.7"), "scrcpy");
  FakeTool(folder(L"Scrcpy-win64-3.1"), "scrcpy");
  // Holds no tool, so it must be passed over: once the 3.1 folder is gone, this name sorts before
  // "scrcpy-win64-2.7" and would win if the name alone were enough.
  fs::create_directories(folder(L"scrcpy-empty"));
  // An upper-case first letter sorts first.
  EXPECT_EQ(find_scrcpy_dir(std::nullopt), fs::path(L"C:\\Scrcpy-win64-3.1"));
  fs::remove_all(L"C:\\Scrcpy-win64-3.1");
  EXPECT_EQ(find_scrcpy_dir(std::nullopt), fs::path(L"C:\\scrcpy-win64-2.7"));
}

TEST_F(DriveC, ProgramFilesIsTriedAfterTheRoot) {
  // Called just to have the path removed at the end; the tool is put there only for the second
  // search.
  folder(L"Program Files\\scrcpy");
  FakeTool(L"C:\\Program Files (x86)\\scrcpy", "scrcpy");
  made.push_back(L"C:\\Program Files (x86)\\scrcpy");
  EXPECT_EQ(find_scrcpy_dir(std::nullopt), fs::path(L"C:\\Program Files (x86)\\scrcpy"));
  // Both places now hold the tool, so this search shows which of the two comes first.
  FakeTool(L"C:\\Program Files\\scrcpy", "scrcpy");
  EXPECT_EQ(find_scrcpy_dir(std::nullopt), fs::path(L"C:\\Program Files\\scrcpy"));
}

struct Folders : ::testing::Test, PrivateEnvironment {};

TEST_F(Folders, ConfigurationUnderAppDataElseLocalAppData) {
  // Moves LOCALAPPDATA away from the folder the fixture gave it, so that the fallback below has a
  // path of its own to be recognised by.
  ScopedEnv local("LOCALAPPDATA", tmp.path() / "local");
  // Both variables are set here, and APPDATA wins.
  EXPECT_EQ(config_path(), config_home / "Kestrix" / "config.json");
  {
    ScopedEnv no_roaming("APPDATA", nullptr);
    EXPECT_EQ(config_path(), tmp.path() / "local" / "Kestrix" / "config.json");
    // A relative value is not accepted as a base folder, and with APPDATA unset no place is left,
    // hence nullopt.
    ScopedEnv relative_local("LOCALAPPDATA", "relative\\folder");
    EXPECT_EQ(config_path(), std::nullopt);
  }
}

TEST_F(Folders, SetDirKeepsAFolderWithAnyCharactersInItsName) {
  // The folder travels as UTF-8 text in JSON and must reach the system as
  // the same UTF-16 name.
  const fs::path chosen = tmp.path() / L"工具 scrcpy Ω";
  // The FakeTool object is a temporary, but its files stay until the fixture's folder is removed.
  // The line ends in \r\n to check that the reported version comes without it.
  FakeTool(chosen, "scrcpy").scenario({{"default", {{"stdout", "scrcpy 3.1 <https://example.invalid>\r\n"}}}});
  FakeTool(chosen, "adb");
  EventQueue events;
  AppState state(events);
  const auto dir_text = platform::path_text(chosen);
  const auto answer = command_table().dispatch("set_dir", {{"dir", dir_text}}, state);
  // The outer level tells whether the command was handled, the inner one whether it succeeded;
  // both are checked before `**answer` reads the JSON.
  ASSERT_TRUE(answer && *answer) << (answer ? answer->error() : "not handled");
  EXPECT_EQ((**answer)["dir"], dir_text);
  EXPECT_EQ((**answer)["scrcpy"], dir_text + "\\scrcpy.exe");
  EXPECT_EQ((**answer)["adb"], dir_text + "\\adb.exe");
  EXPECT_EQ((**answer)["version"], "scrcpy 3.1 <https://example.invalid>");
  const auto saved = nlohmann::json::parse(read_text(config_home / "Kestrix" / "config.json"));
  EXPECT_EQ(saved["scrcpy_dir"], dir_text);
  // A fresh start finds it through the saved file.
  EXPECT_EQ(find_scrcpy_dir(std::nullopt), chosen);
}

TEST_F(Folders, TheToolFilesAreNamedWithExe) {
  EXPECT_EQ(scrcpy_file_name(), "scrcpy.exe");
  EXPECT_EQ(no_adb_text(), "未找到 adb.exe");
  EXPECT_EQ(no_scrcpy_exe_text(), "未找到 scrcpy.exe");
  EXPECT_EQ(no_scrcpy_in_dir_text(), "该目录下没有 scrcpy.exe");
}

TEST(TempFolder, IsTheSystemsAndExists) {
  wchar_t buffer[MAX_PATH + 1] = {};
  const DWORD n = ::GetTempPathW(MAX_PATH + 1, buffer);
  ASSERT_GT(n, 0u);
  // On success n leaves out the terminating null, so the string holds just the path.
  EXPECT_EQ(platform::temp_dir(), fs::path(std::wstring(buffer, n)));
  EXPECT_TRUE(platform::is_directory(platform::temp_dir()));
}

// The fixture points USERPROFILE at its own home, which gives the first answer; unsetting it
// brings the fallback.
TEST_F(Folders, ScreenshotsGoUnderThePicturesOfTheProfileElseTheTemporaryFolder) {
  EXPECT_EQ(default_screenshot_dir(), home / "Pictures" / "Kestrix");
  ScopedEnv no_profile("USERPROFILE", nullptr);
  EXPECT_EQ(default_screenshot_dir(), platform::temp_dir() / "Kestrix");
}

TEST(SearchPath, SplitsAtSemicolonsOutsideQuotesAndDropsTheQuotes) {
  using V = std::vector<std::string>;
  // A quoted semicolon belongs to its entry, so "C:\x;y" stays whole. Quotes may also open in
  // mid-entry and are dropped there. Empty pieces are kept: two semicolons alone give three, and
  // an empty value gives one. A colon does not split.
  const std::vector<std::pair<std::string, V>> cases = {
      {"C:\\a;D:\\b", {"C:\\a", "D:\\b"}},
      {"\"C:\\x;y\";C:\\z", {"C:\\x;y", "C:\\z"}},
      {"C:\\\"pro\"gram;", {"C:\\program", ""}},
      {";;", {"", "", ""}},
      {"", {""}},
      {"C:\\a:b", {"C:\\a:b"}},
  };
  for (const auto& [value, pieces] : cases) EXPECT_EQ(platform::split_search_path(value), pieces) << value;
}

TEST_F(Folders, SearchPathEntriesAreCandidates) {
  // The semicolon in the name means the folder can be found only if the quotes around it in PATH
  // are respected.
  const fs::path quoted = tmp.path() / "with;semicolon";
  FakeTool(quoted, "scrcpy");
  ScopedEnv search("PATH", "C:\\nowhere;\"" + platform::path_text(quoted) + "\"");
  EXPECT_EQ(find_scrcpy_dir(std::nullopt), quoted);
}

TEST(ErrorText, IsTheSystemsMessageThenTheCode) {
  // Wine's wording differs from Windows': only the form is checked.
  const std::regex form(R"(^\S(.*\S)? \(os error (\d+)\)$)");
  for (const int code : {2, 5, 193, 0x7FFFFFFF}) {
    const std::string text = platform::system_error_text(code);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(text, match, form)) << text;
    EXPECT_EQ(match[2], std::to_string(code));
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  }
  ::SetLastError(ERROR_ACCESS_DENIED);
  // ERROR_ACCESS_DENIED is 5, so both calls must give the same text.
  EXPECT_EQ(platform::last_system_error_text(), platform::system_error_text(5));
}

}  // namespace
}  // namespace kx::test
