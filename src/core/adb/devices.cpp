#include "core/adb/devices.h"

#include <thread>

#include "core/adb/device_facts.h"
#include "core/adb/device_parse.h"
#include "core/adb/runner.h"
#include "core/adb/server_list.h"
#include "platform/text.h"

namespace kx {

std::expected<std::vector<Device>, std::string> list_devices(AppState& state, const AdbServer& server) {
  auto captured = run_adb_captured(state, with_server(server, {"devices", "-l"}), AdbRun::listing);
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
  auto devices = parse_device_list(out);
  for (auto& device : devices) device.server = server.text();
  return devices;
}

std::expected<std::vector<Device>, std::string> list_devices(AppState& state) {
  const auto remote = saved_servers();
  std::vector<std::expected<std::vector<Device>, std::string>> answers(remote.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < remote.size(); ++i)
    threads.emplace_back([&, i] { answers[i] = list_devices(state, remote[i]); });
  auto devices = list_devices(state, AdbServer{});
  for (auto& thread : threads) thread.join();
  if (!devices) return devices;
  for (auto& answer : answers)
    if (answer) devices->insert(devices->end(), answer->begin(), answer->end());
  return devices;
}

std::expected<DeviceInfo, std::string> device_info(AppState& state, const std::string& serial, FactPart part,
                                                   const AdbServer& server) {
  // One adb run for every fact asked for. Standard error is deliberately
  // ignored: for an unauthorized, offline or unknown device adb explains
  // itself there, and that explanation is not a fact about the device. An
  // adb that is missing, cannot start or does not answer in time is the error.
  auto captured =
      run_adb_captured(state, with_server(server, {"-s", serial, "shell", fact_script(part)}), AdbRun::listing);
  if (!captured) return std::unexpected(std::move(captured.error()));
  return parse_fact_sections(platform::utf8_lossy(captured->out), part);
}

}  // namespace kx
