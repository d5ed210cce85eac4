// set_lang: the page tells the backend its language, at start and on every
// switch, so that the backend's own texts (errors, notices) match the page.
#include "core/app_state.h"
#include "core/bridge/dispatch.h"
#include "platform/texts.h"

namespace kx {

void add_lang_commands(CommandTable& table) {
  using namespace shape;
  table.add({.name = "set_lang", .kind = WorkKind::instant, .args = {{"lang", one_of({"zh", "en"})}}, .result = text()},
            [](const Args& args, AppState&) -> CommandResult {
              KX_TRY_ARG(name, args.string("lang"));
              const auto lang = platform::parse_lang(name);
              if (!lang) return std::unexpected(args.error("lang", "expected \"zh\" or \"en\""));
              platform::set_lang(*lang);
              return Json(platform::lang_name(*lang));
            });
}

}  // namespace kx
