// Reading `adb devices -l` and the facts of device_info.
#include <gtest/gtest.h>

#include "adb_fixture.h"
#include "core/adb/device_facts.h"
#include "core/adb/device_parse.h"
#include "core/adb/devices.h"
#include "core/json.h"
#include "core/tool_limits.h"
#include "core/tools/locator.h"
#include "platform/process.h"
#include "platform/texts.h"

namespace kx {
namespace {

using test::AdbTest;
using test::rule;

// Checks how the text of `adb devices -l` becomes device records and how the output of a device's
// shell becomes its facts. The plain tests feed literal text straight to the parsers, mostly from
// tables of cases, and start no process. The AdbTest cases first lay down what a scripted adb
// shall print with answer(), then run a tool, and compare its result and often the recorded
// command lines. Records are mostly compared as whole JSON text, so a lost field or a changed key
// order fails as well. kPixelSections and script_answer give both kinds of test the same fact
// output.
std::string json_of(const std::vector<Device>& devices) {
  return to_json_text(to_json_array(devices));
}

// One complete listing, header line included, and the exact JSON text it must give. The name also
// becomes part of the test's name, so it has to stay unique after the renaming done below the
// table.
struct ListingCase {
  const char* name;
  const char* listing;
  const char* expected_json;
};

class DeviceListing : public ::testing::TestWithParam<ListingCase> {};

// Comparing the serialized text also pins that an absent field is written as an empty string, not
// as null or left out, and that a line with no state word gives "unknown".
TEST_P(DeviceListing, Parses) {
  EXPECT_EQ(json_of(parse_device_list(GetParam().listing)), GetParam().expected_json);
}

// Together the rows fix the rules of the line parser. In "S device model: product:p model:A
// model:B" the bare key sets an empty model, A replaces it and B replaces A, so the result is "B".
// Underscores in a model turn into spaces, a last one too: "Galaxy_S10_" gives "Galaxy S10 " with
// its final space kept.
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
      // GoogleTest takes only letters, digits and underscores in a parameter name and wants each
      // name once in a suite. "usb port word ignored, CRLF, tabs" turns into
      // "usb_port_word_ignored__CRLF__tabs". Two names that differ just in punctuation would
      // clash.
      std::string name = p.param.name;
      // The reference lets the loop change the string in place. The cast matters because
      // std::isalnum is undefined for negative values, which bytes above 127 are where char is
      // signed.
      for (auto& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// Device lines as adb prints them (`%-22s %s` then its fields, transport.cpp's
// append_transport), read from the right so that serials with spaces and
// states of several words come out whole.
struct DeviceLineCase {
  // Used in the failure trace alone; no expectation depends on it.
  const char* adb;  // which adb prints it
  const char* line;
  const char* serial;
  // One string even when adb prints a whole sentence. For the permission rows it ends just before
  // the `usb:` or `transport_id:` words, and the bracketed link stays in it although it holds a
  // colon.
  const char* state;
  const char* model;
  const char* transport_id;
  // True for host:port serials and for the mDNS names of a connect service.
  bool is_tcpip;
};

// Splitting at the first space would break the paired phone's line: the serial would end at
// "adb-4c753791-lL2him" and "(2)._adb-tls-connect._tcp" would be taken for the state. "(no serial
// number)" has the same trouble. The state words listed here are therefore part of what the parser
// must know; a row for a new state belongs in this table.
TEST(DeviceLines, SerialStateAndFieldsComeOutWhole) {
  const DeviceLineCase cases[] = {
      {"29 (Debian, run)", "127.0.0.1:40001        device product:panther model:Pixel_7 device:panther transport_id:1",
       "127.0.0.1:40001", "device", "Pixel 7", "1", true},
      {"29 (Debian, run)", "127.0.0.1:40003        unauthorized transport_id:3", "127.0.0.1:40003", "unauthorized", "",
       "3", true},
      {"30 and later: a paired phone adb connected by itself",
       "adb-4c753791-lL2him (2)._adb-tls-connect._tcp device product:a53xnseea model:SM_A536B device:a53x "
       "transport_id:4",
       "adb-4c753791-lL2him (2)._adb-tls-connect._tcp", "device", "SM A536B", "4", true},
      {"30 and later", "adb-R58M123-AbCdEf._adb-tls-connect._tcp offline transport_id:9",
       "adb-R58M123-AbCdEf._adb-tls-connect._tcp", "offline", "", "9", true},
      {"all, Linux, user outside plugdev",
       "0123456789ABCDEF       no permissions (user kx is not in the plugdev group); see "
       "[http://developer.android.com/tools/device.html] usb:1-1 transport_id:1",
       "0123456789ABCDEF",
       "no permissions (user kx is not in the plugdev group); see [http://developer.android.com/tools/device.html]", "",
       "1", false},
      {"all, Linux, no udev rule",
       "R58M30ABCDE            no permissions (missing udev rules? user is in the plugdev group); see "
       "[http://developer.android.com/tools/device.html] usb:3-2 transport_id:2",
       "R58M30ABCDE",
       "no permissions (missing udev rules? user is in the plugdev group); see "
       "[http://developer.android.com/tools/device.html]",
       "", "2", false},
      {"all, Linux without a plugdev group",
       "R58M30ABCDE            no permissions; see [http://developer.android.com/tools/device.html] usb:1-1",
       "R58M30ABCDE", "no permissions; see [http://developer.android.com/tools/device.html]", "", "", false},
      {"all: a device that reports no serial",
       "(no serial number)     device usb:1-4 product:x model:Y_2 device:z transport_id:6", "(no serial number)",
       "device", "Y 2", "6", false},
      {"all", "emulator-5554          recovery transport_id:7", "emulator-5554", "recovery", "", "7", false},
      {"all", "R58M                   sideload usb:1-1 transport_id:8", "R58M", "sideload", "", "8", false},
      {"all", "R58M                   bootloader transport_id:8", "R58M", "bootloader", "", "8", false},
      {"all", "R58M                   host transport_id:8", "R58M", "host", "", "8", false},
      {"30 and later", "R58M                   rescue transport_id:8", "R58M", "rescue", "", "8", false},
      {"30 and later", "R58M                   authorizing transport_id:8", "R58M", "authorizing", "", "8", false},
      {"30 and later", "10.0.0.5:5555          connecting transport_id:8", "10.0.0.5:5555", "connecting", "", "8",
       true},
      {"`devices` without -l: a tab", "R58M\toffline", "R58M", "offline", "", "", false},
      {"a serial alone", "localhost:5555", "localhost:5555", "unknown", "", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.adb) + ": " + c.line);
    // The header has to be put in front because the parser drops the first line whatever it holds.
    // Without it the device line itself would be dropped and the list would be empty.
    const auto devices = parse_device_list(std::string("List of devices attached\n") + c.line + "\n");
    // Must be an ASSERT: the lines below read devices[0], which does not exist in an empty list. A
    // failure here ends the whole test, so the rows after it are not tried.
    ASSERT_EQ(devices.size(), 1u);
    // Product and device are not compared here; the DeviceListing table covers them.
    EXPECT_EQ(devices[0].serial, c.serial);
    EXPECT_EQ(devices[0].state, c.state);
    EXPECT_EQ(devices[0].model, c.model);
    EXPECT_EQ(devices[0].transport_id, c.transport_id);
    EXPECT_EQ(devices[0].is_tcpip, c.is_tcpip);
  }
}

// The ending decides, not the beginning: "emulator-5554._adb._tcp" is wireless while
// "emulator-5554" is not. A connect service counts with or without the final DNS root dot.
TEST(DeviceLines, WirelessSerials) {
  const std::pair<const char*, bool> cases[] = {
      {"192.168.1.5:5555", true},
      {"[fe80::1]:5555", true},
      {"adb-4c753791-lL2him (2)._adb-tls-connect._tcp", true},
      {"adb-4c753791-lL2him._adb-tls-connect._tcp.", true},
      {"emulator-5554._adb._tcp", true},
      {"adb-4c753791-lL2him._adb-tls-pairing._tcp", false},  // a pairing service is never a device
      {"R58M30ABCDE", false},
      {"emulator-5554", false},
  };
  // EXPECT lets the remaining rows run after a failure, and the streamed serial tells which row it
  // was.
  for (const auto& [serial, wireless] : cases) EXPECT_EQ(is_wireless_serial(serial), wireless) << serial;
}

// The result is the piece between the first colon and the next one, trimmed. "a: b :c" gives " b "
// and then "b". In the two-line row the second colon is the one after "Override size", so that
// label ends up in the result; wm_value is the function that handles such output. Text without a
// colon comes back untrimmed.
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

// A line counts when it begins, after its indent, with lower-case "level:", so "Level: 50" and
// "battery level: 3" are passed over. The value ends at a further colon, as in "99:extra", and the
// parser adds the percent sign itself. No usable value gives nullopt, not "%".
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
      // Mobile data first: the Wi-Fi route's address is the one to connect to.
      {"10.0.0.0/8 dev rmnet_data1 src 10.1.2.3\n192.168.0.0/24 dev wlan0 src 192.168.0.23\n", "192.168.0.23"},
      {"10.0.0.0/8 dev rmnet_data1 proto kernel scope link src 10.1.2.3\n"
       "192.168.7.0/24 dev wlan1 proto kernel scope link src 192.168.7.40\n",
       "192.168.7.40"},
      {"10.0.0.0/8 dev rmnet src 10.1.2.3\n10.0.2.0/24 dev eth0 src 10.0.2.15\n", "10.1.2.3"},  // no wlan route
      {"192.168.0.0/24 dev wlan0 proto kernel\n10.0.0.0/8 dev rmnet src 10.1.2.3\n", "10.1.2.3"},
      {"a dev wlan0 src\n", std::nullopt},
      {"a dev wlan0 source 1.2.3.4\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(route_source_address(text), expected) << text;
}

// The label picks the value, not the position: the same two lines in either order give 720x1560.
// Indents, empty lines and CR are trimmed away, and output with labels but no value gives nullopt.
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
  // The rule answers this exact argument list.
  answer({rule({"devices", "-l"}, {{"stdout", "List of devices attached\nX device model:Pixel_7\n"}})});
  const auto result = call("list_devices");
  // Stops before the result is dereferenced, which is undefined for a std::expected that holds an
  // error; the streamed text shows that error.
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(
      to_json_text(*result),
      R"([{"serial":"X","state":"device","model":"Pixel 7","product":"","device":"","transport_id":"","is_tcpip":false}])");
  // The whole list of runs is compared, so an additional start of adb fails the test too.
  EXPECT_EQ(adb_calls(), (test::CallList{{"devices", "-l"}}));
}

TEST_F(AdbTest, ListDevicesFromTheCommandLineProgram) {
  answer({rule({"devices", "-l"}, {{"stdout", "List of devices attached\nX offline\n"}})});
  // kestrix-cli inherits SCRCPY_DIR and the private home of this fixture.
  const auto run = platform::run_captured({.program = KX_CLI, .args = {"call", "list_devices", "{}"}, .cwd = {}});
  // A value here means that the program could be run. Its own failure would show in the exit code,
  // which is checked next with its standard error as the message.
  ASSERT_TRUE(run.has_value()) << run.error();
  EXPECT_EQ(run->exit_code, 0u) << run->err;
  // The program prints the tool's JSON and one line end. The "\n" is a literal of its own because
  // a raw string would keep the backslash and the letter as they are.
  EXPECT_EQ(
      run->out,
      R"([{"serial":"X","state":"offline","model":"","product":"","device":"","transport_id":"","is_tcpip":false}])"
      "\n");
}

// With the adb file gone the tool has to answer with the locator's message unchanged. A comparison
// with std::unexpected holds just when the call failed with exactly this text.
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
  // The complaint becomes the error text: its inner line breaks stay and the last one is trimmed
  // off.
  EXPECT_EQ(call("list_devices"),
            std::unexpected(std::string("* daemon not running; starting now at tcp:5037\nADB server didn't ACK\n"
                                        "adb: failed to check server version: cannot connect to daemon")));

