#include "core/adb/server_arg.h"

namespace kx {

std::expected<AdbServer, std::string> server_arg(const Args& args) {
  auto text = args.optional_string("server");
  if (!text) return std::unexpected(std::move(text.error()));
  if (!*text) return AdbServer{};
  auto server = parse_server(**text);
  if (!server) return std::unexpected(args.error("server", server.error()));
  return server;
}

shape::Field server_field() {
  return shape::optional("server", shape::or_null(shape::text()));
}

}  // namespace kx
