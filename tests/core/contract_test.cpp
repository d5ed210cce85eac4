// The contract the page is typed from: each command decodes the arguments its
// table entry declares, in that order, and each record's JSON has exactly the
// keys and types described for it.
#include "core/bridge/contract.h"

#include <gtest/gtest.h>

#include <map>

#include "core/adb/mdns.h"
#include "core/adb/wireless.h"
#include "core/app_state.h"
#include "core/bridge/dispatch.h"
#include "core/bridge/records.h"
#include "core/events.h"
#include "support/fake_tools.h"

namespace kx {
namespace {

using shape::Type;

// A value of the type that every decoder accepts.
nlohmann::json accepted(const Type& type) {
  switch (type.kind) {
    case Type::Kind::text:
      return "x";
    case Type::Kind::whole:
      return 1;
    case Type::Kind::boolean:
      return true;
    case Type::Kind::list:
      return nlohmann::json::array();
    case Type::Kind::one_of:
      return type.texts.front();
    default:
      return nullptr;
  }
}

struct Contract : ::testing::Test {
  EventQueue events;
  AppState state{events};
  // An empty scrcpy folder: nothing a call might start can be found.
  test::TempDir empty;
  void SetUp() override { state.dir_override = empty.path(); }

  std::string why;
  bool conforms(const Json& value, const Type& type) { return shape::conforms(value, type, core_records(), &why); }
};

// Declared key by declared key: the keys before it valid, it of no type any
// decoder takes. The rejection must name it; a handler that decodes keys in
// another order, or another key, names that one instead.
TEST_F(Contract, EveryCommandDecodesItsDeclaredArgumentsInOrder) {
  for (const auto& spec : command_table().specs()) {
    nlohmann::json args = nlohmann::json::object();
    for (const auto& field : spec.args) {
      SCOPED_TRACE(spec.name + " " + field.key);
      nlohmann::json call = args;
      call[field.key] = nlohmann::json{{"not", "a value of any argument type"}};
      const auto answer = command_table().dispatch(spec.name, call, state);
      ASSERT_TRUE(answer.has_value());
      ASSERT_FALSE(answer->has_value()) << answer->value().dump();
      EXPECT_EQ(answer->error().find("invalid args `" + field.key + "` for command `" + spec.name + "`"), 0u)
          << answer->error();
      args[field.key] = accepted(field.type);
    }
  }
}

TEST_F(Contract, EveryCommandDescribesItsAnswer) {
  for (const auto& spec : command_table().specs())
    EXPECT_NE(spec.result.kind, Type::Kind::any) << spec.name << " answers a shape the page cannot be told";
}

TEST_F(Contract, RecordsAreWrittenAsDescribed) {
  const ToolPaths no_tools;
  const ToolPaths tools{"/t", "/t/scrcpy", "/t/adb", "scrcpy 3.1", "/home/me/Videos"};
  const Device device{"S", "device", "M", "p", "d", "3", true};
  DeviceInfo info;
  info.model = "M";
  const Session session{7, "S", "T", {"--a"}, 42, false};
  const BatchResult result{"S", false, "out", "error: device offline"};
  const LogLine line{3, "stderr", "ERROR: x"};
  const ExitNotice notice{-1, 3};
  AdbVersion old_adb;
  const AdbVersion adb = parse_adb_version("Version 34.0.5-10900879\n");
  const MdnsDiscovery found{true, {{"adb-X", "_adb-tls-pairing._tcp", "pairing", "10.0.0.2:37011"}}};
  const std::pair<Json, Type> cases[] = {
      {to_json(no_tools), shape::record("ToolPaths")},
      {to_json(tools), shape::record("ToolPaths")},
      {to_json(device), shape::record("Device")},
      {to_json(info), shape::record("DeviceInfo")},
      {to_json(session), shape::record("Session")},
      {to_json(result), shape::record("BatchResult")},
      {to_json(line), shape::record("LogLine")},
      {Json::parse(log_line_json_text(line)), shape::record("LogLine")},
      {to_json(notice), shape::record("ExitNotice")},
      {to_json(old_adb), shape::record("AdbVersion")},
      {to_json(adb), shape::record("AdbVersion")},
      {to_json(found), shape::record("MdnsDiscovery")},
      {to_json(MdnsDiscovery{false, {}}), shape::record("MdnsDiscovery")},
  };
  for (const auto& [json, type] : cases) EXPECT_TRUE(conforms(json, type)) << json.dump() << ": " << why;
}

TEST_F(Contract, AnswersHaveTheirDeclaredShape) {
  // Commands that answer without any tool.
  const std::pair<const char*, const char*> calls[] = {
      {"get_paths", "{}"},
      {"list_sessions", "{}"},
      {"clear_sessions", "{}"},
      {"selftest_enabled", "{}"},
      {"cancel_batch", "{}"},
      {"build_command", R"({"serial":"S","args":["--a b"]})"},
      {"adb_batch", R"({"serials":[],"args":[]})"},
  };
  std::map<std::string, CommandSpec, std::less<>> specs;
  for (auto& spec : command_table().specs()) specs.emplace(spec.name, spec);
  for (const auto& [name, args] : calls) {
    SCOPED_TRACE(name);
    const auto answer = command_table().dispatch(name, nlohmann::json::parse(args), state);
    ASSERT_TRUE(answer.has_value() && answer->has_value());
    EXPECT_TRUE(conforms(**answer, specs.at(name).result)) << (*answer)->dump() << ": " << why;
  }
}

// The checker the tests above rely on finds each kind of difference.
TEST_F(Contract, AShapeCheckFindsWhereARecordDiffers) {
  const std::pair<const char*, const char*> differing[] = {
      {R"({"session_id":1,"code":0,"reason":"exited","signal":null})", "code: expected this key here"},
      {R"({"code":0})", "session_id: expected this key here"},
      {R"({"code":0,"session_id":1,"reason":"exited","signal":null,"extra":2})", "extra: key not described"},
      {R"({"code":"0","session_id":1,"reason":"exited","signal":null})", "code: expected an integer"},
      {R"({"code":0,"session_id":1,"reason":"gone","signal":null})",
       R"(reason: expected one of the listed texts, got "gone")"},
      {R"([])", "value: expected a ExitNotice record"},
  };
  for (const auto& [text, where] : differing) {
    EXPECT_FALSE(conforms(Json::parse(text), shape::record("ExitNotice"))) << text;
    EXPECT_EQ(why, where) << text;
  }
  EXPECT_FALSE(conforms(Json::parse(R"({"supported":true,"services":[{"name":"n","service":"s","kind":"usb",)"
                                    R"("address":"a"}]})"),
                        shape::record("MdnsDiscovery")));
  EXPECT_EQ(why, R"(services[0].kind: expected one of the listed texts, got "usb")");
}

}  // namespace
}  // namespace kx
