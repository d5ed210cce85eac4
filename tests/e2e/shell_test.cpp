// The window-free parts of the shell: reading the page's calls, the scripts
// that answer them, the shell functions' arguments, and the embedded page.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shell/assets/assets.h"
#include "shell/command_line.h"
#include "shell/protocol.h"
#include "shell/shell_args.h"
#include "shell/theme.h"

namespace kx::shell {
namespace {

using nlohmann::json;

// `args` is compared as a parsed JSON value, so spacing and key order in the call text do not
// matter. A braced list whose entries are all pairs starting with a string becomes a JSON object,
// which is why the expected value reads `{{"dir", "/x"}}`.
TEST(ParseCall, ReadsWellFormedCalls) {
  const auto call = parse_call(R"({"id":7,"cmd":"get_paths","args":{"dir":"/x"}})");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->id, 7u);
  EXPECT_EQ(call->cmd, "get_paths");
  EXPECT_EQ(call->args, json({{"dir", "/x"}}));
  // Missing or null arguments mean none; other shapes go to the command's decoding.
  EXPECT_EQ(parse_call(R"({"id":1,"cmd":"a"})")->args, json::object());
  EXPECT_EQ(parse_call(R"({"id":1,"cmd":"a","args":null})")->args, json::object());
  EXPECT_EQ(parse_call(R"({"id":1,"cmd":"a","args":[1]})")->args, json::array({1}));
  // This id is above 4294967295, so it comes back intact only if ids are read and stored in more
  // than 32 bits.
  EXPECT_EQ(parse_call(R"({"id":1000000000000,"cmd":"a"})")->id, 1000000000000u);
}

TEST(ParseCall, RejectsMalformedCalls) {
  struct Case {
    const char* text;
    bool answerable;  // has an id the page waits on
  };
  // The first seven inputs yield no usable id: text that isn't JSON, values that aren't objects,
  // and an id that is missing, negative, fractional or a string. The last three carry a valid id
  // but a missing or non-string `cmd`, so the error must keep the id for the page's pending call
  // to be settled.
  for (const auto& c :
       {Case{"", false}, Case{"not json", false}, Case{"[1]", false}, Case{R"("text")", false},
        Case{R"({"cmd":"a"})", false}, Case{R"({"id":-1,"cmd":"a"})", false}, Case{R"({"id":1.5,"cmd":"a"})", false},
        Case{R"({"id":"1","cmd":"a"})", false}, Case{R"({"id":3})", true}, Case{R"({"id":3,"cmd":5})", true},
        Case{R"({"id":3,"cmd":null})", true}}) {
    const auto call = parse_call(c.text);
    ASSERT_FALSE(call) << c.text;
    EXPECT_EQ(call.error().id.has_value(), c.answerable) << c.text;
    if (c.answerable) {
      // Every answerable case above uses id 3; a new one must do the same or carry its own
      // expected id.
      EXPECT_EQ(*call.error().id, 3u);
    }
    EXPECT_FALSE(call.error().error.empty());
  }
}

TEST(PageOrigin, AcceptsOnlyThePagesOwnOrigin) {
  for (const char* uri :
       {"kestrix://app/", "kestrix://app/index.html", "kestrix://app/?mock", "kestrix://app", "kestrix://app#x"})
    EXPECT_TRUE(is_page_uri(uri)) << uri;
  for (const char* uri : {"kestrix://app.example/", "kestrix://apps/", "kestrix://other/", "https://app/",
                          "about:blank", "data:text/html,x", "file:///kestrix://app/", ""})
    EXPECT_FALSE(is_page_uri(uri)) << uri;
}

TEST(Scripts, SettleCarriesTheValueOrTheErrorAsJson) {
  // The value is already JSON text and is spliced in unchanged. Encoding it again would hand the
  // page a string instead of an object, and the "null" below would arrive as a string too.
  EXPECT_EQ(settle_script(4, true, R"({"title":"投屏 \"A\""})"),
            R"(window.__kestrix.settle(4,true,{"title":"投屏 \"A\""});)");
  EXPECT_EQ(settle_script(5, true, "null"), "window.__kestrix.settle(5,true,null);");
  // An error text is data, never code: quotes, backslashes, line breaks and
  // a closing parenthesis stay inside one JSON string.
  EXPECT_EQ(settle_error_script(6, "未找到 adb\n\"x\"); alert(1); (\\"),
            R"(window.__kestrix.settle(6,false,"未找到 adb\n\"x\"); alert(1); (\\");)");
}

