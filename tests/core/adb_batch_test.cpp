// One adb command over several devices, and APK installation.
#include <gtest/gtest.h>

#include <algorithm>

#include "adb_fixture.h"
#include "core/adb/batch.h"
#include "core/json.h"

namespace kx {
namespace {

using test::AdbTest;
using test::rule;

struct JoinCase {
  const char* name;
  platform::Captured run;
  const char* expected;
};

TEST(BatchOutput, JoinsStandardErrorOnlyOnFailure) {
  const JoinCase cases[] = {
      {"success drops a warning", {"Success\n", "Performing Streamed Install\n", 0}, "Success"},
      {"failure appends stderr without separator", {"out", "err", 1}, "outerr"},
      {"failure keeps inner line breaks, trims outer ends",
       {"  Performing Streamed Install\n", "adb: failed to install: INSTALL_FAILED\n", 1},
       "Performing Streamed Install\nadb: failed to install: INSTALL_FAILED"},
      {"blank stderr is not appended", {"out \n", " \n\t", 255}, "out"},
      {"empty stdout on failure", {"", "error: device 'x' not found\n", 1}, "error: device 'x' not found"},
      {"invalid UTF-8 replaced", {"\xff", "", 0}, "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(batch_output(c.run), c.expected) << c.name;
}

// What adb prints when one device's run fails, and the line that says why.
TEST(BatchResults, OkAndTheReasonAsAdbMeansThem) {
  struct Case {
    const char* adb;
    platform::Captured run;
    bool ok;
    const char* reason;
  };
  const Case cases[] = {
      {"29 run (unauthorized)",
       {"",
        "error: device unauthorized.\nThis adb server's $ADB_VENDOR_KEYS is not set\nTry 'adb kill-server' if that "
        "seems wrong.\nOtherwise check for a confirmation dialog on your device.\n",
        1},
       false,
       "error: device unauthorized."},
      {"29 run", {"", "error: device 'nosuch' not found\n", 1}, false, "error: device 'nosuch' not found"},
      {"29 run (streamed install refused)",
       {"Performing Streamed Install\n",
        "adb: failed to install /tmp/some.apk: Failure [INSTALL_FAILED_VERSION_DOWNGRADE]\n", 1},
       false,
       "adb: failed to install /tmp/some.apk: Failure [INSTALL_FAILED_VERSION_DOWNGRADE]"},
      // An old device's push install: the package manager refused, adb exits 0.
      {"29 run (legacy push install)",
       {"Performing Push Install\n/tmp/x/some.apk: 1 file pushed, 0 skipped. 20.9 MB/s (200004 bytes in 0.009s)\n"
        "Failure [INSTALL_FAILED_VERSION_DOWNGRADE]\n",
        "", 0},
       false,
       "Failure [INSTALL_FAILED_VERSION_DOWNGRADE]"},
      {"29 run (shell_v2)", {"", "/system/bin/sh: foo: not found\n", 127}, false, "/system/bin/sh: foo: not found"},
      {"29 run", {"", "", 1}, false, "adb 退出代码 1"},
      {"29 run", {"Performing Streamed Install\nSuccess\n", "", 0}, true, ""},
      {"29 run (push)", {"/tmp/x: 1 file pushed, 0 skipped. 73.0 MB/s (200004 bytes in 0.003s)\n", "", 0}, true, ""},
  };
  for (const auto& c : cases) {
    const auto result = batch_result("S", c.run);
    EXPECT_EQ(result.ok, c.ok) << c.adb;
    EXPECT_EQ(result.reason, c.reason) << c.adb;
  }
}

TEST_F(AdbTest, BatchGivesEachSerialItsOwnResultInOrder) {
  answer({rule({"-s", "gone", "shell", "input", "keyevent", "KEYCODE_WAKEUP"},
               {{"stderr", "adb: device 'gone' not found\n"}, {"exit", 1}}),
          rule({"-s", "A", "shell", "input", "keyevent", "KEYCODE_WAKEUP"}, {{"stdout", "\n"}, {"stderr", "warn"}})});
  const auto result =
      call("adb_batch", {{"serials", {"gone", "A", "A"}}, {"args", {"shell", "input", "keyevent", "KEYCODE_WAKEUP"}}});
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(
      to_json_text(*result),
      R"([{"serial":"gone","ok":false,"output":"adb: device 'gone' not found","reason":"adb: device 'gone' not found"},)"
      R"({"serial":"A","ok":true,"output":"","reason":""},{"serial":"A","ok":true,"output":"","reason":""}])");
  // The runs go at once, in any order: one per serial as given.
  auto calls = adb_calls();
  std::ranges::sort(calls);
  EXPECT_EQ(calls, (test::CallList{{"-s", "A", "shell", "input", "keyevent", "KEYCODE_WAKEUP"},
                                   {"-s", "A", "shell", "input", "keyevent", "KEYCODE_WAKEUP"},
                                   {"-s", "gone", "shell", "input", "keyevent", "KEYCODE_WAKEUP"}}));
}

TEST_F(AdbTest, BatchWithNoArgumentsOrNoSerials) {
  EXPECT_EQ(to_json_text(*call("adb_batch", {{"serials", nlohmann::json::array()}, {"args", {"x"}}})), "[]");
  EXPECT_TRUE(adb.calls().empty());
  call("adb_batch", {{"serials", {"S"}}, {"args", nlohmann::json::array()}});
  EXPECT_EQ(adb_calls(), (test::CallList{{"-s", "S"}}));
}

TEST_F(AdbTest, BatchReportsFolderAndAdbErrorsPerSerial) {
  fs::permissions(adb.path(), fs::perms::owner_read, fs::perm_options::replace);
  const auto cannot_start = run_batch(state, {"A", "B"}, {"reboot"});
  ASSERT_EQ(cannot_start.size(), 2u);
  for (const auto& r : cannot_start) {
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.output.ends_with(" (os error 13)")) << r.output;
  }

  fs::remove(adb.path());
  EXPECT_EQ(to_json_text(*call("adb_batch", {{"serials", {"A", "B"}}, {"args", {"reboot"}}})),
            R"([{"serial":"A","ok":false,"output":"未找到 adb","reason":"未找到 adb"},)"
            R"({"serial":"B","ok":false,"output":"未找到 adb","reason":"未找到 adb"}])");
  test::ScopedEnv no_folder("SCRCPY_DIR", nullptr);
  EXPECT_EQ(
      to_json_text(*call("adb_batch", {{"serials", {"A"}}, {"args", {"reboot"}}})),
      R"([{"serial":"A","ok":false,"output":"未找到 scrcpy，请先设置目录","reason":"未找到 scrcpy，请先设置目录"}])");
}

TEST_F(AdbTest, InstallApkPassesThePathAsOneArgument) {
  const auto apk = tmp.path() / "my apps" / "app one.apk";
  fs::create_directories(apk.parent_path());
  test::write_text(apk, "PK");
  answer({rule({"-s", "A", "install", "-r", apk.string()}, {{"stdout", "Performing Streamed Install\nSuccess\n"}})},
         {{"stderr", "adb: failed to install\n"}, {"exit", 1}});
  const auto results = install_apk(state, {"A", "B"}, apk.string());
  ASSERT_EQ(results.size(), 2u);
  EXPECT_TRUE(results[0].ok);
  EXPECT_EQ(results[0].output, "Performing Streamed Install\nSuccess");
  EXPECT_FALSE(results[1].ok);
  EXPECT_EQ(results[1].output, "adb: failed to install");
  // The devices' runs go at once, in any order.
  auto calls = adb_calls();
  std::ranges::sort(calls);
  EXPECT_EQ(calls,
            (test::CallList{{"-s", "A", "install", "-r", apk.string()}, {"-s", "B", "install", "-r", apk.string()}}));
}

TEST_F(AdbTest, InstallApkGivesAdbARelativePathComplete) {
  // A relative name that starts with '-' would otherwise reach adb as an option.
  test::write_text(tmp.path() / "-t.apk", "PK");
  const auto was = fs::current_path();
  fs::current_path(tmp.path());
  const auto results = install_apk(state, {"A"}, "-t.apk");
  fs::current_path(was);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(adb_calls(), (test::CallList{{"-s", "A", "install", "-r", (tmp.path() / "-t.apk").string()}}));
}

TEST_F(AdbTest, InstallApkChecksTheFileBeforeAnythingElse) {
  fs::remove(adb.path());  // the file's absence is still what the user hears about
  for (const auto& path : {tmp.path().string(), (tmp.path() / "deleted.apk").string(), std::string()}) {
    const auto result = call("install_apk", {{"serials", {"A", "B"}}, {"path", path}});
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(to_json_text(*result),
              R"([{"serial":"A","ok":false,"output":"APK 文件不存在","reason":"APK 文件不存在"},)"
              R"({"serial":"B","ok":false,"output":"APK 文件不存在","reason":"APK 文件不存在"}])")
        << path;
  }
}

TEST_F(AdbTest, InstallApkRefusesANulInsteadOfTestingThePartBeforeIt) {
  const auto apk = tmp.path() / "app.apk";
  test::write_text(apk, "PK");
  const auto result = call("install_apk", {{"serials", {"A", "B"}}, {"path", apk.string() + std::string("\0junk", 5)}});
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(
      to_json_text(*result),
      R"([{"serial":"A","ok":false,"output":"nul byte found in provided data","reason":"nul byte found in provided data"},)"
      R"({"serial":"B","ok":false,"output":"nul byte found in provided data","reason":"nul byte found in provided data"}])");
  EXPECT_TRUE(adb_calls().empty());
}

}  // namespace
}  // namespace kx
