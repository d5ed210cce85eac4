#include "platform/texts.h"

#include "platform/env.h"
#include "platform/texts_table.h"

namespace kx::platform {

namespace {

// Read on every thread that makes a text; set by the page (set_lang) or at start.
std::atomic<Lang> g_lang{Lang::zh};

const TextTable& table_of(Lang lang) {
  return lang == Lang::en ? kEnTexts : kZhTexts;
}

bool names_english(std::string_view locale) {
  return locale == "en" || locale.starts_with("en_") || locale.starts_with("en.") || locale.starts_with("en@");
}

}  // namespace

Lang current_lang() {
  return g_lang.load(std::memory_order_relaxed);
}

void set_lang(Lang lang) {
  g_lang.store(lang, std::memory_order_relaxed);
}

std::optional<Lang> parse_lang(std::string_view name) {
  if (name == "zh") return Lang::zh;
  if (name == "en") return Lang::en;
  return std::nullopt;
}

const char* lang_name(Lang lang) {
  return lang == Lang::en ? "en" : "zh";
}

Lang lang_from_locale(const std::optional<std::string>& lc_all, const std::optional<std::string>& lc_messages,
                      const std::optional<std::string>& lang) {
  // The first one set decides, as it does for the C library's messages.
  for (const auto* value : {&lc_all, &lc_messages, &lang})
    if (*value && !(*value)->empty()) return names_english(**value) ? Lang::en : Lang::zh;
  return Lang::zh;
}

Lang lang_from_environment() {
  return lang_from_locale(env_var("LC_ALL"), env_var("LC_MESSAGES"), env_var("LANG"));
}

const char* text(Text id, Lang lang) {
  return table_of(lang)[static_cast<std::size_t>(id)].text;
}

const char* text(Text id) {
  return text(id, current_lang());
}

std::string text(Text id, Lang lang, std::initializer_list<TextParam> params) {
  const std::string_view pattern = text(id, lang);
  std::string out;
  out.reserve(pattern.size() + 32);
  std::size_t at = 0;
  while (at < pattern.size()) {
    const auto open = pattern.find('{', at);
    const auto close = open == std::string_view::npos ? open : pattern.find('}', open);
    if (close == std::string_view::npos) break;
    out.append(pattern.substr(at, open - at));
    const auto name = pattern.substr(open + 1, close - open - 1);
    const TextParam* given = nullptr;
    for (const auto& param : params)
      if (param.first == name) given = &param;
    // A value is put in as given, never read for placeholders again.
    if (given)
      out += given->second;
    else
      out.append(pattern.substr(open, close - open + 1));
    at = close + 1;
  }
  out.append(pattern.substr(at));
  return out;
}

std::string text(Text id, std::initializer_list<TextParam> params) {
  return text(id, current_lang(), params);
}

}  // namespace kx::platform
