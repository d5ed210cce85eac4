#include "core/adb/server_list.h"

#include <algorithm>
#include <mutex>

#include "core/app_state.h"
#include "core/tools/config_file.h"
#include "core/tools/locator.h"
#include "platform/texts.h"

namespace kx {
namespace {

// Adding and removing are read-change-write of the file: one at a time.
std::mutex changing;

std::expected<std::vector<AdbServer>, std::string> save(AppState& state, const std::vector<AdbServer>& servers) {
  const auto config = config_path();
  if (!config) return std::unexpected(std::string(platform::text(platform::Text::NoConfigDir)));
  std::vector<std::string> texts;
  for (const auto& server : servers) texts.push_back(server.text());
  if (auto written = write_saved_servers(*config, texts); !written) return std::unexpected(written.error());
  // Only a tracker already running follows the change; track_devices starts it.
  if (!state.tracker.servers().empty()) state.tracker.follow(all_servers());
  return servers;
}

}  // namespace

std::vector<AdbServer> saved_servers() {
  std::vector<AdbServer> servers;
  const auto config = config_path();
  if (!config) return servers;
  for (const auto& text : read_saved_servers(*config)) {
    auto server = parse_server(text);
    if (server && !server->local() && std::ranges::find(servers, *server) == servers.end())
      servers.push_back(std::move(*server));
  }
  return servers;
}

std::vector<AdbServer> all_servers() {
  std::vector<AdbServer> servers = {AdbServer{}};
  const auto saved = saved_servers();
  servers.insert(servers.end(), saved.begin(), saved.end());
  return servers;
}

std::expected<std::vector<AdbServer>, std::string> add_server(AppState& state, const std::string& text) {
  auto server = parse_server(text);
  if (!server) return std::unexpected(server.error());
  if (server->local()) return std::unexpected(std::string(platform::text(platform::Text::ServerNeedsPort)));
  const std::lock_guard lock(changing);
  auto servers = saved_servers();
  if (std::ranges::find(servers, *server) == servers.end()) servers.push_back(*server);
  return save(state, servers);
}

std::expected<std::vector<AdbServer>, std::string> remove_server(AppState& state, const std::string& text) {
  auto server = parse_server(text);
  if (!server) return std::unexpected(server.error());
  const std::lock_guard lock(changing);
  auto servers = saved_servers();
  std::erase(servers, *server);
  return save(state, servers);
}

}  // namespace kx
