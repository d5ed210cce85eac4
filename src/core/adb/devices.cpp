#include "core/adb/devices.h"

#include "core/adb/device_parse.h"
#include "core/adb/runner.h"
#include "platform/text.h"

namespace kx {
namespace {

// What adb printed on standard output for `adb -s SERIAL shell ...`, decoded;
// empty when adb could not be run. Standard error is deliberately ignored:
// for an unauthorized, offline or unknown device adb explains itself there,
// and that explanation is not a fact about the device.
std::string shell_stdout(AppState& state, const std::string& serial, std::vector<std::string> command) {
  std::vector<std::string> args = {"-s", serial, "shell"};
  args.insert(args.end(), std::make_move_iterator(command.begin()), std::make_move_iterator(command.end()));
  auto captured = run_adb_captured(state, args, AdbRun::listing);
  if (!captured) return {};
  return platform::utf8_lossy(captured->out);
}

}  // namespace

std::expected<std::vector<Device>, std::string> list_devices(AppState& state) {
  auto captured = run_adb_captured(state, {"devices", "-l"}, AdbRun::listing);
  if (!captured) return std::unexpected(captured.error());
  const std::string out = platform::utf8_lossy(captured->out);
  // adb lists devices on standard output, header included, even when there
  // are none. Silence there with a complaint on standard error means the
  // listing failed (the server could not be started or reached); its lines
  // are not devices, so the complaint is the answer.
  if (platform::is_blank(out)) {
    const std::string err = platform::utf8_lossy(captured->err);
    if (!platform::is_blank(err)) return std::unexpected(std::string(platform::trim(err)));
  }
  return parse_device_list(out);
}

DeviceInfo device_info(AppState& state, const std::string& serial) {
  const auto getprop = [&](const char* key) { return property_value(shell_stdout(state, serial, {"getprop", key})); };
  DeviceInfo info;
  // The order of the runs is part of the contract (one adb child at a time).
  info.model = getprop("ro.product.model");
  info.brand = getprop("ro.product.brand");
  info.android = getprop("ro.build.version.release");
  info.sdk = getprop("ro.build.version.sdk");
  info.abi = getprop("ro.product.cpu.abi");
  info.resolution = wm_value(shell_stdout(state, serial, {"wm", "size"}));
  info.density = wm_value(shell_stdout(state, serial, {"wm", "density"}));
  info.battery = battery_level(shell_stdout(state, serial, {"dumpsys", "battery"}));
  info.ip = route_source_address(shell_stdout(state, serial, {"ip", "route"}));
  return info;
}

}  // namespace kx
