#pragma once
// The device list and the facts about one device.
#include <expected>
#include <string>
#include <vector>

#include "core/bridge/records.h"

namespace kx {

struct AppState;

// The devices adb sees, from `adb devices -l`; the error is run_adb's.
std::expected<std::vector<Device>, std::string> list_devices(AppState& state);

// Nine facts, from nine adb runs one after the other. Never fails: a fact that
// cannot be read is null.
DeviceInfo device_info(AppState& state, const std::string& serial);

}  // namespace kx
