#pragma once
// The facts about one device as one shell script: what to run on the phone,
// and how to read each fact back out of the script's single answer.
#include <string>
#include <string_view>

#include "core/bridge/records.h"

namespace kx {

// Which facts one run asks for. A battery dump can take seconds on a busy
// phone, so the page asks for it apart from the others, which then show at
// once; `all` is every fact in one run.
enum class FactPart { all, quick, slow };

// The script for `adb shell`: each fact's command, with its standard error
// dropped, behind a boundary line of its own. Only `;`, `echo` and `2>`
// redirections are used, which every Android shell (and adbd without the
// shell protocol, which merges the two streams) runs alike.
std::string fact_script(FactPart part);

// The facts of `part` from the script's standard output. Each fact is read
// from the text between its boundary and the next one, by the same reader as
// when it is asked for alone; a fact whose section is missing (the device
// answered nothing, or stopped part way) or says nothing is null, and no
// other fact is touched by that.
DeviceInfo parse_fact_sections(std::string_view out, FactPart part);

// Copies into `into` the facts `from` holds for `part`.
void merge_facts(DeviceInfo& into, const DeviceInfo& from, FactPart part);

}  // namespace kx
