// The device commands of the bridge: decode the arguments, run the operation,
// turn its answer into JSON.
#include "core/adb/batch.h"
#include "core/adb/devices.h"
#include "core/adb/mdns.h"
#include "core/adb/push.h"
#include "core/adb/screenshot.h"
#include "core/adb/server_list.h"
#include "core/adb/wireless.h"
#include "core/app_state.h"
#include "core/bridge/dispatch.h"
#include "platform/texts.h"

namespace kx {
namespace {

CommandResult text_result(std::expected<std::string, std::string> reply) {
  if (!reply) return std::unexpected(std::move(reply.error()));
  return Json(std::move(*reply));
}

// The optional "server" of a device call: absent, null or "" is the local one.
std::expected<AdbServer, std::string> server_arg(const Args& args) {
  auto text = args.optional_string("server");
  if (!text) return std::unexpected(std::move(text.error()));
  if (!*text) return AdbServer{};
  auto server = parse_server(**text);
  if (!server) return std::unexpected(args.error("server", server.error()));
  return server;
}

// A batch's optional "servers", one per serial in the same order.
std::expected<BatchOptions, std::string> batch_options(const Args& args, const std::vector<std::string>& serials,
                                                       const std::optional<std::string>& job, AppState& state) {
  BatchOptions options;
  auto texts = args.optional_strings("servers");
  if (!texts) return std::unexpected(std::move(texts.error()));
  if (*texts) {
    if ((*texts)->size() != serials.size())
      return std::unexpected(args.error("servers", platform::text(platform::Text::ServersPerSerial)));
    for (const auto& text : **texts) {
      auto server = parse_server(text);
      if (!server) return std::unexpected(args.error("servers", server.error()));
      options.servers.push_back(std::move(*server));
    }
  }
  // Progress goes to the page as "batch-progress" events, named by the job.
  options.progress = [&state, job](std::size_t done, std::size_t total) {
    Json payload = Json::object();
    payload["job"] = job ? Json(*job) : Json(nullptr);
    payload["done"] = done;
    payload["total"] = total;
    state.events.emit("batch-progress", to_json_text(payload));
  };
  return options;
}

Json server_records(AppState& state, const std::vector<AdbServer>& servers) {
  Json list = Json::array();
  for (const auto& server : servers) {
    Json record = Json::object();
    record["server"] = server.text();
    record["reachable"] = state.tracker.reachable(server);
    list.push_back(std::move(record));
  }
  return list;
}

}  // namespace

void add_adb_commands(CommandTable& table) {
  table.add("list_devices", [](const Args&, AppState& state) -> CommandResult {
    auto devices = list_devices(state);
    if (!devices) return std::unexpected(std::move(devices.error()));
    return to_json_array(*devices);
  });
  table.add("device_info", [](const Args& args, AppState& state) -> CommandResult {
    KX_TRY_ARG(serial, args.string("serial"));
    // "quick" (every fact but the battery), "slow" (the battery alone), or,
    // when absent, every fact at once.
    KX_TRY_ARG(part_name, args.optional_string("part"));
    KX_TRY_ARG(server, server_arg(args));
    FactPart part = FactPart::all;
    if (part_name == "quick")
      part = FactPart::quick;
    else if (part_name == "slow")
      part = FactPart::slow;
    else if (part_name && *part_name != "all")
      return std::unexpected(platform::text(platform::Text::UnknownInfoPart, {{"part", *part_name}}));
    auto info = device_info(state, serial, part, server);
    if (!info) return std::unexpected(std::move(info.error()));
    return to_json(*info);
  });
  table.add("adb_connect", [](const Args& args, AppState& state) -> CommandResult {
    KX_TRY_ARG(addr, args.string("addr"));
    return text_result(adb_connect(state, addr));
  });
  table.add("adb_disconnect", [](const Args& args, AppState& state) -> CommandResult {
    KX_TRY_ARG(addr, args.string("addr"));
    return text_result(adb_disconnect(state, addr));
  });
  table.add("adb_tcpip", [](const Args& args, AppState& state) -> CommandResult {
    KX_TRY_ARG(serial, args.string("serial"));
    KX_TRY_ARG(port, args.port("port", 5555));
    return text_result(adb_tcpip(state, serial, port));
  });
  table.add("adb_pair", [](const Args& args, AppState& state) -> CommandResult {
    KX_TRY_ARG(addr, args.string("addr"));
    KX_TRY_ARG(code, args.string("code"));
    return text_result(adb_pair(state, addr, code));
  });
  table.add("adb_reconnect", [](const Args& args, AppState& state) -> CommandResult {
    KX_TRY_ARG(serial, args.string("serial"));
    return text_result(adb_reconnect(state, serial));
  });
  table.add("adb_version", [](const Args&, AppState& state) -> CommandResult {
    auto version = adb_version(state);
    if (!version) return std::unexpected(std::move(version.error()));
    Json record = Json::object();
    record["version"] = version->version ? Json(*version->version) : Json(nullptr);
    record["major"] = version->major ? Json(*version->major) : Json(nullptr);
    record["can_pair"] = version->can_pair();
    return record;
  });
  table.add("adb_reconnect_offline",
            [](const Args&, AppState& state) -> CommandResult { return text_result(adb_reconnect_offline(state)); });
  table.add("adb_kill_server",
            [](const Args&, AppState& state) -> CommandResult { return text_result(adb_kill_server(state)); });
  // The three batch commands take an optional "job" name, under which
  // cancel_batch can end them; without one only a cancel of every batch does.
  table.add("adb_batch", [](const Args& args, AppState& state) -> CommandResult {
    KX_TRY_ARG(serials, args.strings("serials"));
    KX_TRY_ARG(adb_args, args.strings("args"));
    KX_TRY_ARG(job, args.optional_string("job"));
    KX_TRY_ARG(options, batch_options(args, serials, job, state));
    const JobTicket ticket(state.jobs, std::move(job));
    return to_json_array(run_batch(state, serials, adb_args, &ticket.signal(), options));
  });
  table.add("install_apk", [](const Args& args, AppState& state) -> CommandResult {
    KX_TRY_ARG(serials, args.strings("serials"));
    KX_TRY_ARG(path, args.string("path"));
    KX_TRY_ARG(job, args.optional_string("job"));
    KX_TRY_ARG(options, batch_options(args, serials, job, state));
    const JobTicket ticket(state.jobs, std::move(job));
    return to_json_array(install_apk(state, serials, path, &ticket.signal(), options));
  });
  // The live device list: "devices-changed" events from now on, for the
  // local server and every saved one. Answers at once.
  table.add("track_devices", [](const Args&, AppState& state) -> CommandResult {
    state.tracker.follow(all_servers());
    return Json(true);
  });
  // The saved adb servers, each with whether it answers now.
  table.add("adb_servers",
            [](const Args&, AppState& state) -> CommandResult { return server_records(state, saved_servers()); });
  table.add("add_adb_server", [](const Args& args, AppState& state) -> CommandResult {
    KX_TRY_ARG(addr, args.string("addr"));
    auto servers = add_server(state, addr);
    if (!servers) return std::unexpected(std::move(servers.error()));
    return server_records(state, *servers);
  });
  table.add("remove_adb_server", [](const Args& args, AppState& state) -> CommandResult {
    KX_TRY_ARG(addr, args.string("addr"));
    auto servers = remove_server(state, addr);
    if (!servers) return std::unexpected(std::move(servers.error()));
    return server_records(state, *servers);
  });
  table.add("cancel_batch", [](const Args& args, AppState& state) -> CommandResult {
    KX_TRY_ARG(job, args.optional_string("job"));
    return Json(state.jobs.cancel(job));
  });
  table.add("adb_mdns_services", [](const Args&, AppState& state) -> CommandResult {
    auto found = mdns_services(state);
    if (!found) return std::unexpected(std::move(found.error()));
    return to_json(*found);
  });
  table.add("adb_push", [](const Args& args, AppState& state) -> CommandResult {
    KX_TRY_ARG(serials, args.strings("serials"));
    KX_TRY_ARG(paths, args.strings("paths"));
    KX_TRY_ARG(target, args.optional_string("target"));
    KX_TRY_ARG(job, args.optional_string("job"));
    const JobTicket ticket(state.jobs, std::move(job));
    return to_json_array(push_files(state, serials, paths, target.value_or(kPushTarget), &ticket.signal()));
  });
  table.add("take_screenshot", [](const Args& args, AppState& state) -> CommandResult {
    KX_TRY_ARG(serial, args.string("serial"));
    KX_TRY_ARG(out_dir, args.string("outDir"));
    return text_result(take_screenshot(state, serial, out_dir));
  });
}

}  // namespace kx
