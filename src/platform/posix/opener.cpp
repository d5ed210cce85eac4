#include "platform/opener.h"

#include <gio/gio.h>

#include "platform/error.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/texts.h"

namespace kx::platform {

std::expected<void, std::string> open_folder(const std::filesystem::path& folder) {
  if (contains_nul(folder.native())) return std::unexpected(std::string(kNulInArgument));
  GFile* file = g_file_new_for_path(folder.c_str());
  gchar* uri = g_file_get_uri(file);
  g_object_unref(file);
  GError* error = nullptr;
  // Unlike the toolkit's show-URI helpers, this reports a missing handler.
  const gboolean ok = g_app_info_launch_default_for_uri(uri, nullptr, &error);
  g_free(uri);
  if (ok) return {};
  std::string message = error ? error->message : text(Text::OpenDirFailed);
  if (error) g_error_free(error);
  return std::unexpected(message);
}

}  // namespace kx::platform
