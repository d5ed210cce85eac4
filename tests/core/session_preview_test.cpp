// The command-line preview.
#include "core/sessions/preview.h"
#include "session_fixture.h"

namespace kx::test {
namespace {

using Argv = std::vector<std::string>;

struct PreviewCase {
  const char* name;
  std::optional<fs::path> folder;
  std::string serial;
  Argv args;
  std::string expected;
};

class Preview : public ::testing::TestWithParam<PreviewCase> {};

TEST_P(Preview, FollowsTheQuotingRules) {
  const auto& c = GetParam();
  EXPECT_EQ(preview_command(c.folder, c.serial, c.args), c.expected);
}

const fs::path kFolder = "/opt/my scrcpy";

INSTANTIATE_TEST_SUITE_P(
    Table, Preview,
    ::testing::Values(
        PreviewCase{"FolderSerialTwoOptions",
                    kFolder,
                    "R58M",
                    {"--no-audio", "--max-size=1024"},
                    R"("/opt/my scrcpy/scrcpy" -s R58M --no-audio --max-size=1024)"},
        PreviewCase{"NoFolderBareWord", std::nullopt, "R58M", {"--no-audio"}, "scrcpy -s R58M --no-audio"},
        PreviewCase{"EmptySerialNoDashSNoDoubleSpace", std::nullopt, "", {"--no-audio"}, "scrcpy --no-audio"},
        PreviewCase{"NothingButTheProgram", std::nullopt, "", {}, "scrcpy"},
        PreviewCase{
            "SpaceMeansQuotes", std::nullopt, "", {"--window-title=My phone"}, R"(scrcpy "--window-title=My phone")"},
        PreviewCase{"QuoteWithoutSpaceLeftAlone", std::nullopt, "", {R"(--x=a"b)"}, R"(scrcpy --x=a"b)"},
        PreviewCase{"InnerQuotesNotEscaped", std::nullopt, "", {R"(--x=a "b" \c)"}, R"(scrcpy "--x=a "b" \c")"},
        PreviewCase{"TabIsNotASpace", std::nullopt, "", {"a\tb"}, "scrcpy a\tb"},
        PreviewCase{"EmptyElementKept", std::nullopt, "", {"", "--a"}, "scrcpy  --a"},
        PreviewCase{"SerialNeverQuoted", std::nullopt, "my dev", {}, "scrcpy -s my dev"},
        PreviewCase{"FolderEndingInSeparator", fs::path("/opt/x/"), "", {}, R"("/opt/x/scrcpy")"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(SessionFixture, BuildCommandUsesTheFolderAsItResolvesNow) {
  const nlohmann::json args = {{"serial", "S"}, {"args", {"--a b"}}};
  EXPECT_EQ(*call("build_command", args), "\"" + (folder / "scrcpy").string() + "\" -s S \"--a b\"");
  // Whether the program is there does not matter; without any folder the bare word stands.
  fs::remove(scrcpy.path());
  EXPECT_EQ(*call("build_command", args), "\"" + (folder / "scrcpy").string() + "\" -s S \"--a b\"");
  state.dir_override.reset();
  EXPECT_EQ(*call("build_command", args), "scrcpy -s S \"--a b\"");
}

}  // namespace
}  // namespace kx::test
