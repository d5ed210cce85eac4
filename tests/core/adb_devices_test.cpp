// Reading `adb devices -l` and the nine facts of device_info.
#include <gtest/gtest.h>

#include "adb_fixture.h"
#include "core/adb/device_parse.h"
#include "core/adb/devices.h"
#include "core/json.h"
#include "core/tools/locator.h"

namespace kx {
namespace {

using test::AdbTest;
using test::rule;

std::string json_of(const std::vector<Device>& devices) {
  return to_json_text(to_json_array(devices));
}

struct ListingCase {
  const char* name;
  const char* listing;
  const char* expected_json;
};

class DeviceListing : public ::testing::TestWithParam<ListingCase> {};

TEST_P(DeviceListing, Parses) {
  EXPECT_EQ(json_of(parse_device_list(GetParam().listing)), GetParam().expected_json);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DeviceListing,
    ::testing::Values(
        ListingCase{"header only", "List of devices attached\n\n", "[]"}, ListingCase{"empty", "", "[]"},
        ListingCase{
            "serial only", "List of devices attached\nABC123\n",
            R"([{"serial":"ABC123","state":"unknown","model":"","product":"","device":"","transport_id":"","is_tcpip":false}])"},
        ListingCase{
            "network device with every key",
            "List of devices attached\n192.168.1.5:5555 device product:x model:Mi_9 device:cepheus transport_id:3\n",
            R"([{"serial":"192.168.1.5:5555","state":"device","model":"Mi 9","product":"x","device":"cepheus","transport_id":"3","is_tcpip":true}])"},
        ListingCase{
            "usb port word ignored, CRLF, tabs",
            "List of devices attached\r\nR58M  \t device usb:1-1 product:a model:Galaxy_S10_ device:b "
            "transport_id:7\r\n",
            R"([{"serial":"R58M","state":"device","model":"Galaxy S10 ","product":"a","device":"b","transport_id":"7","is_tcpip":false}])"},
        ListingCase{
            "unauthorized with transport id", "List of devices attached\nemulator-5554 unauthorized transport_id:11",
            R"([{"serial":"emulator-5554","state":"unauthorized","model":"","product":"","device":"","transport_id":"11","is_tcpip":false}])"},
        ListingCase{
            "bare key and a later key winning", "List of devices attached\nS device model: product:p model:A model:B\n",
            R"([{"serial":"S","state":"device","model":"B","product":"p","device":"","transport_id":"","is_tcpip":false}])"},
        ListingCase{
            "keys compared with case", "List of devices attached\nS device Model:X PRODUCT:Y\n",
            R"([{"serial":"S","state":"device","model":"","product":"","device":"","transport_id":"","is_tcpip":false}])"},
        ListingCase{
            "notices and blank lines skipped, order kept",
            "List of devices attached\n* daemon started successfully\n\n   \nA device\n \t\nB offline\n",
            R"([{"serial":"A","state":"device","model":"","product":"","device":"","transport_id":"","is_tcpip":false},)"
            R"({"serial":"B","state":"offline","model":"","product":"","device":"","transport_id":"","is_tcpip":false}])"},
        // Older clients print daemon notices first: the first line goes as the
        // header, and the real header that follows is never a device.
        ListingCase{
            "notice before the header",
            "* daemon not running; starting now at tcp:5037\n* daemon started successfully\nList of devices "
            "attached\nA device\n",
            R"([{"serial":"A","state":"device","model":"","product":"","device":"","transport_id":"","is_tcpip":false}])"},
        ListingCase{
            "first line dropped whatever it is", "A device\nB device\n",
            R"([{"serial":"B","state":"device","model":"","product":"","device":"","transport_id":"","is_tcpip":false}])"}),
    [](const auto& p) {
      std::string name = p.param.name;
      for (auto& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

TEST(DeviceFactParsing, AfterFirstColon) {
  const std::pair<const char*, const char*> cases[] = {
      {"Physical size: 1080x2400", "1080x2400"},
      {"no colon at all ", "no colon at all "},  // the whole text, as it is
      {"a: b :c", "b"},
      {"label:", ""},
      {"Physical size: 1080x2400\nOverride size: 720x1600", "1080x2400\nOverride size"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(after_first_colon(text), expected) << text;
}

TEST(DeviceFactParsing, BatteryLevelFromTheFirstLevelLine) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"Current Battery Service state:\n  AC powered: false\n  level: 85\n  scale: 100\n", "85%"},
      {"  level:\n  level: 40\n", std::nullopt},  // the first line decides, even when empty
      {"\tlevel: 7 \r\n", "7%"},
      {"  Level: 50\n  battery level: 3\n", std::nullopt},
      {"", std::nullopt},
      {"  level: 99:extra\n", "99%"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(battery_level(text), expected) << text;
}

TEST(DeviceFactParsing, AddressAfterSrc) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"192.168.0.0/24 dev wlan0 proto kernel scope link src 192.168.0.23 \n", "192.168.0.23"},
      {"10.0.0.0/8 dev rmnet src 10.1.2.3\n192.168.0.0/24 dev wlan0 src 192.168.0.23\n", "10.1.2.3"},
      {"a dev wlan0 src\n", std::nullopt},
      {"a dev wlan0 source 1.2.3.4\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(route_source_address(text), expected) << text;
}

TEST(DeviceFactParsing, WindowManagerValueIsTheOneInEffect) {
  // What `wm size` and `wm density` print, with and without a display override.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"Physical density: 440\n", "440"},
      {"Physical size: 1080x2340\r\n", "1080x2340"},
      {"Physical size: 1080x2340\nOverride size: 720x1560\n", "720x1560"},
      {"Override size: 720x1560\nPhysical size: 1080x2340\n", "720x1560"},
      {"Physical density: 420\nOverride density: 450\n", "450"},
      {"  Physical density: 420\r\n\n  Override density: 450  \r\n", "450"},
      {"Physical size: 1080x2340\nOverride size:\n", "1080x2340"},  // an empty override changes nothing
      {"Override density: 450\n", "450"},
      {"  \n", std::nullopt},
      {"Physical size:\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(wm_value(text), expected) << text;
}

TEST_F(AdbTest, ListDevicesRunsDevicesDashL) {
  answer({rule({"devices", "-l"}, {{"stdout", "List of devices attached\nX device model:Pixel_7\n"}})});
  const auto result = call("list_devices");
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(
      to_json_text(*result),
      R"([{"serial":"X","state":"device","model":"Pixel 7","product":"","device":"","transport_id":"","is_tcpip":false}])");
  EXPECT_EQ(adb_calls(), (test::CallList{{"devices", "-l"}}));
}

TEST_F(AdbTest, ListDevicesFromTheCommandLineProgram) {
  answer({rule({"devices", "-l"}, {{"stdout", "List of devices attached\nX offline\n"}})});
  // kestrix-cli inherits SCRCPY_DIR and the private home of this fixture.
  const auto run = platform::run_captured({.program = KX_CLI, .args = {"call", "list_devices", "{}"}, .cwd = {}});
  ASSERT_TRUE(run.has_value()) << run.error();
  EXPECT_EQ(run->exit_code, 0u) << run->err;
  EXPECT_EQ(
      run->out,
      R"([{"serial":"X","state":"offline","model":"","product":"","device":"","transport_id":"","is_tcpip":false}])"
      "\n");
}

TEST_F(AdbTest, ListDevicesPassesOnTheRunnerError) {
  fs::remove(adb.path());
  EXPECT_EQ(call("list_devices"), std::unexpected(no_adb_text()));
}

TEST_F(AdbTest, ListDevicesTakesAComplaintOnStandardErrorForAFailure) {
  // What adb prints when its server cannot be started: no line of it is a device.
  answer({rule({"devices", "-l"}, {{"stderr",
                                    "* daemon not running; starting now at tcp:5037\n"
                                    "ADB server didn't ACK\n"
                                    "adb: failed to check server version: cannot connect to daemon\n"},
                                   {"exit", 1}})});
  EXPECT_EQ(call("list_devices"),
            std::unexpected(std::string("* daemon not running; starting now at tcp:5037\nADB server didn't ACK\n"
                                        "adb: failed to check server version: cannot connect to daemon")));

  answer({rule({"devices", "-l"}, {{"stdout", " \n"}, {"exit", 0}})});
  EXPECT_EQ(to_json_text(*call("list_devices")), "[]");
}

const test::ArgList kInfoRuns[] = {
    {"-s", "S 1", "shell", "getprop", "ro.product.model"},
    {"-s", "S 1", "shell", "getprop", "ro.product.brand"},
    {"-s", "S 1", "shell", "getprop", "ro.build.version.release"},
    {"-s", "S 1", "shell", "getprop", "ro.build.version.sdk"},
    {"-s", "S 1", "shell", "getprop", "ro.product.cpu.abi"},
    {"-s", "S 1", "shell", "wm", "size"},
    {"-s", "S 1", "shell", "wm", "density"},
    {"-s", "S 1", "shell", "dumpsys", "battery"},
    {"-s", "S 1", "shell", "ip", "route"},
};

TEST_F(AdbTest, DeviceInfoMakesNineRunsInOrder) {
  answer({rule(kInfoRuns[0], {{"stdout", "Pixel 7\n"}}), rule(kInfoRuns[1], {{"stdout", " google \r\n"}}),
          rule(kInfoRuns[2], {{"stdout", "14\n"}}), rule(kInfoRuns[3], {{"stdout", "34\n"}}),
          rule(kInfoRuns[4], {{"stdout", "\n"}}),  // unset property
          rule(kInfoRuns[5], {{"stdout", "Physical size: 1080x2400\nOverride size: 720x1600\n"}}),
          rule(kInfoRuns[6], {{"stdout", "Physical density: 420\n"}}),
          rule(kInfoRuns[7], {{"stdout", "Current Battery Service state:\n  AC powered: false\n  level: 78\n"}}),
          rule(kInfoRuns[8], {{"stdout", "192.168.1.0/24 dev wlan0 proto kernel scope link src 192.168.1.7\n"}})});
  const auto result = call("device_info", {{"serial", "S 1"}});
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(to_json_text(*result),
            R"({"model":"Pixel 7","brand":"google","android":"14","sdk":"34","resolution":"720x1600",)"
            R"("density":"420","battery":"78%","ip":"192.168.1.7","abi":null})");
  EXPECT_EQ(adb_calls(), (std::vector(std::begin(kInfoRuns), std::end(kInfoRuns))));
}

TEST_F(AdbTest, DeviceInfoNeverTakesAnErrorMessageForAFact) {
  // An unauthorized device: adb explains on standard error and prints nothing
  // on standard output, for every one of the nine runs.
  answer({}, {{"stderr", "adb: device unauthorized.\nThis adb server's $ADB_VENDOR_KEYS is not set\n"}, {"exit", 1}});
  const DeviceInfo info = device_info(state, "S 1");
  EXPECT_EQ(
      to_json_text(to_json(info)),
      R"({"model":null,"brand":null,"android":null,"sdk":null,"resolution":null,"density":null,"battery":null,"ip":null,"abi":null})");
  EXPECT_EQ(adb.calls().size(), 9u);
}

TEST_F(AdbTest, DeviceInfoWithoutAdbIsAllNull) {
  fs::remove(adb.path());
  const auto result = call("device_info", {{"serial", "S"}});
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(to_json_text(*result), to_json_text(to_json(DeviceInfo{})));
}

}  // namespace
}  // namespace kx
