#pragma once
#include <filesystem>
#include <mutex>
#include <optional>

#include "core/adb/device_tracker.h"
#include "core/running_jobs.h"
#include "core/sessions/registry.h"

namespace kx {

class EventSink;

// The one piece of backend state, shared by every command. Each member has a
// lock of its own; no code holds two of them at once, nor one while emitting.
struct AppState {
  explicit AppState(EventSink& sink) : sessions(sink), events(sink) {}

  // A folder chosen with set_dir; wins over every other way of finding scrcpy.
  std::mutex dir_mutex;
  std::optional<std::filesystem::path> dir_override;

  SessionRegistry sessions;

  // The batches that can be cancelled, and the end of every tool run when
  // Kestrix ends.
  RunningJobs jobs;

  // Where session threads send their events.
  EventSink& events;

  // The live device list of every adb server (track_devices starts it). Last,
  // so that it is ended first: its threads use the members above.
  DeviceTracker tracker{*this};
};

}  // namespace kx
