#include "shell/gtk/web_process/page_fonts.h"

namespace kx::shell::web_process {

namespace {

std::string xml_text(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::string sole_family_rules(std::span<const std::string_view> faces) {
  std::string rules =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n";
  for (const auto face : faces) {
    const std::string name = xml_text(face);
    // Strong, as the page's own request was: a weak family would count as a
    // default and not as what was asked for.
    rules += "  <match target=\"pattern\">\n    <test name=\"family\" qual=\"first\"><string>" + name +
             "</string></test>\n    <edit name=\"family\" mode=\"assign_replace\" binding=\"strong\"><string>" + name +
             "</string></edit>\n  </match>\n";
  }
  return rules + "</fontconfig>\n";
}

std::vector<std::string_view> installed_faces(FcConfig* config, std::span<const std::string_view> faces) {
  std::vector<std::string_view> installed;
  FcObjectSet* family_only = FcObjectSetBuild(FC_FAMILY, nullptr);
  for (const auto face : faces) {
    FcPattern* pattern = FcPatternCreate();
    const std::string name(face);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    if (FcFontSet* fonts = FcFontList(config, pattern, family_only)) {
      if (fonts->nfont > 0) installed.push_back(face);
      FcFontSetDestroy(fonts);
    }
    FcPatternDestroy(pattern);
  }
  FcObjectSetDestroy(family_only);
  return installed;
}

std::vector<std::string_view> narrow_installed_faces(FcConfig* config, std::span<const std::string_view> faces) {
  // A face that is missing keeps the defaults: without them the request
  // could not fall back on a face that is a strong alias of it.
  auto installed = installed_faces(config, faces);
  if (installed.empty()) return installed;
  const std::string rules = sole_family_rules(installed);
  if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(rules.c_str()), FcTrue)) return {};
  return installed;
}

}  // namespace kx::shell::web_process
