// Sessions and scrcpy's listings for a phone of another machine's adb server:
// what scrcpy is started with, what the preview shows, what the record keeps.
#include <algorithm>
#include <map>

#include "core/sessions/preview.h"
#include "core/sessions/server_route.h"
#include "platform/command_text.h"
#include "platform/texts.h"
#include "session_fixture.h"

namespace kx::test {
namespace {

using Env = std::map<std::string, std::string>;
using Argv = std::vector<std::string>;

TEST(ServerRoute, ScrcpyFindsTheServerAndItsTunnelOnThatMachine) {
  struct Case {
    std::string server;
    Argv args;
    EnvVars env;
    Argv route_args;
  };
  const Case cases[] = {
      {"", {"--no-audio"}, {}, {}},
      {"10.0.0.2:5037", {}, {{"ADB_SERVER_SOCKET", "tcp:10.0.0.2:5037"}}, {"--tunnel-host=10.0.0.2"}},
      // scrcpy takes only an IPv4 address as the tunnel host: a name is resolved.
      {"localhost:5038", {}, {{"ADB_SERVER_SOCKET", "tcp:localhost:5038"}}, {"--tunnel-host=127.0.0.1"}},
      // The user's own tunnel (an SSH one) stands; the server is still the one asked.
      {"10.0.0.2:5037",
       {"--tunnel-host=127.0.0.1", "--tunnel-port=27200"},
       {{"ADB_SERVER_SOCKET", "tcp:10.0.0.2:5037"}},
       {}},
      {"10.0.0.2:5037", {"--tunnel-host", "127.0.0.1"}, {{"ADB_SERVER_SOCKET", "tcp:10.0.0.2:5037"}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server);
    const auto route = session_route(*parse_server(c.server), c.args);
    ASSERT_TRUE(route.has_value()) << route.error();
    EXPECT_EQ(route->env, c.env);
    EXPECT_EQ(route->args, c.route_args);
  }
}

TEST(ServerRoute, NoTunnelHostScrcpyCouldUseIsARefusal) {
  const auto v6 = session_route(*parse_server("[fd00::5]:5037"), {});
  ASSERT_FALSE(v6.has_value());
  EXPECT_EQ(v6.error(), platform::text(platform::Text::TunnelNeedsIpv4, {{"server", "[fd00::5]:5037"}}));
  const auto unknown = session_route(*parse_server("no-such-host.invalid:5037"), {});
  ASSERT_FALSE(unknown.has_value());
  EXPECT_TRUE(unknown.error().starts_with(
      platform::text(platform::Text::HostNotResolved, {{"host", "no-such-host.invalid"}, {"error", ""}})))
      << unknown.error();
  // The listings open no tunnel: the server's address is all they need.
  EXPECT_EQ(server_env(*parse_server("[fd00::5]:5037")), (EnvVars{{"ADB_SERVER_SOCKET", "tcp:[fd00::5]:5037"}}));
}

TEST_F(SessionFixture, ASessionOnAnotherServersPhoneIsStartedThroughThatServer) {
  answer({{"default", {{"exit", 0}}}});
  const auto far = call("launch_scrcpy",
                        {{"serial", "R58M"}, {"args", {"--no-audio"}}, {"title", "t"}, {"server", "10.0.0.2:5037"}});
  ASSERT_TRUE(far.has_value()) << far.error();
  // The session keeps the page's arguments and its server.
  EXPECT_EQ((*far)["args"], Json(Argv{"--no-audio"}));
  EXPECT_EQ((*far)["server"], "10.0.0.2:5037");
  const auto near = call("launch_scrcpy", {{"serial", "R58M"}, {"args", Argv{}}, {"title", "t"}});
  ASSERT_TRUE(near.has_value()) << near.error();
  EXPECT_FALSE(near->contains("server"));

  // Each scrcpy notes its call once it runs, after the launch has answered.
  ASSERT_TRUE(eventually([&] { return scrcpy.calls().size() == 2; })) << "waited for both scrcpy runs to start";
  auto calls = scrcpy.calls();
  std::ranges::sort(calls, {}, [](const Call& c) { return c.args.size(); });
  EXPECT_EQ(calls[1].args, (Argv{"-s", "R58M", "--tunnel-host=10.0.0.2", "--no-audio"}));
  EXPECT_EQ(calls[1].env, (Env{{"ADB_SERVER_SOCKET", "tcp:10.0.0.2:5037"}}));
  EXPECT_EQ(calls[0].args, (Argv{"-s", "R58M"}));
  EXPECT_EQ(calls[0].env, Env{});

  // A route that cannot be made starts nothing and takes no id.
  const auto refused =
      call("launch_scrcpy", {{"serial", "R58M"}, {"args", Argv{}}, {"title", "t"}, {"server", "[fd00::5]:5037"}});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), platform::text(platform::Text::TunnelNeedsIpv4, {{"server", "[fd00::5]:5037"}}));
  EXPECT_EQ(scrcpy.calls().size(), 2u);
  EXPECT_EQ(state.sessions.next_id(), (*near)["id"].get<std::uint32_t>() + 1);
}

TEST_F(SessionFixture, ThePreviewAndTheListingsGoThroughTheServerToo) {
  const auto line = call("build_command", {{"serial", "R58M"}, {"args", {"--no-audio"}}, {"server", "10.0.0.2:5037"}});
  ASSERT_TRUE(line.has_value()) << line.error();
  EXPECT_EQ(line->get<std::string>(), preview_command(folder, "R58M", {"--tunnel-host=10.0.0.2", "--no-audio"},
                                                      {{"ADB_SERVER_SOCKET", "tcp:10.0.0.2:5037"}}));
  EXPECT_TRUE(line->get<std::string>().find("ADB_SERVER_SOCKET=tcp:10.0.0.2:5037") != std::string::npos) << *line;

  const auto route = call("session_route", {{"server", "10.0.0.2:5037"}, {"args", Argv{}}});
  ASSERT_TRUE(route.has_value()) << route.error();
  EXPECT_EQ(to_json_text(*route),
            R"({"env":[{"name":"ADB_SERVER_SOCKET","value":"tcp:10.0.0.2:5037"}],"args":["--tunnel-host=10.0.0.2"]})");
  EXPECT_FALSE(call("session_route", {{"server", "no port"}}).has_value());

  answer({{"default", {{"stdout", "apps"}}}});
  const auto listed = call("scrcpy_query", {{"serial", "R58M"}, {"query", "--list-apps"}, {"server", "10.0.0.2:5037"}});
  ASSERT_TRUE(listed.has_value()) << listed.error();
  ASSERT_EQ(scrcpy.calls().size(), 1u);
  EXPECT_EQ(scrcpy.calls()[0].args, (Argv{"-s", "R58M", "--list-apps"}));
  EXPECT_EQ(scrcpy.calls()[0].env, (Env{{"ADB_SERVER_SOCKET", "tcp:10.0.0.2:5037"}}));
}

}  // namespace
}  // namespace kx::test
