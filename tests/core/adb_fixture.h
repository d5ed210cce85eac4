#pragma once
// A scrcpy folder holding a simulated adb, found through SCRCPY_DIR, with every
// other input of the folder resolution pointing into a private folder.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/bridge/dispatch.h"
#include "core/events.h"
#include "support/fake_tools.h"

namespace kx {
namespace fs = std::filesystem;
}

namespace kx::test {

// One adb invocation's arguments, and the invocations of a test in order.
using ArgList = std::vector<std::string>;
using CallList = std::vector<ArgList>;

// A scenario rule answering exactly these arguments.
inline nlohmann::json rule(const ArgList& args, nlohmann::json answer) {
  answer["args"] = args;
  return answer;
}

struct AdbTest : ::testing::Test, PrivateEnvironment {
  fs::path tools = tmp.path() / "tools";
  FakeTool scrcpy{tools, "scrcpy"};
  FakeTool adb{tools, "adb"};
  ScopedEnv env_tools{"SCRCPY_DIR", tools.c_str()};
  EventQueue events;
  AppState state{events};

  void answer(std::vector<nlohmann::json> rules, nlohmann::json fallback = nullptr) const {
    nlohmann::json scenario = {{"rules", rules}};
    if (!fallback.is_null()) scenario["default"] = fallback;
    adb.scenario(scenario);
  }

  CallList adb_calls() const {
    CallList out;
    for (auto& call : adb.calls()) out.push_back(call.args);
    return out;
  }

  CommandResult call(std::string_view name, const nlohmann::json& args = nlohmann::json::object()) {
    return *command_table().dispatch(name, args, state);
  }
};

}  // namespace kx::test
