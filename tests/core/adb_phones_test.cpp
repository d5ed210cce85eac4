// Device facts and listings from the real adb client talking to simulated
// phones.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "core/adb/batch.h"
#include "core/adb/device_tracker.h"
#include "core/adb/devices.h"
#include "core/adb/wireless.h"
#include "core/json.h"
#include "phone_farm.h"
#include "support/fact_runs.h"

namespace kx {
namespace {

using test::FakePhones;
using test::RealAdbTest;

// How many shell commands each phone was asked to run, from fake_adbd's log.
std::map<int, int> shell_runs_per_port(const std::filesystem::path& events) {
  std::map<int, int> runs;
  std::ifstream in(events);
  for (std::string line; std::getline(in, line);) {
    const auto event = nlohmann::json::parse(line, nullptr, false);
    if (event.is_discarded() || event.value("event", "") != "open") continue;
    if (event.value("service", "").starts_with("shell")) ++runs[event.value("port", 0)];
  }
  return runs;
}

int port_of(const std::string& serial) {
  return std::stoi(serial.substr(serial.rfind(':') + 1));
}

TEST_F(RealAdbTest, OneRunGivesTheRecordOfOneRunPerFactOnEveryProfile) {
  const std::vector<std::string> profiles = {"pixel7", "galaxy_a54", "legacy", "unauthorized", "no_wm_ip"};
  const auto phone_log = tmp.path() / "events.jsonl";
  FakePhones phones(profiles, phone_log);
  ASSERT_NO_FATAL_FAILURE(test::attach(port, phones));

  for (std::size_t i = 0; i < profiles.size(); ++i) {
    SCOPED_TRACE(profiles[i]);
    const auto& serial = phones.serials[i];
    const auto reference = test::facts_one_run_each(state, serial);
    ASSERT_TRUE(reference.has_value()) << reference.error();
    // fake_adbd keeps its log open: the runs are counted from here on.
    const int runs_before = shell_runs_per_port(phone_log)[port_of(serial)];
    const auto info = device_info(state, serial);
    ASSERT_TRUE(info.has_value()) << info.error();
    EXPECT_EQ(to_json_text(to_json(*info)), to_json_text(to_json(*reference)));
    // The two parts together are the same record again.
    auto quick = device_info(state, serial, FactPart::quick);
    const auto slow = device_info(state, serial, FactPart::slow);
    ASSERT_TRUE(quick.has_value() && slow.has_value());
    merge_facts(*quick, *slow, FactPart::slow);
    EXPECT_EQ(to_json_text(to_json(*quick)), to_json_text(to_json(*reference)));
    if (!phones.unauthorized[i]) {
      // One shell for every fact, then one for each part.
      EXPECT_EQ(shell_runs_per_port(phone_log)[port_of(serial)] - runs_before, 3);
    }
  }
  // What the profiles hold, so that the comparison above compared facts.
  const auto pixel = device_info(state, phones.serials[0]);
  ASSERT_TRUE(pixel.has_value());
  EXPECT_EQ(pixel->model, "Pixel 7");
  EXPECT_EQ(pixel->battery, "78%");
  const auto bare = device_info(state, phones.serials[4]);
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(to_json_text(to_json(*bare)),
            R"({"model":"Bare Board","brand":"example","android":"11","sdk":"30","resolution":null,)"
            R"("density":null,"battery":"64%","ip":null,"abi":"armeabi-v7a"})");
}

TEST_F(RealAdbTest, ASlowBatteryHoldsBackNoOtherFact) {
  FakePhones phones({"slow_battery"});
  ASSERT_NO_FATAL_FAILURE(test::attach(port, phones));
  const auto started = std::chrono::steady_clock::now();
  std::expected<DeviceInfo, std::string> slow = std::unexpected("not asked");
  std::thread battery([&] { slow = device_info(state, phones.serials[0], FactPart::slow); });
  const auto quick = device_info(state, phones.serials[0], FactPart::quick);
  const auto quick_took = std::chrono::steady_clock::now() - started;
  battery.join();
  ASSERT_TRUE(quick.has_value()) << quick.error();
  EXPECT_EQ(quick->model, "Slow Battery");
  EXPECT_EQ(quick->android, "13");
  // The phone takes 10 s over its battery dump.
  EXPECT_LT(quick_took, std::chrono::seconds(5));
  ASSERT_TRUE(slow.has_value()) << slow.error();
  EXPECT_EQ(slow->battery, "50%");
}

}  // namespace
}  // namespace kx

namespace kx {
namespace {

using test::FakePhones;
using test::RealAdbTest;

// The device lists the tracker has sent, newest last.
struct SeenLists {
  EventQueue& events;
  std::vector<nlohmann::json> lists;