TEST(Scripts, EventsGoOutAsOneOrderedBatch) {
  // The third event covers two edges: a quote in the name has to be escaped, and an empty payload
  // becomes `null`, since nothing after `"payload":` would make the whole batch a syntax error and
  // lose the other events with it.
  const std::vector<EventView> events{{"scrcpy-log", R"({"session_id":1,"stream":"stdout","text":"a"})"},
                                      {"scrcpy-exit", R"({"code":0,"session_id":1})"},
                                      {"odd\"name", ""}};
  EXPECT_EQ(
      events_script(events),
      R"(window.__kestrix.events([{"event":"scrcpy-log","payload":{"session_id":1,"stream":"stdout","text":"a"}},)"
      R"({"event":"scrcpy-exit","payload":{"code":0,"session_id":1}},{"event":"odd\"name","payload":null}]);)");
}

TEST(ShellArgs, DecodeLikeCommandArguments) {
  EXPECT_EQ(*listen_event_arg({{"event", "scrcpy-log"}}), "scrcpy-log");
  EXPECT_EQ(listen_event_arg(json::object()).error(),
            "invalid args `event` for command `shell:listen`: missing required key");
  EXPECT_FALSE(listen_event_arg({{"event", 1}}));
  EXPECT_EQ(*folder_pick_arg({{"title", "选择 scrcpy 目录"}}), "选择 scrcpy 目录");
  EXPECT_FALSE(folder_pick_arg(json::array()));

  const auto apk =
      file_pick_args(json::parse(R"({"title":"选择要安装的 APK","filters":[{"name":"APK","extensions":["apk"]}]})"));
  ASSERT_TRUE(apk);
  EXPECT_EQ(apk->title, "选择要安装的 APK");
  ASSERT_EQ(apk->filters.size(), 1u);
  EXPECT_EQ(apk->filters[0].name, "APK");
  EXPECT_EQ(apk->filters[0].extensions, std::vector<std::string>{"apk"});
  // Leaving `filters` out is not an error and gives an empty list.
  EXPECT_TRUE(file_pick_args({{"title", "t"}})->filters.empty());

  // In order: not a list, an entry that isn't an object, no `extensions`, no `name`, `extensions`
  // not a list, and an extension that isn't a string.
  for (const char* filters : {R"("apk")", R"([1])", R"([{"name":"A"}])", R"([{"extensions":["apk"]}])",
                              R"([{"name":"A","extensions":"apk"}])", R"([{"name":"A","extensions":[1]}])"}) {
    const auto bad = file_pick_args({{"title", "t"}, {"filters", json::parse(filters)}});
    ASSERT_FALSE(bad) << filters;
    // The message names the top-level argument even when the fault lies deeper, as with the number
    // inside `extensions`.
    EXPECT_NE(bad.error().find("`filters`"), std::string::npos) << bad.error();
  }
}

TEST(ShellArgs, ExtensionsMatchInAnyLetterCase) {
  EXPECT_EQ(extension_glob("apk"), "*.[aA][pP][kK]");
  EXPECT_EQ(extension_glob("APK"), "*.[aA][pP][kK]");
  // Only letters turn into bracket pairs; the inner dot and the digit stay as they are.
  EXPECT_EQ(extension_glob("tar.gz2"), "*.[tT][aA][rR].[gG][zZ]2");
}

TEST(Theme, ArgumentIsOneFlag) {
  EXPECT_EQ(*theme_dark_arg({{"dark", true}}), true);
  EXPECT_EQ(*theme_dark_arg({{"dark", false}}), false);
  EXPECT_EQ(theme_dark_arg(json::object()).error(),
            "invalid args `dark` for command `shell:theme`: missing required key");
  // Nothing is coerced to a flag: a string, a number and null all fail, and so does an array in
  // place of the arguments object.
  for (const char* bad : {R"({"dark":"dark"})", R"({"dark":1})", R"({"dark":null})", "[true]"})
    EXPECT_FALSE(theme_dark_arg(json::parse(bad))) << bad;
}

TEST(Theme, SavedChoiceSurvivesAndAnythingElseIsNone) {
  // The process id keeps test processes running at the same time out of each other's directory.
  // The removal that follows clears what an aborted run with the same id may have left, so the
  // first read really finds no file.
  const auto dir = std::filesystem::temp_directory_path() / ("kx-theme-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  // `sub` does not exist yet, so the first save also has to create the missing parent directories.
  const auto file = dir / "sub" / "theme";
  EXPECT_EQ(read_saved_theme(file), std::nullopt);
  ASSERT_TRUE(save_theme(file, true));
  EXPECT_EQ(read_saved_theme(file), true);
  ASSERT_TRUE(save_theme(file, false));
  // A saved light theme must read back as an engaged `false`; an empty optional does not compare
  // equal to it.
  EXPECT_EQ(read_saved_theme(file), false);
  for (const char* text : {"", "Dark", "blue\n"}) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is read back.
    std::ofstream(file, std::ios::trunc) << text;
    EXPECT_EQ(read_saved_theme(file), std::nullopt) << text;
  }
  // The colours are the page's own background tokens.
  EXPECT_EQ(page_background(true), "#16181d");
  EXPECT_EQ(page_background(false), "#f6f7f9");
  std::filesystem::remove_all(dir);
}