  // Blank output with exit code 0 and nothing on standard error is a success. Its one line is
  // dropped as the header, which leaves an empty list.
  answer({rule({"devices", "-l"}, {{"stdout", " \n"}, {"exit", 0}})});
  EXPECT_EQ(to_json_text(*call("list_devices")), "[]");
}

// What a device's shell prints for the fact script: each fact's answer behind
// its boundary line (the empty line before each boundary is the script's own).
std::string script_answer(const std::vector<std::pair<int, std::string>>& sections, bool ended = true) {
  std::string out;
  // The section {0, "Pixel 7\n"} becomes "\n--kestrix-fact-0--\nPixel 7\n\n": the text keeps its
  // own line end and the empty line follows, so a parser has to trim each value.
  for (const auto& [index, text] : sections) out += "\n--kestrix-fact-" + std::to_string(index) + "--\n" + text + "\n";
  // Leaving out the closing boundary imitates output that was cut short.
  if (ended) out += "\n--kestrix-fact-end--\n";
  return out;
}

// Every fact of a Pixel 7 with a display override, a mobile-data route first,
// and its abi property unset.
const std::vector<std::pair<int, std::string>> kPixelSections = {
    {0, "Pixel 7\n"},
    {1, " google \r\n"},
    {2, "14\n"},
    {3, "34\n"},
    {4, "\n"},
    {5, "Physical size: 1080x2400\nOverride size: 720x1600\n"},
    {6, "Physical density: 420\n"},
    {7,
     "10.64.0.0/10 dev rmnet_data1 proto kernel scope link src 10.64.12.9\n"
     "192.168.1.0/24 dev wlan0 proto kernel scope link src 192.168.1.7\n"},
    {8, "Current Battery Service state:\n  AC powered: false\n  level: 78\n"},
};
// The record kPixelSections must give. The brand loses its spaces and CR, the resolution is the
// override, and the address is that of wlan0 although the mobile route stands first. The abi
// section holds just an empty line, which gives null and not "".
constexpr const char* kPixelFacts =
    R"({"model":"Pixel 7","brand":"google","android":"14","sdk":"34","resolution":"720x1600",)"
    R"("density":"420","battery":"78%","ip":"192.168.1.7","abi":null})";

