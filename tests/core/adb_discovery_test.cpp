// Finding phones on the network through `adb mdns services`.
#include <gtest/gtest.h>

#include <chrono>

#include "adb_fixture.h"
#include "core/adb/mdns.h"
#include "core/tool_limits.h"
#include "core/tools/locator.h"

namespace kx {
namespace {

using test::AdbTest;

// What adb prints for one phone that offers both services, in the forms of
// the releases that know the command.
struct Format {
  const char* release;
  const char* stdout_text;
};

const Format kFormats[] = {
    // adb 30 and 31: the resolver's type keeps the DNS root dot.
    {"30",
     "List of discovered mdns services\n"
     "adb-R5CT1234567-qWeRtY\t_adb-tls-connect._tcp.\t192.168.1.23:41357\n"
     "adb-R5CT1234567-qWeRtY\t_adb-tls-pairing._tcp.\t192.168.1.23:37011\n"},
    // adb 33 and later: no dot.
    {"34",
     "List of discovered mdns services\n"
     "adb-R5CT1234567-qWeRtY\t_adb-tls-connect._tcp\t192.168.1.23:41357\n"
     "adb-R5CT1234567-qWeRtY\t_adb-tls-pairing._tcp\t192.168.1.23:37011\n"},
    // Spaces instead of a tab, a line ending in CRLF and a daemon notice.
    {"spaced",
     "* daemon started successfully\r\n"
     "List of discovered mdns services\r\n"
     "adb-R5CT1234567-qWeRtY   _adb-tls-connect._tcp.   192.168.1.23:41357\r\n"
     "adb-R5CT1234567-qWeRtY _adb-tls-pairing._tcp 192.168.1.23:37011\r\n"},
};

TEST(MdnsParse, ReadsEveryReleasesFormat) {
  const std::vector<std::vector<std::string>> expected = {
      {"adb-R5CT1234567-qWeRtY", "_adb-tls-connect._tcp", "connect", "192.168.1.23:41357"},
      {"adb-R5CT1234567-qWeRtY", "_adb-tls-pairing._tcp", "pairing", "192.168.1.23:37011"},
  };
  for (const auto& format : kFormats) {
    std::vector<std::vector<std::string>> got;
    for (const auto& s : parse_mdns_services(format.stdout_text)) got.push_back({s.name, s.service, s.kind, s.address});
    EXPECT_EQ(got, expected) << format.release;
  }
}

TEST(MdnsParse, KeepsNamesWithSpacesAndSkipsWhatIsNotAService) {
  struct Case {
    const char* line;
    std::vector<std::string> service;  // name, type, kind, address; empty: skipped
  };
  const Case cases[] = {
      {"Pixel 7 of Ana\t_adb-tls-pairing._tcp.\t10.0.0.5:40001",
       {"Pixel 7 of Ana", "_adb-tls-pairing._tcp", "pairing", "10.0.0.5:40001"}},
      {"adb-EMU\t_adb._tcp.\t10.0.0.6:5555", {"adb-EMU", "_adb._tcp", "connect", "10.0.0.6:5555"}},
      {"adb-X\t_adb-tls-connect._tcp.local.\t[fe80::1]:41000",
       {"adb-X", "_adb-tls-connect._tcp", "connect", "[fe80::1]:41000"}},
      {"printer\t_ipp._tcp.\t10.0.0.7:631", {}},
      {"adb-X\t_adb-tls-connect._tcp.", {}},
      {"adb-X\t_adb-tls-connect._tcp.\tno-port", {}},
      {"List of discovered mdns services", {}},
      {"   ", {}},
  };
  for (const auto& c : cases) {
    const auto found = parse_mdns_services(c.line);
    if (c.service.empty()) {
      EXPECT_TRUE(found.empty()) << c.line;
      continue;
    }
    ASSERT_EQ(found.size(), 1u) << c.line;
    EXPECT_EQ((std::vector<std::string>{found[0].name, found[0].service, found[0].kind, found[0].address}), c.service)
        << c.line;
  }
}

TEST_F(AdbTest, DiscoveryAnswersACompactRecordOfWhatAdbFound) {
  answer({test::rule({"mdns", "services"}, {{"stdout", kFormats[0].stdout_text}})});
  const auto result = call("adb_mdns_services");
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(
      to_json_text(*result),
      R"({"supported":true,"services":[)"
      R"({"name":"adb-R5CT1234567-qWeRtY","service":"_adb-tls-connect._tcp","kind":"connect","address":"192.168.1.23:41357"},)"
      R"({"name":"adb-R5CT1234567-qWeRtY","service":"_adb-tls-pairing._tcp","kind":"pairing","address":"192.168.1.23:37011"}]})");
  EXPECT_EQ(adb_calls(), (test::CallList{{"mdns", "services"}}));
}

TEST_F(AdbTest, DiscoveryAsksTheChosenServer) {
  // A remote server browses its own network; the rule answers only the run
  // that names it.
  answer({test::rule({"-H", "10.0.0.2", "-P", "5037", "mdns", "services"}, {{"stdout", kFormats[1].stdout_text}})});
  const auto result = call("adb_mdns_services", {{"server", "10.0.0.2:5037"}});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ((*result)["services"].size(), 2u);
  EXPECT_EQ(adb_calls(), (test::CallList{{"-H", "10.0.0.2", "-P", "5037", "mdns", "services"}}));

  // A server that is no address is refused before adb runs.
  EXPECT_FALSE(call("adb_mdns_services", {{"server", "nohost"}}).has_value());
  EXPECT_EQ(adb_calls().size(), 1u);
}

TEST_F(AdbTest, DiscoveryTellsATooOldAdbFromAFailingOne) {
  struct Case {
    const char* what;
    nlohmann::json answer;
    bool supported;     // when the call succeeds
    const char* error;  // the error text, when it fails
  };
  const Case cases[] = {
      {"nothing found yet", {{"stdout", "List of discovered mdns services\n"}}, true, nullptr},
      {"adb 29", {{"stderr", "adb: unknown command mdns\n"}, {"exit", 1}}, false, nullptr},
      {"older adb prints its usage",
       {{"stderr", "Android Debug Bridge version 1.0.32\nRevision 09a0d98bebce-android\n\n -a   - directs adb...\n"},
        {"exit", 1}},
       false,
       nullptr},
      {"no server",
       {{"stderr", "cannot connect to daemon at tcp:5037: Connection refused\n"}, {"exit", 1}},
       true,
       "cannot connect to daemon at tcp:5037: Connection refused"},
      {"silent failure", {{"exit", 3}}, true, "adb mdns services 失败（退出代码 3）"},
  };
  for (const auto& c : cases) {
    answer({test::rule({"mdns", "services"}, c.answer)});
    const auto result = call("adb_mdns_services");
    if (c.error) {
      ASSERT_FALSE(result) << c.what;
      EXPECT_EQ(result.error(), c.error) << c.what;
      continue;
    }
    ASSERT_TRUE(result) << c.what << ": " << result.error();
    EXPECT_EQ((*result)["supported"], c.supported) << c.what;
    EXPECT_TRUE((*result)["services"].empty()) << c.what;
  }
}

TEST_F(AdbTest, DiscoveryGivesUpAfterItsOwnShortLimit) {
  // Every other limit is far longer than adb's delay: only the discovery
  // limit can end this run.
  const ToolLimits before = tool_limits();
  set_tool_limits({.listing = std::chrono::seconds(60),
                   .connection = std::chrono::seconds(60),
                   .transfer = std::chrono::seconds(60),
                   .long_run = std::chrono::seconds(60),
                   .discovery = std::chrono::milliseconds(300)});
  answer({test::rule({"mdns", "services"}, {{"delay_ms", 3000}, {"stdout", kFormats[1].stdout_text}})});
  const auto result = call("adb_mdns_services");
  set_tool_limits(before);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with(adb_file_name() + " 未在 ")) << result.error();
}

TEST_F(AdbTest, DiscoveryWithoutAdbSaysSo) {
  fs::remove(adb.path());
  const auto result = call("adb_mdns_services");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), no_adb_text());
}

}  // namespace
}  // namespace kx