  // Waits up to `limit` for a list that satisfies `wanted`; the newest such
  // list, or null (with what was seen in the failure message of the caller).
  template <typename Wanted>
  nlohmann::json wait_for(Wanted wanted, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      for (const auto event : events.take(1000))
        if (event.name == kDevicesChanged) lists.push_back(nlohmann::json::parse(event.payload_json));
      for (auto it = lists.rbegin(); it != lists.rend(); ++it)
        if (wanted(*it)) return *it;
      if (std::chrono::steady_clock::now() >= deadline) return nullptr;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  std::string last() const { return lists.empty() ? "(no list)" : lists.back().dump(); }
};

// The state of the serial in a sent list; "" when it is not listed.
std::string state_in(const nlohmann::json& list, const std::string& serial) {
  for (const auto& device : list)
    if (device["serial"] == serial) return device["state"];
  return "";
}

TEST_F(RealAdbTest, TheTrackedListFollowsAPhoneComingAndGoing) {
  ASSERT_NE(test::real_adb(port, {"start-server"}).find("daemon"), std::string::npos);
  state.tracker.follow({AdbServer{}});
  SeenLists seen{events};
  // The server's first answer: no phone yet.
  ASSERT_FALSE(seen.wait_for([](const auto& list) { return list.empty(); }, std::chrono::seconds(5)).is_null())
      << "no first list; last seen: " << seen.last();

  FakePhones phones({"pixel7"});
  const auto serial = phones.serials.at(0);
  ASSERT_NE(test::real_adb(port, {"connect", serial}).find("connected to"), std::string::npos);
  const auto arrived = seen.wait_for([&](const auto& list) { return state_in(list, serial) == "device"; });
  ASSERT_FALSE(arrived.is_null()) << "waited 10 s for " << serial << " as a device; last seen: " << seen.last();
  // The same record list_devices gives.
  const auto listed = list_devices(state);
  ASSERT_TRUE(listed.has_value()) << listed.error();
  EXPECT_EQ(arrived, nlohmann::json::parse(to_json_text(to_json_array(*listed))));

  phones.stop();
  (void)test::real_adb(port, {"disconnect", serial});
  EXPECT_FALSE(seen.wait_for([&](const auto& list) { return state_in(list, serial).empty(); }).is_null())
      << "waited 10 s for " << serial << " to leave; last seen: " << seen.last();
}

// The live list's own adb must not start a server while Kestrix restarts
// it: the restart's start would then fail ("failed to start daemon").
TEST_F(RealAdbTest, ARestartWhileTheListIsFollowedSucceedsAndThePhoneComesBack) {
  FakePhones phones({"pixel7"});
  ASSERT_NO_FATAL_FAILURE(test::attach(port, phones));
  const auto serial = phones.serials.at(0);
  state.tracker.follow({AdbServer{}});
  SeenLists seen{events};
  ASSERT_FALSE(seen.wait_for([&](const auto& list) { return state_in(list, serial) == "device"; }).is_null())
      << "waited 10 s for " << serial << "; last seen: " << seen.last();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    seen.lists.clear();
    const auto restarted = adb_kill_server(state);
    ASSERT_TRUE(restarted.has_value()) << restarted.error();
    EXPECT_FALSE(seen.wait_for([&](const auto& list) { return state_in(list, serial) == "device"; }).is_null())
        << "waited 10 s for " << serial << " after the restart; last seen: " << seen.last();
  }
}

// Another adb client that runs while adb is restarted starts a server of its
// own between the stop and the start; the restart still ends with a server
// running, and says so.
TEST_F(RealAdbTest, ARestartSucceedsWhileAnotherClientStartsTheServer) {
  FakePhones phones({"pixel7"});
  ASSERT_NO_FATAL_FAILURE(test::attach(port, phones));
  std::atomic<bool> done = false;
  std::thread other([&] {
    while (!done) (void)test::real_adb(port, {"devices"});
  });
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    const auto restarted = adb_kill_server(state);
    EXPECT_TRUE(restarted.has_value()) << restarted.error();
  }
  done = true;
  other.join();
  EXPECT_TRUE(test::listening(port)) << "no server runs after the restarts";
}

TEST_F(RealAdbTest, EachServerKeepsItsOwnPhonesAndADeadOneMarksOnlyItsOwn) {
  const int other = test::private_server_port();
  servers.push_back(other);
  const AdbServer remote{"127.0.0.1", static_cast<std::uint16_t>(other)};
  FakePhones here({"pixel7"});
  FakePhones there({"galaxy_a54"});
  ASSERT_NO_FATAL_FAILURE(test::attach(port, here));
  ASSERT_NO_FATAL_FAILURE(test::attach(other, there));
  const auto& mine = here.serials.at(0);
  const auto& theirs = there.serials.at(0);

  state.tracker.follow({AdbServer{}, remote});
  SeenLists seen{events};
  const auto both = seen.wait_for(
      [&](const auto& list) { return state_in(list, mine) == "device" && state_in(list, theirs) == "device"; });
  ASSERT_FALSE(both.is_null()) << "waited 10 s for both phones; last seen: " << seen.last();
  // The local server's phones first; the other's carry their server.
  ASSERT_EQ(both.size(), 2u) << both.dump();
  EXPECT_EQ(both[0]["serial"], mine);
  EXPECT_FALSE(both[0].contains("server"));
  EXPECT_EQ(both[1]["server"], "127.0.0.1:" + std::to_string(other));

  // A call for the other server's phone goes to that server: the local one
  // does not know it.
  const auto far = device_info(state, theirs, FactPart::quick, remote);
  ASSERT_TRUE(far.has_value()) << far.error();
  EXPECT_EQ(far->model, "SM-A546B");
  const auto near = device_info(state, theirs, FactPart::quick);
  ASSERT_TRUE(near.has_value()) << near.error();
  EXPECT_FALSE(near->model.has_value());
  const auto results = run_batch(state, {mine, theirs}, {"get-state"}, nullptr, {.servers = {AdbServer{}, remote}});
  ASSERT_EQ(results.size(), 2u);
  EXPECT_TRUE(results[0].ok && results[1].ok) << results[0].output << " / " << results[1].output;

  // The other server ends: only its phone is marked, within seconds.
  (void)test::real_adb(other, {"kill-server"});
  const auto cut =
      seen.wait_for([&](const auto& list) { return state_in(list, theirs) == kUnreachable; }, std::chrono::seconds(5));
  ASSERT_FALSE(cut.is_null()) << "waited 5 s for " << theirs << " to be unreachable; last seen: " << seen.last();
  EXPECT_EQ(state_in(cut, mine), "device");
  EXPECT_FALSE(state.tracker.reachable(remote));
  // The local server's phone still answers at once.
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(device_info(state, mine, FactPart::quick).has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));

