// The program's own texts in each language: the tables, the choice of
// language, and the errors as kestrix-cli gives them.
#include "platform/texts.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <regex>
#include <set>

#include "support/fake_tools.h"
#include "support/shell_command.h"

namespace kx {
namespace {

using platform::Lang;
using platform::Text;

std::set<std::string> placeholders(const std::string& text) {
  std::set<std::string> names;
  static const std::regex kPlaceholder(R"(\{(\w+)\})");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kPlaceholder); it != std::sregex_iterator(); ++it)
    names.insert((*it)[1]);
  return names;
}

bool has_han(const std::string& text) {
  // The CJK ideographs are encoded in UTF-8 as E4..E9 lead bytes.
  for (unsigned char c : text)
    if (c >= 0xE4 && c <= 0xE9) return true;
  return false;
}

TEST(Texts, EveryTextInBothLanguagesWithTheSamePlaceholders) {
  for (std::size_t i = 0; i < platform::kTextCount; ++i) {
    const auto id = static_cast<Text>(i);
    const std::string zh = platform::text(id, Lang::zh);
    const std::string en = platform::text(id, Lang::en);
    EXPECT_FALSE(zh.empty()) << i;
    EXPECT_FALSE(en.empty()) << i;
    EXPECT_EQ(placeholders(zh), placeholders(en)) << zh << " / " << en;
    EXPECT_FALSE(has_han(en)) << en;
  }
}

TEST(Texts, FillsPlaceholdersAsGiven) {
  EXPECT_EQ(platform::text(Text::DirMissing, Lang::zh, {{"dir", "/x"}}), "目录不存在: /x");
  EXPECT_EQ(platform::text(Text::DirMissing, Lang::en, {{"dir", "/x"}}), "Folder does not exist: /x");
  // A value that looks like a placeholder is put in as it is, not filled again.
  EXPECT_EQ(platform::text(Text::DirMissing, Lang::zh, {{"dir", "{dir}"}}), "目录不存在: {dir}");
  // A placeholder without a value stays, so the gap shows.
  EXPECT_EQ(platform::text(Text::DirMissing, Lang::en, {}), "Folder does not exist: {dir}");
  EXPECT_EQ(platform::text(Text::NotReconnected, Lang::zh, {{"why", "b"}, {"serial", "a"}}), "未能重连 a：b");
}

TEST(Texts, LanguageFromTheLocaleVariables) {
  using V = std::optional<std::string>;
  struct Case {
    V lc_all, lc_messages, lang;
    Lang want;
  };
  const Case cases[] = {
      {{}, {}, {}, Lang::zh},
      {{}, {}, "en_US.UTF-8", Lang::en},
      {{}, {}, "en", Lang::en},
      {{}, {}, "en_GB", Lang::en},
      {{}, {}, "en@quot", Lang::en},
      {{}, {}, "zh_CN.UTF-8", Lang::zh},
      {{}, {}, "C.UTF-8", Lang::zh},
      {{}, {}, "eng", Lang::zh},
      {{}, {}, "de_DE.UTF-8", Lang::zh},
      // The first one set decides.
      {"C", {}, "en_US.UTF-8", Lang::zh},
      {{}, "zh_CN.UTF-8", "en_US.UTF-8", Lang::zh},
      {{}, "en_US.UTF-8", "zh_CN.UTF-8", Lang::en},
      {"en_US.UTF-8", "zh_CN.UTF-8", "zh_CN.UTF-8", Lang::en},
      // Set but empty counts as not set, as for the C library.
      {"", "", "en_US.UTF-8", Lang::en},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::lang_from_locale(c.lc_all, c.lc_messages, c.lang), c.want)
        << c.lc_all.value_or("-") << " " << c.lc_messages.value_or("-") << " " << c.lang.value_or("-");
}

struct CliTexts : ::testing::Test {
  test::TempDir tmp;
  // No scrcpy to be found, no self-test, and no language from the caller's own locale.
  std::string env = "env HOME=" + tmp.path().string() + " XDG_CONFIG_HOME=" + tmp.path().string() +
                    " PATH=/nonexistent-kx SCRCPY_DIR= KX_SELFTEST= LC_ALL= LC_MESSAGES= LANG= ";

