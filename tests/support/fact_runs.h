/*
 * Sends nine shell commands to one device in a fixed order, with a separate adb run for each, and
 * fills a DeviceInfo from what they print. A table pairs each command with the parser for its
 * output and the member that takes the result, so one loop does all the work.
 */
#pragma once
// The facts of a device asked for one by one, one adb run each: the way
// device_info once worked, kept as the reference its one-run answer is
// compared with.
#include <string>
#include <vector>

#include "core/adb/device_parse.h"
#include "core/adb/runner.h"
#include "core/app_state.h"
#include "core/bridge/records.h"
#include "platform/text.h"

namespace kx::test {

// The first run that fails ends the function with its error, and the facts gathered before it are
// dropped. `runs` is added to, not reset, so the caller sets its starting value.
inline std::expected<DeviceInfo, std::string> facts_one_run_each(AppState& state, const std::string& serial,
                                                                 std::size_t* runs = nullptr) {
  DeviceInfo info;
  // Must stay without captures: only then does it convert to the plain function pointer in the
  // table.
  const auto getprop = [](std::string_view text) { return property_value(text); };
  const struct {
    std::vector<std::string> command;
    std::optional<std::string> (*parse)(std::string_view);
    OptText DeviceInfo::*fact;
  } steps[] = {
      {{"getprop", "ro.product.model"}, getprop, &DeviceInfo::model},
      {{"getprop", "ro.product.brand"}, getprop, &DeviceInfo::brand},
      {{"getprop", "ro.build.version.release"}, getprop, &DeviceInfo::android},
      {{"getprop", "ro.build.version.sdk"}, getprop, &DeviceInfo::sdk},
      {{"getprop", "ro.product.cpu.abi"}, getprop, &DeviceInfo::abi},
      {{"wm", "size"}, wm_value, &DeviceInfo::resolution},
      {{"wm", "density"}, wm_value, &DeviceInfo::density},
      {{"dumpsys", "battery"}, battery_level, &DeviceInfo::battery},
      {{"ip", "route"}, route_source_address, &DeviceInfo::ip},
  };
  for (const auto& step : steps) {
    std::vector<std::string> args = {"-s", serial, "shell"};
    args.insert(args.end(), step.command.begin(), step.command.end());
    auto captured = run_adb_captured(state, args, AdbRun::listing);
    // Counted before the result is checked, so a failed run counts too: a failure at the third
    // command adds 3.
    if (runs != nullptr) ++*runs;
    if (!captured) return std::unexpected(std::move(captured.error()));
    // A parser that returns nullopt leaves its fact empty, and the loop goes on.
    info.*step.fact = step.parse(platform::utf8_lossy(captured->out));
  }
  return info;
}

}  // namespace kx::test
