#include "core/bridge/shapes.h"

#include <algorithm>

namespace kx::shape {

Type text() {
  return {.kind = Type::Kind::text};
}
Type whole() {
  return {.kind = Type::Kind::whole};
}
Type boolean() {
  return {.kind = Type::Kind::boolean};
}
Type none() {
  return {.kind = Type::Kind::none};
}
Type any() {
  return {.kind = Type::Kind::any};
}
Type record(std::string name) {
  return {.kind = Type::Kind::record, .name = std::move(name)};
}
Type list(Type element) {
  return {.kind = Type::Kind::list, .of = {std::move(element)}};
}
Type or_null(Type inner) {
  return {.kind = Type::Kind::or_null, .of = {std::move(inner)}};
}
Type one_of(std::vector<std::string> texts) {
  return {.kind = Type::Kind::one_of, .texts = std::move(texts)};
}

Field optional(std::string key, Type type) {
  return {std::move(key), std::move(type), true};
}

namespace {

bool fail(std::string* why, const std::string& where, const std::string& what) {
  if (why) *why = (where.empty() ? std::string("value") : where) + ": " + what;
  return false;
}

bool check(const Json& value, const Type& type, const std::vector<Record>& records, std::string* why,
           const std::string& where) {
  using Kind = Type::Kind;
  switch (type.kind) {
    case Kind::text:
      return value.is_string() || fail(why, where, "expected a text");
    case Kind::whole:
      return value.is_number_integer() || fail(why, where, "expected an integer");
    case Kind::boolean:
      return value.is_boolean() || fail(why, where, "expected true or false");
    case Kind::none:
      return value.is_null() || fail(why, where, "expected null");
    case Kind::any:
      return true;
    case Kind::or_null:
      return value.is_null() || check(value, type.of.at(0), records, why, where);
    case Kind::one_of:
      if (value.is_string() && std::ranges::find(type.texts, value.get<std::string>()) != type.texts.end()) return true;
      return fail(why, where, "expected one of the listed texts, got " + value.dump());
    case Kind::list:
      if (!value.is_array()) return fail(why, where, "expected a list");
      for (std::size_t i = 0; i < value.size(); ++i)
        if (!check(value[i], type.of.at(0), records, why, where + "[" + std::to_string(i) + "]")) return false;
      return true;
    case Kind::record: {
      const auto described = std::ranges::find(records, type.name, &Record::name);
      if (described == records.end()) return fail(why, where, "no record named " + type.name);
      if (!value.is_object()) return fail(why, where, "expected a " + type.name + " record");
      // Exactly the described keys, in the described order.
      auto it = value.begin();
      for (const auto& field : described->fields) {
        const std::string at = where.empty() ? field.key : where + "." + field.key;
        if (it == value.end() || it.key() != field.key) {
          if (field.optional && !value.contains(field.key)) continue;
          return fail(why, at, "expected this key here");
        }
        if (!check(*it, field.type, records, why, at)) return false;
        ++it;
      }
      if (it != value.end()) return fail(why, where.empty() ? it.key() : where + "." + it.key(), "key not described");
      return true;
    }
  }
  return fail(why, where, "unknown shape");
}

}  // namespace

bool conforms(const Json& value, const Type& type, const std::vector<Record>& records, std::string* why) {
  return check(value, type, records, why, "");
}

}  // namespace kx::shape
