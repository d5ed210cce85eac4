#pragma once
// The device list and the facts about one device.
#include <expected>
#include <string>
#include <vector>

#include "core/adb/device_facts.h"
#include "core/adb/servers.h"
#include "core/bridge/records.h"

namespace kx {

struct AppState;

// The devices one adb server sees, from `adb devices -l`; the error is
// run_adb's, or adb's complaint when it lists nothing.
std::expected<std::vector<Device>, std::string> list_devices(AppState& state, const AdbServer& server);

// The local server's devices, then those of every saved server, asked at the
// same time. A saved server that does not answer adds no device (the live
// list shows its devices as unreachable); the local server's error is the
// call's.
std::expected<std::vector<Device>, std::string> list_devices(AppState& state);

// The facts of `part` (see FactPart), from one `adb shell` run. A fact the
// device does not give (its command printed nothing, or only on standard
// error, or adb answered on standard error alone) is null; an adb that is
// missing, cannot start or does not answer in time is the error.
std::expected<DeviceInfo, std::string> device_info(AppState& state, const std::string& serial,
                                                   FactPart part = FactPart::all, const AdbServer& server = {});

}  // namespace kx
