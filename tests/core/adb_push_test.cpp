// Copying dropped files and folders to the phones with `adb push`.
#include <algorithm>
#include <gtest/gtest.h>

#include "adb_fixture.h"

namespace kx {
namespace {

struct Push : test::AdbTest {
  // Both the folder and the file name hold a space, and the folder name is not ASCII, so a path
  // that was split or re-encoded on its way to adb would no longer match the expected arguments.
  fs::path drop = tmp.path() / "我的 文件";
  fs::path file = drop / "notes 1.txt";
  fs::path folder = drop / "photos";
  void SetUp() override {
    // Creating the nested folder creates its parent too, which the first file needs.
    fs::create_directories(folder);
    test::write_text(file, "hello");
    test::write_text(folder / "a.jpg", "jpg");
  }
  CommandResult push(const std::vector<std::string>& serials, const std::vector<std::string>& paths) {
    return call("adb_push", {{"serials", serials}, {"paths", paths}});
  }
};

TEST_F(Push, SendsEveryPathAfterADoubleDashToTheDownloadFolderOfEachDevice) {
  // The rule matches B's exact argument list only; A gets the fallback. If B's arguments differed
  // in any way, B would get the fallback as well and be reported as ok.
  answer({test::rule({"-s", "B", "push", "--", file.string(), folder.string(), "/sdcard/Download/"},
                     {{"stderr", "adb: error: failed to copy: Read-only file system\n"}, {"exit", 1}})},
         {{"stdout", "2 files pushed, 0 skipped.\n"}});
  const auto result = push({"A", "B"}, {file.string(), folder.string()});
  // A failed device does not fail the command: B's error stands in its own record beside A's
  // success.
  ASSERT_TRUE(result);
  EXPECT_EQ(to_json_text(*result),
            R"([{"serial":"A","ok":true,"output":"2 files pushed, 0 skipped.","reason":""},)"
            R"({"serial":"B","ok":false,"output":"adb: error: failed to copy: Read-only file system",)"
            R"("reason":"adb: error: failed to copy: Read-only file system"}])");
  // The devices are reached side by side, so the runs come in any order.
  auto calls = adb_calls();
  // Lists compare element by element, so after the equal "-s" the serial decides and A comes
  // first.
  std::ranges::sort(calls);
  EXPECT_EQ(calls,
            (test::CallList{{"-s", "A", "push", "--", file.string(), folder.string(), "/sdcard/Download/"},
                            {"-s", "B", "push", "--", file.string(), folder.string(), "/sdcard/Download/"}}));
}

TEST_F(Push, RefusesAnythingButCompleteExistingLocalPathsBeforeAdbRuns) {
  struct Case {
    std::vector<std::string> paths;
    std::string output;
  };
  const std::string missing = (drop / "gone.txt").string();
  // One bad path refuses the whole drop, even after a good one, as with the missing file. The NUL
  // is added as a one-character string because a plain literal would end at it.
  const Case cases[] = {
      {{}, "没有要发送的文件"},
      {{"-s"}, "不是完整的本机路径: -s"},
      {{"--sync"}, "不是完整的本机路径: --sync"},
      {{"notes 1.txt"}, "不是完整的本机路径: notes 1.txt"},
      {{""}, "不是完整的本机路径: "},
      {{file.string(), missing}, "文件不存在: " + missing},
      {{file.string() + std::string(1, '\0') + "x"}, "nul byte found in provided data"},
  };
  for (const auto& c : cases) {
    const auto result = push({"A"}, c.paths);
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)[0]["ok"], false);
    EXPECT_EQ((*result)[0]["output"], c.output);
  }
  // Checked once for all cases, since the log gathers the calls of the whole loop.
  EXPECT_TRUE(adb_calls().empty());
}

TEST_F(Push, GoesToTheFolderTheUserNamedForDrops) {
  answer({}, {{"stdout", "1 file pushed, 0 skipped.\n"}});
  const auto result = call("adb_push", {{"serials", {"A"}}, {"paths", {file.string()}}, {"target", "/sdcard/Movies/"}});
  ASSERT_TRUE(result);
  EXPECT_EQ((*result)[0]["ok"], true);
  EXPECT_EQ(adb_calls(), (test::CallList{{"-s", "A", "push", "--", file.string(), "/sdcard/Movies/"}}));

  // Forgets the accepted push, so the empty log below speaks for the refused targets alone.
  adb.clear_calls();
  for (const char* target : {"", "sdcard/Movies", "-p"}) {
    const auto refused = call("adb_push", {{"serials", {"A"}}, {"paths", {file.string()}}, {"target", target}});
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)[0]["output"], std::string("不是手机上的完整路径: ") + target);
  }
  EXPECT_TRUE(adb_calls().empty());
}

// A wrong type fails the call itself, unlike a refused path, which yields a record with ok false.
TEST_F(Push, ArgumentsMustBeListsOfTexts) {
  EXPECT_FALSE(call("adb_push", {{"serials", {"A"}}, {"paths", file.string()}}));
  EXPECT_FALSE(call("adb_push", {{"serials", "A"}, {"paths", {file.string()}}}));
  EXPECT_TRUE(adb_calls().empty());
}

}  // namespace
}  // namespace kx
