#pragma once
// The page's typed contract (ui/src/bridge/contract.ts): every command the
// page may call (the command table's and the window's own shell:* functions)
// with its argument and answer types, every event with its payload type, the
// records they are made of and the constants both sides share. The build
// writes it with kx-page-contract and fails while the copy in ui/ differs.
#include <expected>
#include <string>
#include <vector>

#include "core/bridge/contract.h"
#include "core/bridge/dispatch.h"

namespace kx::shell {

// The window's own functions (shell:listen, shell:pick_folder,
// shell:pick_file, shell:theme), described as commands.
const std::vector<CommandSpec>& shell_functions();
// DroppedFiles, FileDrag, FileFilter.
const std::vector<shape::Record>& shell_records();
// "files-dropped" and "file-drag".
const std::vector<shape::Event>& shell_events();
// The page's background in each theme.
const std::vector<SharedConstant>& shell_constants();

// The TypeScript text of the contract for `commands` and the window's own
// functions. Fails, naming it, for a command or record whose shape is not
// described, or a record named that does not exist.
std::expected<std::string, std::string> page_contract_text(const CommandTable& commands);

}  // namespace kx::shell
