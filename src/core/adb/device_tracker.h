#pragma once
// The live device list: one long-lived `adb track-devices -l` per adb server,
// whose updates become "devices-changed" events carrying the whole list.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/adb/servers.h"
#include "core/bridge/records.h"
#include "platform/process.h"

namespace kx {

struct AppState;

// The event that carries the device list, every server's devices (the local
// server's first, then the others in the order given), as list_devices
// records.
inline constexpr const char* kDevicesChanged = "devices-changed";

// The state a device is given while its server does not answer.
inline constexpr const char* kUnreachable = "unreachable";

class DeviceTracker {
 public:
  explicit DeviceTracker(AppState& state) : state_(state) {}
  // Ends every adb it runs and waits for its threads.
  ~DeviceTracker();
  DeviceTracker(const DeviceTracker&) = delete;
  DeviceTracker& operator=(const DeviceTracker&) = delete;

  // Follows exactly these servers: starts a follower for each one not yet
  // followed and stops those no longer listed (their devices leave the list).
  // Each follower runs `adb track-devices -l` and, whenever that ends (the
  // server stopped, adb was replaced), marks the server's devices
  // unreachable and starts it again after a pause that grows from 250 ms to
  // 4 s while the server stays away, and falls back to 250 ms once it answers.
  void follow(const std::vector<AdbServer>& servers);

  // The servers followed, in order.
  std::vector<AdbServer> servers() const;

  // Whether the server's last follower run answered (its devices are known).
  bool reachable(const AdbServer& server) const;

  // While a hold lasts, the server's follower starts no adb. A restart of
  // that server takes one: a follower's adb, finding no server, would start
  // one of its own and make the restart's own start fail.
  class [[nodiscard]] Hold {
   public:
    Hold(DeviceTracker& tracker, AdbServer server);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    DeviceTracker& tracker_;
    AdbServer server_;
  };

 private:
  struct Follower {
    AdbServer server;
    platform::CancelSignal cancel;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    // How many holds keep it from starting adb.
    int held = 0;
    // Under the tracker's mutex.
    std::vector<Device> devices;
    bool reachable = false;
    std::thread thread;
  };
  void run(Follower& follower);
  // One run of track-devices; true when it gave at least one update.
  bool follow_once(Follower& follower);
  void update(Follower& follower, std::vector<Device> devices, bool reachable);
  // Emits the merged list when it differs from the one emitted last.
  void publish();
  static void stop(Follower& follower);
  void change_hold(const AdbServer& server, int by);

  AppState& state_;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Follower>> followers_;
  // The servers held now, once per hold (a follower started meanwhile is
  // held from its start).
  std::vector<AdbServer> held_;
  // Held while a list is built and emitted, so lists leave in the order built.
  std::mutex publish_mutex_;
  std::string last_published_;
};

}  // namespace kx
