#include "core/adb/device_tracker.h"

#include <algorithm>
#include <chrono>

#include "core/adb/device_parse.h"
#include "core/adb/track_frames.h"
#include "core/app_state.h"
#include "core/events.h"
#include "core/json.h"
#include "core/tools/locator.h"

namespace kx {
namespace {

constexpr auto kFirstPause = std::chrono::milliseconds(250);
constexpr auto kLongestPause = std::chrono::seconds(4);

}  // namespace

DeviceTracker::~DeviceTracker() {
  std::vector<std::unique_ptr<Follower>> followers;
  {
    const std::lock_guard lock(mutex_);
    followers.swap(followers_);
  }
  for (auto& follower : followers) stop(*follower);
  for (auto& follower : followers) follower->thread.join();
}

void DeviceTracker::stop(Follower& follower) {
  {
    const std::lock_guard lock(follower.mutex);
    follower.stopping = true;
  }
  follower.wake.notify_all();
  follower.cancel.raise();
}

void DeviceTracker::follow(const std::vector<AdbServer>& servers) {
  std::vector<std::unique_ptr<Follower>> gone;
  {
    const std::lock_guard lock(mutex_);
    std::vector<std::unique_ptr<Follower>> kept;
    for (const auto& server : servers) {
      if (std::ranges::any_of(kept, [&](const auto& f) { return f->server == server; })) continue;
      const auto it = std::ranges::find_if(followers_, [&](const auto& f) { return f && f->server == server; });
      if (it != followers_.end()) {
        kept.push_back(std::move(*it));
        continue;
      }
      auto follower = std::make_unique<Follower>();
      follower->server = server;
      follower->held = static_cast<int>(std::ranges::count(held_, server));
      Follower* raw = follower.get();
      follower->thread = std::thread([this, raw] { run(*raw); });
      kept.push_back(std::move(follower));
    }
    for (auto& follower : followers_)
      if (follower) gone.push_back(std::move(follower));
    followers_ = std::move(kept);
  }
  for (auto& follower : gone) stop(*follower);
  for (auto& follower : gone) follower->thread.join();
  if (!gone.empty()) publish();
}

DeviceTracker::Hold::Hold(DeviceTracker& tracker, AdbServer server) : tracker_(tracker), server_(std::move(server)) {
  tracker_.change_hold(server_, 1);
}

DeviceTracker::Hold::~Hold() {
  tracker_.change_hold(server_, -1);
}

void DeviceTracker::change_hold(const AdbServer& server, int by) {
  const std::lock_guard lock(mutex_);
  if (by > 0) {
    held_.push_back(server);
  } else if (const auto it = std::ranges::find(held_, server); it != held_.end()) {
    held_.erase(it);
  }
  for (const auto& follower : followers_) {
    if (follower->server != server) continue;
    {
      const std::lock_guard follower_lock(follower->mutex);
      follower->held += by;
    }
    follower->wake.notify_all();
  }
}

std::vector<AdbServer> DeviceTracker::servers() const {
  const std::lock_guard lock(mutex_);
  std::vector<AdbServer> out;
  for (const auto& follower : followers_) out.push_back(follower->server);
  return out;
}

bool DeviceTracker::reachable(const AdbServer& server) const {
  const std::lock_guard lock(mutex_);
  const auto it = std::ranges::find_if(followers_, [&](const auto& f) { return f->server == server; });
  return it != followers_.end() && (*it)->reachable;
}

void DeviceTracker::run(Follower& follower) {
  auto pause = std::chrono::milliseconds(kFirstPause);
  for (;;) {
    {
      std::unique_lock lock(follower.mutex);
      follower.wake.wait(lock, [&] { return follower.stopping || follower.held == 0; });
      if (follower.stopping) return;
    }
    const bool answered = follow_once(follower);
    {
      std::unique_lock lock(follower.mutex);
      if (follower.stopping) return;
    }
    // The server went away (or never answered): its devices stay listed, as
    // unreachable, until it answers again.
    {
      std::vector<Device> devices;
      {
        const std::lock_guard lock(mutex_);
        devices = follower.devices;
      }
      for (auto& device : devices) device.state = kUnreachable;
      update(follower, std::move(devices), false);
    }
    pause = answered ? std::chrono::milliseconds(kFirstPause)
                     : std::min<std::chrono::milliseconds>(pause * 2, kLongestPause);
    std::unique_lock lock(follower.mutex);
    if (follower.wake.wait_for(lock, pause, [&] { return follower.stopping; })) return;
  }
}

bool DeviceTracker::follow_once(Follower& follower) {
  auto adb = require_adb_path(state_);
  if (!adb) return false;
  auto child =
      platform::spawn({.program = *adb, .args = with_server(follower.server, {"track-devices", "-l"}), .cwd = {}});
  if (!child) return false;
  // Its complaints (a server being started, one that cannot be reached) are
  // not read: the end of the updates says enough. A closed pipe only makes
  // adb's writes there fail.
  (*child)->take_stderr().close();
  auto out = (*child)->take_stdout();
  TrackFrames frames;
  bool answered = false;
  char buffer[16384];
  for (;;) {
    const auto got = out.read(buffer, &follower.cancel);
    if (!got || *got == 0) break;
    for (auto& update_text : frames.feed(std::string_view(buffer, *got))) {
      answered = true;
      auto devices = parse_device_list("List of devices attached\n" + update_text);
      for (auto& device : devices) device.server = follower.server.text();
      update(follower, std::move(devices), true);
    }
    if (frames.broken()) break;
  }
  (void)(*child)->kill();
  (void)(*child)->wait();
  return answered;
}

void DeviceTracker::update(Follower& follower, std::vector<Device> devices, bool reachable) {
  {
    const std::lock_guard lock(mutex_);
    follower.devices = std::move(devices);
    follower.reachable = reachable;
  }
  publish();
}

void DeviceTracker::publish() {
  const std::lock_guard order(publish_mutex_);
  std::string payload;
  {
    const std::lock_guard lock(mutex_);
    std::vector<Device> all;
    for (const auto& follower : followers_) all.insert(all.end(), follower->devices.begin(), follower->devices.end());
    payload = to_json_text(to_json_array(all));
  }
  if (payload == last_published_) return;
  last_published_ = payload;
  state_.events.emit(kDevicesChanged, payload);
}

}  // namespace kx
