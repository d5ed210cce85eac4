#pragma once
// What the core tells the page beyond its commands: the records its answers
// and events are made of, the events it emits, and the constants both sides
// must share. The window adds its own (src/shell/page_contract.h), and the
// build writes all of it into the page's typed contract.
#include <string>
#include <vector>

#include "core/bridge/shapes.h"
#include "core/json.h"

namespace kx {

// A value the page must use as the core does, such as the default folder a
// push copies to.
struct SharedConstant {
  std::string name;  // as the page spells it: UPPER_CASE
  std::string about;
  Json value;
};

// Every record that to_json writes, keys in the order written.
const std::vector<shape::Record>& core_records();
// "scrcpy-log" and "scrcpy-exit".
const std::vector<shape::Event>& core_events();
const std::vector<SharedConstant>& core_constants();

}  // namespace kx