// The extension's case is ignored, as `.CSS` shows, and it is taken from the last path segment
// only: the dot in `/assets.d/blob` belongs to a directory, so that path gets the fallback type.
TEST(Assets, ContentTypesFollowTheExtension) {
  for (const auto& [path, type] : std::initializer_list<std::pair<const char*, const char*>>{
           {"/index.html", "text/html; charset=utf-8"},
           {"/assets/index-AbC.js", "text/javascript; charset=utf-8"},
           {"/assets/index-AbC.CSS", "text/css; charset=utf-8"},
           {"/logo.svg", "image/svg+xml"},
           {"/font.woff2", "font/woff2"},
           {"/assets.d/blob", "application/octet-stream"},
           {"/noext", "application/octet-stream"}})
    EXPECT_EQ(content_type_for(path), type) << path;
}

TEST(Assets, TheEmbeddedPageIsCompleteAndDecodes) {
  std::set<std::string> paths;
  for (const auto& file : embedded_files()) {
    const auto asset = load_asset(file.path);
    ASSERT_TRUE(asset) << file.path;
    EXPECT_EQ(asset->bytes.size(), file.size) << file.path;
    // Strictly smaller: an embedded file that packing does not shrink fails here even if it
    // decodes correctly.
    EXPECT_LT(file.packed_size, file.size) << file.path;
    paths.insert(file.path);
  }
  const auto index = load_asset("/");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->content_type, "text/html; charset=utf-8");
  // Everything the document loads from its own origin is in the table.
  const std::regex reference(R"re((?:src|href)="(/[^"]*)")re");
  // The count keeps the loop from passing without checking anything, should the pattern stop
  // matching the document's markup.
  int references = 0;
  for (std::sregex_iterator it(index->bytes.begin(), index->bytes.end(), reference), end; it != end; ++it, ++references)
    EXPECT_TRUE(paths.contains((*it)[1].str())) << (*it)[1].str();
  EXPECT_GE(references, 2) << "index.html should load a script and a style sheet";
  EXPECT_EQ(load_asset("/missing.js").error(), AssetError::not_found);
  // Lookups need the leading slash; the bare file name is not found even though `/` serves a page.
  EXPECT_EQ(load_asset("index.html").error(), AssetError::not_found);
}

TEST(Assets, ADamagedEntryIsReportedNotServed) {
  // The literal is 9 bytes long, two escapes and seven letters; `\x03` ends before the `g` because
  // that is not a hex digit. Passing this table makes the lookup use it, and `corrupt` rather than
  // `not_found` shows that `/` reached the `/index.html` entry.
  const EmbeddedFile damaged[] = {{"/index.html", "\x1b\x03garbage", 9, 4}};
  EXPECT_EQ(load_asset("/", damaged).error(), AssetError::corrupt);
}

// WebDriver control is reachable only through the one exact option; anything
// else (a typo included) refuses to start rather than running unreachable.
TEST(LaunchOptions, AutomationOnlyByItsExactOption) {
  struct Case {
    std::vector<std::string_view> args;
    bool ok;
    bool automation;
  };
  const std::vector<Case> cases = {
      {{}, true, false},
      {{"--automation"}, true, true},
      {{"--automation", "--automation"}, true, true},
      {{"--automaton"}, false, false},
      {{"--automation=1"}, false, false},
      {{"-automation"}, false, false},
      {{"--automation", "extra"}, false, false},
  };
  for (const auto& c : cases) {
    const auto options = parse_launch_options(c.args);
    // Stops the test on a mismatch, so the branches below only see the expected outcome. The empty
    // check matters because `back()` on an empty vector is undefined.
    ASSERT_EQ(options.has_value(), c.ok) << (c.args.empty() ? "(none)" : c.args.back());
    if (options)
      EXPECT_EQ(options->automation, c.automation);
    else
      EXPECT_NE(options.error().find("unknown argument"), std::string::npos);
  }
}

}  // namespace
}  // namespace kx::shell
