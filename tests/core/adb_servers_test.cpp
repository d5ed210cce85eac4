// Other machines' adb servers: their addresses, how runs reach them, the
// saved list, and reading adb's device tracking.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "adb_fixture.h"
#include "core/adb/batch.h"
#include "core/adb/devices.h"
#include "core/adb/servers.h"
#include "core/adb/track_frames.h"
#include "core/json.h"
#include "core/tools/config_file.h"
#include "core/tools/locator.h"

namespace kx {
namespace {

using test::AdbTest;
using test::rule;

TEST(ServerAddress, AcceptsNamesAndAddressesWithAPort) {
  struct Case {
    const char* text;
    const char* host;  // nullptr: refused
    int port;
    const char* shown;
  };
  const Case cases[] = {
      {"lab-7.example.com:5037", "lab-7.example.com", 5037, "lab-7.example.com:5037"},
      {"192.168.1.20:5037", "192.168.1.20", 5037, "192.168.1.20:5037"},
      {"[fd00::5]:5038", "fd00::5", 5038, "[fd00::5]:5038"},
      {"[::1]:1", "::1", 1, "[::1]:1"},
      {"[::ffff:10.0.0.1]:65535", "::ffff:10.0.0.1", 65535, "[::ffff:10.0.0.1]:65535"},
      {"host", nullptr, 0, ""},
      {"host:", nullptr, 0, ""},
      {"host:0", nullptr, 0, ""},
      {"host:65536", nullptr, 0, ""},
      {"host:50x7", nullptr, 0, ""},
      {":5037", nullptr, 0, ""},
      {"fd00::5:5037", nullptr, 0, ""},  // IPv6 without brackets: where would the port start?
      {"[fd00::5::6]:5037", nullptr, 0, ""},
      {"[lab]:5037", nullptr, 0, ""},
      {"-H:5037", nullptr, 0, ""},  // would reach adb as an option
      {"bad_name:5037", nullptr, 0, ""},
      {"a..b:5037", nullptr, 0, ""},
      {"host :5037", nullptr, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto server = parse_server(c.text);
    if (c.host == nullptr) {
      EXPECT_FALSE(server.has_value()) << server->text();
      if (!server) {
        EXPECT_FALSE(server.error().empty());
      }
      continue;
    }
    ASSERT_TRUE(server.has_value()) << server.error();
    EXPECT_EQ(server->host, c.host);
    EXPECT_EQ(server->port, c.port);
    EXPECT_EQ(server->text(), c.shown);
    // The text it is saved and shown as reads back as the same server.
    EXPECT_EQ(parse_server(server->text()), server);
  }
  EXPECT_TRUE(parse_server("")->local());
}

TEST(ServerAddress, AdbIsToldWhereTheServerIs) {
  EXPECT_EQ(server_args(AdbServer{}), std::vector<std::string>{});
  EXPECT_EQ(with_server(*parse_server("10.0.0.2:5037"), {"devices", "-l"}),
            (std::vector<std::string>{"-H", "10.0.0.2", "-P", "5037", "devices", "-l"}));
  // adb makes "tcp:HOST:PORT" of them: an IPv6 host keeps its brackets.
  EXPECT_EQ(server_args(*parse_server("[fd00::5]:5038")), (std::vector<std::string>{"-H", "[fd00::5]", "-P", "5038"}));
}

TEST(TrackedUpdates, LengthPrefixedPiecesInAnyCut) {
  const std::string one = "127.0.0.1:40001        device product:panther model:Pixel_7 device:panther transport_id:1\n";
  char prefix[5];
  std::snprintf(prefix, sizeof prefix, "%04x", static_cast<unsigned>(one.size()));
  const std::string stream = "0000" + std::string(prefix) + one + "0000";
  // The same bytes read whole, byte by byte, and cut in the middle of a length.
  for (const std::size_t piece : {stream.size(), std::size_t{1}, std::size_t{6}}) {
    SCOPED_TRACE(piece);
    TrackFrames frames;
    std::vector<std::string> updates;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
      auto got = frames.feed(std::string_view(stream).substr(at, piece));
      updates.insert(updates.end(), got.begin(), got.end());
    }
    EXPECT_EQ(updates, (std::vector<std::string>{"", one, ""}));
    EXPECT_FALSE(frames.broken());
  }
  // Upper-case hex digits are lengths too.
  TrackFrames upper;
  EXPECT_EQ(upper.feed("000Aabcdefghij"), std::vector<std::string>{"abcdefghij"});
}

TEST(TrackedUpdates, AnythingButALengthEndsTheStream) {
  TrackFrames frames;
  // A complaint where a length should be: nothing after it is read.
  EXPECT_TRUE(frames.feed("0000error: unknown command\n").size() == 1);
  EXPECT_TRUE(frames.broken());
  EXPECT_TRUE(frames.feed("0000").empty());
}

struct SavedServers : AdbTest {
  fs::path file() const { return *config_path(); }
};

TEST_F(SavedServers, AddedAndRemovedServersAreSavedBesideTheFolder) {
  ASSERT_TRUE(write_config(file(), "/opt/scrcpy").has_value());
  auto added = call("add_adb_server", {{"addr", "10.0.0.2:5037"}});
  ASSERT_TRUE(added.has_value()) << added.error();
  added = call("add_adb_server", {{"addr", "[fd00::5]:5038"}});
  ASSERT_TRUE(added.has_value()) << added.error();
  // The same server again changes nothing.
  added = call("add_adb_server", {{"addr", "10.0.0.2:5037"}});
  ASSERT_TRUE(added.has_value()) << added.error();
  EXPECT_EQ(to_json_text(*added), R"([{"server":"10.0.0.2:5037","reachable":false},)"
                                  R"({"server":"[fd00::5]:5038","reachable":false}])");
  EXPECT_EQ(read_saved_dir(file()), "/opt/scrcpy");
  EXPECT_EQ(read_saved_servers(file()), (std::vector<std::string>{"10.0.0.2:5037", "[fd00::5]:5038"}));

  // Saving the folder again keeps the servers.
  ASSERT_TRUE(write_config(file(), "/opt/other").has_value());
  EXPECT_EQ(read_saved_servers(file()).size(), 2u);

  const auto removed = call("remove_adb_server", {{"addr", "10.0.0.2:5037"}});
  ASSERT_TRUE(removed.has_value()) << removed.error();
  EXPECT_EQ(read_saved_servers(file()), std::vector<std::string>{"[fd00::5]:5038"});
  EXPECT_EQ(read_saved_dir(file()), "/opt/other");
  EXPECT_EQ(to_json_text(*call("adb_servers")), R"([{"server":"[fd00::5]:5038","reachable":false}])");

  for (const char* bad : {"", "nohost", "host:99999", "fd00::5:5038"})
    EXPECT_FALSE(call("add_adb_server", {{"addr", bad}}).has_value()) << bad;
  EXPECT_EQ(read_saved_servers(file()).size(), 1u);
}

TEST_F(SavedServers, ListingAsksEveryServerAndLabelsItsDevices) {
  ASSERT_TRUE(write_saved_servers(file(), {"10.0.0.2:5037", "10.0.0.3:5037", "not a server"}).has_value());
  answer(
      {rule({"devices", "-l"}, {{"stdout", "List of devices attached\nL1 device model:Here\n"}}),
       rule({"-H", "10.0.0.2", "-P", "5037", "devices", "-l"},
            {{"stdout", "List of devices attached\nR1 device model:There\n"}}),
       // A server that cannot be reached adds no device and fails nothing.
       rule({"-H", "10.0.0.3", "-P", "5037", "devices", "-l"},
            {{"stderr", "* cannot start server on remote host\nerror: cannot connect to daemon at tcp:10.0.0.3:5037\n"},
             {"exit", 1}})});
  const auto listed = call("list_devices");
  ASSERT_TRUE(listed.has_value()) << listed.error();
  ASSERT_EQ(listed->size(), 2u) << to_json_text(*listed);
  EXPECT_EQ((*listed)[0]["serial"], "L1");
  EXPECT_FALSE((*listed)[0].contains("server"));
  EXPECT_EQ((*listed)[1]["serial"], "R1");
  EXPECT_EQ((*listed)[1]["server"], "10.0.0.2:5037");
}

TEST_F(AdbTest, DeviceCallsGoToTheDevicesServer) {
  answer({}, {{"stdout", ""}});
  ASSERT_TRUE(call("device_info", {{"serial", "R1"}, {"server", "10.0.0.2:5037"}, {"part", "quick"}}).has_value());
  ASSERT_TRUE(call("adb_batch", {{"serials", {"L1", "R1"}}, {"args", {"reboot"}}, {"servers", {"", "10.0.0.2:5037"}}})
                  .has_value());
  auto calls = adb_calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ((std::vector<std::string>(calls[0].begin(), calls[0].begin() + 6)),
            (std::vector<std::string>{"-H", "10.0.0.2", "-P", "5037", "-s", "R1"}));
  std::sort(calls.begin() + 1, calls.end());
  EXPECT_EQ(calls[1], (test::ArgList{"-H", "10.0.0.2", "-P", "5037", "-s", "R1", "reboot"}));
  EXPECT_EQ(calls[2], (test::ArgList{"-s", "L1", "reboot"}));

  // A server that is no address, or a list that does not match the serials,
  // is refused before adb runs.
  EXPECT_FALSE(call("device_info", {{"serial", "R1"}, {"server", "nohost"}}).has_value());
  EXPECT_FALSE(call("adb_batch", {{"serials", {"L1", "R1"}}, {"args", {"reboot"}}, {"servers", {""}}}).has_value());
  EXPECT_EQ(adb.calls().size(), 3u);
}

TEST_F(AdbTest, ABatchReportsItsProgressAndKeepsEachResultInItsPlace) {
  // Each device answers with its own serial, the first ones slowest, so the
  // runs end out of order.
  std::vector<nlohmann::json> rules;
  std::vector<std::string> serials;
  for (int i = 0; i < 20; ++i) {
    std::string serial = "D";
    serial += std::to_string(i);
    serials.push_back(serial);
    rules.push_back(rule({"-s", serial, "get-state"}, {{"stdout", serial + "\n"}, {"delay_ms", i < 4 ? 300 : 0}}));
  }
  answer(rules);
  std::vector<std::pair<std::size_t, std::size_t>> progress;
  const auto results =
      run_batch(state, serials, {"get-state"}, nullptr,
                {.progress = [&](std::size_t done, std::size_t total) { progress.emplace_back(done, total); }});
  ASSERT_EQ(results.size(), serials.size());
  for (std::size_t i = 0; i < serials.size(); ++i) {
    EXPECT_EQ(results[i].serial, serials[i]);
    EXPECT_EQ(results[i].output, serials[i]);
  }
  ASSERT_EQ(progress.size(), serials.size());
  for (std::size_t i = 0; i < progress.size(); ++i) EXPECT_EQ(progress[i], std::make_pair(i + 1, serials.size()));

  // Through the command, the page hears it as events named by the job.
  ASSERT_TRUE(call("adb_batch", {{"serials", {"D0", "D1"}}, {"args", {"get-state"}}, {"job", "j1"}}).has_value());
  std::vector<std::string> seen;
  for (const auto event : events.take(100))
    if (event.name == "batch-progress") seen.emplace_back(event.payload_json);
  EXPECT_EQ(seen,
            (std::vector<std::string>{R"({"job":"j1","done":1,"total":2})", R"({"job":"j1","done":2,"total":2})"}));
}

}  // namespace
}  // namespace kx
