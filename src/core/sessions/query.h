#pragma once
#include <expected>
#include <string>
#include <string_view>

#include "core/adb/servers.h"

namespace kx {

struct AppState;

// The five listings scrcpy may be asked for, compared exactly.
bool is_allowed_query(std::string_view query);

// Runs scrcpy once with "-s", the serial (even when empty) and the query, in
// the scrcpy folder, and answers its standard output followed by its standard
// error; its exit code does not matter. Errors: "不允许的查询: " + query
// (checked before anything else), the missing-folder notice, "未找到 scrcpy",
// or the system error text when it cannot be started.
// A phone of a remote adb server is asked through that server
// (ADB_SERVER_SOCKET, see server_route.h): a listing opens no tunnel.
std::expected<std::string, std::string> scrcpy_query(AppState& state, const std::string& serial,
                                                     const std::string& query, const AdbServer& server = {});

}  // namespace kx