  // It comes back, and so does its phone, without being asked.
  ASSERT_NO_FATAL_FAILURE(test::attach(other, there));
  EXPECT_FALSE(seen.wait_for([&](const auto& list) { return state_in(list, theirs) == "device"; }).is_null())
      << "waited 10 s for " << theirs << " to return; last seen: " << seen.last();
}

TEST_F(RealAdbTest, AHundredPhonesEachAnswerInTheirOwnRecord) {
  const std::vector<std::string> kinds = {"pixel7", "galaxy_a54", "legacy"};
  const std::map<std::string, std::string> model_of = {
      {"pixel7", "Pixel 7"}, {"galaxy_a54", "SM-A546B"}, {"legacy", "Nexus 5"}};
  std::vector<std::string> profiles;
  for (int i = 0; i < 100; ++i) profiles.push_back(kinds[i % kinds.size()]);
  const auto log = tmp.path() / "events.jsonl";
  FakePhones phones(profiles, log);
  ASSERT_NO_FATAL_FAILURE(test::attach(port, phones));

  const auto listed = list_devices(state);
  ASSERT_TRUE(listed.has_value()) << listed.error();
  ASSERT_EQ(listed->size(), 100u);

  // Facts for all, eight at a time, each into its own place.
  std::vector<std::expected<DeviceInfo, std::string>> facts(100, std::unexpected("not asked"));
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> askers;
  for (int t = 0; t < 8; ++t)
    askers.emplace_back([&] {
      for (std::size_t i; (i = next++) < facts.size();)
        facts[i] = device_info(state, phones.serials[i], FactPart::quick);
    });
  for (auto& asker : askers) asker.join();
  for (std::size_t i = 0; i < facts.size(); ++i) {
    ASSERT_TRUE(facts[i].has_value()) << phones.serials[i] << ": " << facts[i].error();
    EXPECT_EQ(facts[i]->model, model_of.at(profiles[i])) << phones.serials[i];
  }

  // Reading facts pressed no key: every "input" event in the log is the batch's.
  std::size_t reported = 0;
  const auto results = run_batch(state, phones.serials, {"shell", "input", "keyevent", "KEYCODE_WAKEUP"}, nullptr,
                                 {.progress = [&](std::size_t done, std::size_t total) {
                                   EXPECT_EQ(done, reported + 1);
                                   EXPECT_EQ(total, 100u);
                                   reported = done;
                                 }});
  EXPECT_EQ(reported, 100u);
  ASSERT_EQ(results.size(), 100u);
  for (std::size_t i = 0; i < results.size(); ++i) {
    EXPECT_EQ(results[i].serial, phones.serials[i]);
    EXPECT_TRUE(results[i].ok) << results[i].serial << ": " << results[i].output;
  }
  // Every phone got its key event once.
  std::map<int, int> presses;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    const auto event = nlohmann::json::parse(line, nullptr, false);
    if (!event.is_discarded() && event.value("event", "") == "input") ++presses[event.value("port", 0)];
  }
  for (const auto& serial : phones.serials) EXPECT_EQ(presses[port_of(serial)], 1) << serial;
}

}  // namespace
}  // namespace kx
