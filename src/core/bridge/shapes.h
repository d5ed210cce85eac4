#pragma once
// The JSON shapes that cross the bridge, described once: what a command takes
// and answers, what a record holds, what an event carries. The page's typed
// contract (ui/src/bridge/contract.ts) is written from these descriptions by
// the build, and the tests hold the records' JSON to them.
#include <string>
#include <vector>

#include "core/json.h"

namespace kx::shape {

struct Type {
  enum class Kind {
    text,
    whole,  // an integer
    boolean,
    none,     // JSON null
    record,   // a record described by name (Record below)
    list,     // an array of `of[0]`
    or_null,  // `of[0]` or null
    one_of,   // one of the texts in `texts`
    any,      // not described: the page must check what it gets
  };
  Kind kind = Kind::any;
  std::string name;
  std::vector<std::string> texts;
  std::vector<Type> of;
};

Type text();
Type whole();
Type boolean();
Type none();
Type any();
Type record(std::string name);
Type list(Type element);
Type or_null(Type inner);
Type one_of(std::vector<std::string> texts);

// One key of a record or of a command's arguments. An optional key may be
// left out (an argument that has a default).
struct Field {
  std::string key;
  Type type;
  bool optional = false;
};
Field optional(std::string key, Type type);

struct Record {
  std::string name;
  std::string about;
  // In the order the record is written.
  std::vector<Field> fields;
};

struct Event {
  std::string name;
  Type payload;
};

// Whether `value` has the shape `type`; records are looked up in `records`.
// On a mismatch, `why` (when given) says where: "services[0].kind: …".
bool conforms(const Json& value, const Type& type, const std::vector<Record>& records, std::string* why = nullptr);

}  // namespace kx::shape
