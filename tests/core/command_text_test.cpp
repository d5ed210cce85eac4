// The command line the preview shows, by each shell's quoting rule: the
// table is shared with the page's tests, so both sides write the same text.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "command_text_cases.h"
#include "core/sessions/preview.h"

namespace kx {
namespace {

using platform::QuotingRule;

struct Row {
  std::string name;
  // Stays empty when the case gives null for the program, which is distinct from an empty string.
  std::optional<std::string> program;
  std::string serial;
  std::vector<std::string> args;
  std::string posix, windows;
  EnvVars env;
};

// Apart from env, a key missing from a case makes at() throw, so a malformed table fails the test
// instead of dropping a row.
std::vector<Row> shared_rows() {
  std::vector<Row> rows;
  const auto table = nlohmann::json::parse(kCommandTextCases);
  for (const auto& c : table.at("cases")) {
    // The values are matched to Row's fields by position, so both must keep the same order; env
    // comes last and starts empty.
    Row row{c.at("name").get<std::string>(),   std::nullopt,
            c.at("serial").get<std::string>(), c.at("args").get<std::vector<std::string>>(),
            c.at("posix").get<std::string>(),  c.at("windows").get<std::string>()};
    if (!c.at("program").is_null()) row.program = c.at("program").get<std::string>();
    // Each variable is a two-element array, name then value, and their order in the table is kept.
    if (c.contains("env"))
      for (const auto& variable : c.at("env")) row.env.emplace_back(variable.at(0), variable.at(1));
    rows.push_back(std::move(row));
  }
  return rows;
}

TEST(CommandText, EachRuleWritesTheSharedTable) {
  const auto rows = shared_rows();
  // With no rows the loop below would pass without checking anything.
  ASSERT_FALSE(rows.empty());
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(command_text(row.program, row.serial, row.args, QuotingRule::posix, row.env), row.posix);
    EXPECT_EQ(command_text(row.program, row.serial, row.args, QuotingRule::windows, row.env), row.windows);
  }
}

TEST(CommandText, PreviewFollowsThisSystemsRule) {
  // Spaces, double quotes and a dollar sign make the expected text depend on quoting.
  const std::vector<std::string> args = {R"(--window-title=My Phone "A" $HOME)"};
  EXPECT_EQ(preview_command(std::nullopt, "S", args),
            command_text(std::nullopt, "S", args, platform::native_quoting()));
}

}  // namespace
}  // namespace kx