// The serial "S 1" holds a space and must reach adb as one argument, and so must the script. The
// expected script comes from fact_script itself, so its wording is not tested here but in the
// FactSections test of the commands.
TEST_F(AdbTest, DeviceInfoAsksEveryFactInOneRun) {
  answer({rule({"-s", "S 1", "shell", fact_script(FactPart::all)}, {{"stdout", script_answer(kPixelSections)}})});
  const auto result = call("device_info", {{"serial", "S 1"}});
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(to_json_text(*result), kPixelFacts);
  EXPECT_EQ(adb_calls(), (test::CallList{{"-s", "S 1", "shell", fact_script(FactPart::all)}}));
}

TEST_F(AdbTest, DeviceInfoPartsSplitTheBatteryFromTheRest) {
  // Each part is one run of its own script; together they give the record
  // of one run of every fact.
  answer({rule({"-s", "S", "shell", fact_script(FactPart::quick)}, {{"stdout", script_answer(kPixelSections)}}),
          rule({"-s", "S", "shell", fact_script(FactPart::slow)}, {{"stdout", script_answer({kPixelSections[8]})}})});
  const auto quick = call("device_info", {{"serial", "S"}, {"part", "quick"}});
  ASSERT_TRUE(quick.has_value()) << quick.error();
  // The quick part never fills the battery, even from text that holds one.
  EXPECT_EQ((*quick)["battery"], nullptr);
  EXPECT_EQ((*quick)["model"], "Pixel 7");
  const auto slow = call("device_info", {{"serial", "S"}, {"part", "slow"}});
  ASSERT_TRUE(slow.has_value()) << slow.error();
  // The output held section 8 alone, and the other eight facts are still present as null, so both
  // parts have the same shape and can be merged.
  EXPECT_EQ(to_json_text(*slow), R"({"model":null,"brand":null,"android":null,"sdk":null,"resolution":null,)"
                                 R"("density":null,"battery":"78%","ip":null,"abi":null})");
  // One run for each part, counted before the unknown part below is tried.
  EXPECT_EQ(adb.calls().size(), 2u);
  // An unknown part is refused with its name in the text; it does not fall back to every fact.
  EXPECT_EQ(call("device_info", {{"serial", "S"}, {"part", "battery"}}),
            std::unexpected(std::string("未知的设备信息部分: battery")));
}