  std::string call(const std::string& options, const std::string& name, const std::string& args) {
    return test::run_shell(env + options + " " + KX_CLI + " " + "call " + name + " '" + args + "' 2>&1").out;
  }
};

TEST_F(CliTexts, EachErrorInBothLanguages) {
  struct Case {
    const char* command;
    const char* args;
    std::string zh, en;
  };
  const Case cases[] = {
      {"set_dir", R"({"dir":"/nonexistent-kx/dir"})", "目录不存在: /nonexistent-kx/dir",
       "Folder does not exist: /nonexistent-kx/dir"},
      {"device_info", R"({"serial":"S"})", "未找到 scrcpy，请先设置目录", "scrcpy not found; set its folder first"},
      {"stop_session", R"({"id":7})", "会话不存在", "No such session"},
      {"report_ready", R"({"payload":"x"})", "report_ready 仅在自检模式下可用（KX_SELFTEST=1）",
       "report_ready is available only in self-test mode (KX_SELFTEST=1)"},
      {"scrcpy_query", R"({"serial":"S","query":"--record=x"})", "不允许的查询: --record=x",
       "Query not allowed: --record=x"},
  };
  for (const auto& c : cases) {
    // Chinese by default, and when asked for; English when asked for, before or after "call".
    EXPECT_EQ(call("", c.command, c.args), c.zh + "\n") << c.command;
    EXPECT_EQ(test::run_shell(env + KX_CLI + " --lang zh call " + c.command + " '" + c.args + "' 2>&1").out,
              c.zh + "\n");
    EXPECT_EQ(test::run_shell(env + KX_CLI + " --lang en call " + c.command + " '" + c.args + "' 2>&1").out,
              c.en + "\n");
    EXPECT_EQ(test::run_shell(env + KX_CLI + " call --lang=en " + c.command + " '" + c.args + "' 2>&1").out,
              c.en + "\n");
  }
}

TEST_F(CliTexts, LanguageFromTheEnvironmentUnlessGiven) {
  const std::string stop = std::string(" call stop_session '{\"id\":7}' 2>&1");
  struct Case {
    const char* vars;
    const char* option;
    const char* out;
  };
  const Case cases[] = {
      {"LANG=en_US.UTF-8", "", "No such session\n"},
      {"LC_MESSAGES=en_GB.UTF-8 LANG=zh_CN.UTF-8", "", "No such session\n"},
      {"LC_ALL=C.UTF-8 LANG=en_US.UTF-8", "", "会话不存在\n"},
      {"LANG=zh_CN.UTF-8", "", "会话不存在\n"},
      {"LANG=en_US.UTF-8", " --lang zh", "会话不存在\n"},
      {"LANG=zh_CN.UTF-8", " --lang en", "No such session\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(test::run_shell(env + c.vars + " " + KX_CLI + c.option + stop).out, c.out) << c.vars;
}

TEST_F(CliTexts, RefusesAnUnknownLanguage) {
  for (const char* given : {" --lang fr call", " --lang= call", " call --lang de", " call --lang"}) {
    const auto r = test::run_shell(env + KX_CLI + given + " stop_session '{\"id\":7}' 2>&1");
    EXPECT_EQ(r.status, 64) << given;
    EXPECT_NE(r.out.find("usage: kestrix-cli [--lang zh|en]"), std::string::npos) << r.out;
  }
}

TEST_F(CliTexts, SetLangAnswersTheLanguageAndRefusesOthers) {
  EXPECT_EQ(test::run_shell(env + KX_CLI + " call set_lang '{\"lang\":\"en\"}'").out, "\"en\"\n");
  const auto bad = test::run_shell(env + KX_CLI + " call set_lang '{\"lang\":\"fr\"}' 2>&1");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "invalid args `lang` for command `set_lang`: expected \"zh\" or \"en\"\n");
}

}  // namespace
}  // namespace kx