// The output is an owned string because script_answer builds it at run time. The expected text is
// a bare pointer, so whatever it points to must outlive the table.
struct SectionCase {
  const char* name;
  std::string out;
  FactPart part;
  const char* expected_json;
};

// Any boundary line ends the section before it, even one with a number no fact has: after
// "--kestrix-fact-99--" the word "noise" belongs to nothing and the model stays "Pixel 7". A value
// cut in the middle is kept as far as it came, so "goo" is reported as the brand.
TEST(FactSections, EachFactFromItsOwnSectionOnly) {
  // Has to be a named variable: a row keeps its c_str(), and a pointer into a temporary would
  // dangle once the table is built.
  const auto all_null = to_json_text(to_json(DeviceInfo{}));
  const SectionCase cases[] = {
      {"every fact", script_answer(kPixelSections), FactPart::all, kPixelFacts},
      {"nothing printed (unauthorized, offline: adb spoke on standard error)", "", FactPart::all, all_null.c_str()},
      // A phone without `wm` and `ip`: the commands' complaints went to
      // /dev/null, so their sections are empty, and the others stand.
      {"missing commands leave only their facts null",
       script_answer({{0, "Nexus 5\n"},
                      {1, "google\n"},
                      {2, "6.0.1\n"},
                      {3, "23\n"},
                      {4, "armeabi-v7a\n"},
                      {5, ""},
                      {6, ""},
                      {7, ""},
                      {8, "  level: 12\n"}}),
       FactPart::all,
       R"({"model":"Nexus 5","brand":"google","android":"6.0.1","sdk":"23","resolution":null,)"
       R"("density":null,"battery":"12%","ip":null,"abi":"armeabi-v7a"})"},
      {"an answer cut short leaves the facts after the cut null", script_answer({{0, "Pixel 7\n"}, {1, "goo"}}, false),
       FactPart::all,
       R"({"model":"Pixel 7","brand":"goo","android":null,"sdk":null,"resolution":null,)"
       R"("density":null,"battery":null,"ip":null,"abi":null})"},
      // Old phones ran the shell on a terminal, which ends lines with CR LF.
      {"terminal line ends", "\r\n--kestrix-fact-0--\r\nNexus 5\r\n\r\n--kestrix-fact-6--\r\nPhysical density: 480\r\n",
       FactPart::all,
       R"({"model":"Nexus 5","brand":null,"android":null,"sdk":null,"resolution":null,)"
       R"("density":"480","battery":null,"ip":null,"abi":null})"},
      {"a value without its line end still ends before the boundary",
       "\n--kestrix-fact-0--\nPixel 7\n--kestrix-fact-1--\ngoogle", FactPart::all,
       R"({"model":"Pixel 7","brand":"google","android":null,"sdk":null,"resolution":null,)"
       R"("density":null,"battery":null,"ip":null,"abi":null})"},
      {"the slow part reads the battery alone", script_answer(kPixelSections), FactPart::slow,
       R"({"model":null,"brand":null,"android":null,"sdk":null,"resolution":null,)"
       R"("density":null,"battery":"78%","ip":null,"abi":null})"},
      {"an unknown boundary is no fact's section", "\n--kestrix-fact-0--\nPixel 7\n--kestrix-fact-99--\nnoise\n",
       FactPart::all,
       R"({"model":"Pixel 7","brand":null,"android":null,"sdk":null,"resolution":null,)"
       R"("density":null,"battery":null,"ip":null,"abi":null})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(to_json_text(to_json(parse_fact_sections(c.out, c.part))), c.expected_json);
  }
}

// Looks at the script's text without running it. The redirection must directly follow each
// command, since one complaint on standard output would land in that fact's section and be read as
// its value. The semicolon lets the next command run even when this one fails.
TEST(FactSections, EveryCommandDropsItsErrorsAndStandsBehindItsBoundary) {
  const auto script = fact_script(FactPart::all);
  for (const auto* command : {"getprop ro.product.model", "wm size", "wm density", "dumpsys battery", "ip route"})
    EXPECT_NE(script.find(std::string(command) + " 2>/dev/null;"), std::string::npos) << command << "\n" << script;
  // Reading the battery belongs to the slow part, so the quick script must not contain its
  // command, and the slow one asks for no property.
  EXPECT_EQ(fact_script(FactPart::quick).find("dumpsys"), std::string::npos);
  EXPECT_EQ(fact_script(FactPart::slow).find("getprop"), std::string::npos);
}

// The rule list is empty, so the second argument answers whatever run is made. Unlike
// list_devices, which turns such a complaint into its error, device_info succeeds here with a
// record of nulls, even though adb exits with 1.
TEST_F(AdbTest, DeviceInfoNeverTakesAnErrorMessageForAFact) {
  // An unauthorized device (adb 29, run): adb explains on standard error and
  // prints nothing on standard output.
  answer({}, {{"stderr",
               "error: device unauthorized.\nThis adb server's $ADB_VENDOR_KEYS is not set\nTry 'adb kill-server' "
               "if that seems wrong.\nOtherwise check for a confirmation dialog on your device.\n"},
              {"exit", 1}});
  const auto info = device_info(state, "S 1");
  ASSERT_TRUE(info.has_value()) << info.error();
  EXPECT_EQ(to_json_text(to_json(*info)), to_json_text(to_json(DeviceInfo{})));
  // A run without facts is not repeated.
  EXPECT_EQ(adb.calls().size(), 1u);
}

TEST_F(AdbTest, DeviceInfoFailsWhenItsRunCannotBeMade) {
  // No adb: the locator's text, and nothing is started.
  fs::remove(adb.path());
  EXPECT_EQ(call("device_info", {{"serial", "S"}}), std::unexpected(no_adb_text()));
  // The object needs a name so that it lasts to the end of the test; an unnamed one would be
  // destroyed at once. The adb file is still missing, yet the answer is now the one about the
  // folder, so that check comes first.
  test::ScopedEnv no_folder("SCRCPY_DIR", nullptr);
  EXPECT_EQ(call("device_info", {{"serial", "S"}}),
            std::unexpected(std::string(kx::platform::text(kx::platform::Text::NoScrcpyDir))));
}

TEST_F(AdbTest, DeviceInfoAgainstAHungAdbFailsAfterOneLimit) {
  // An adb that never answers (and ignores a polite end): one run meets its
  // limit, the call answers that, and no second run is started.
  ToolLimits limits = tool_limits();
  // The limits are shared by the tests in this process, so the old ones are kept for putting back.
  const ToolLimits saved = limits;
  // Lowering this one limit is enough to end the run, which shows that device_info runs under the
  // listing limit.
  limits.listing = std::chrono::milliseconds(300);
  set_tool_limits(limits);
  answer({}, {{"wait", true}, {"ignore_term", true}});
  const auto result = call("device_info", {{"serial", "S"}});
  // Restored before the checks, so later tests get the usual limits however these turn out.
  set_tool_limits(saved);
  // The text is built from the adb path and the 300 ms, so a run ended by another limit would not
  // match.
  EXPECT_EQ(result, std::unexpected(platform::time_limit_text(adb.path(), std::chrono::milliseconds(300))));
  // The time-limit text shows that one run was made; under Wine the tool may
  // be ended before it has written down its call, so at most one is recorded.
  EXPECT_LE(adb.calls().size(), 1u);
}

}  // namespace
}  // namespace kx
