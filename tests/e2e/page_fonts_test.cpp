// The web-process module's font rules, against this machine's own fontconfig
// configuration (the page's faces are installed with the build's packages).
#include "shell/gtk/web_process/page_fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

using kx::shell::web_process::installed_faces;
using kx::shell::web_process::kPageFaces;
using kx::shell::web_process::narrow_installed_faces;
using kx::shell::web_process::sole_family_rules;

// A configuration of its own for each test, as the web process has.
struct Config {
  FcConfig* config = FcInitLoadConfigAndFonts();
  ~Config() { FcConfigDestroy(config); }
};

FcPattern* request(FcConfig* config, const std::string& family, int weight) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, weight);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  return pattern;
}

int families_after_configuration(FcConfig* config, const std::string& family) {
  FcPattern* pattern = request(config, family, FC_WEIGHT_REGULAR);
  int n = 0;
  FcChar8* value = nullptr;
  while (FcPatternGetString(pattern, FC_FAMILY, n, &value) == FcResultMatch) ++n;
  FcPatternDestroy(pattern);
  return n;
}

// Whether the first family of a configured request is bound strongly, as
// WebKit's font matcher finds out (fontconfig has no call for it): a strong
// family outranks the language in a match, a weak one does not.
bool first_family_is_strong(FcConfig* config, const std::string& family) {
  FcPattern* configured = request(config, family, FC_WEIGHT_REGULAR);
  // Filtered, not rebuilt: a copied family keeps its binding.
  FcObjectSet* family_only = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcPattern* minimal = FcPatternFilter(configured, family_only);
  FcObjectSetDestroy(family_only);
  FcPatternDestroy(configured);
  while (FcPatternRemove(minimal, FC_FAMILY, 1)) {
  }
  // The same family in a font of another language, or another family in a
  // font of the requested language: the match tells which counted more.
  FcLangSet* other_lang = FcLangSetCreate();
  FcLangSetAdd(other_lang, reinterpret_cast<const FcChar8*>("nomatchlang"));
  FcPattern* same_family = FcPatternDuplicate(minimal);
  FcPatternAddLangSet(same_family, FC_LANG, other_lang);
  FcLangSet* requested_lang = FcLangSetCreate();
  FcLangSetAdd(requested_lang, reinterpret_cast<const FcChar8*>("matchlang"));
  FcPattern* same_lang = FcPatternCreate();
  FcPatternAddString(same_lang, FC_FAMILY, reinterpret_cast<const FcChar8*>("nomatchstring"));
  FcPatternAddLangSet(same_lang, FC_LANG, requested_lang);
  FcFontSet* fonts = FcFontSetCreate();
  FcFontSetAdd(fonts, same_family);
  FcFontSetAdd(fonts, same_lang);
  FcPatternAddLangSet(minimal, FC_LANG, requested_lang);
  FcFontSet* sets[] = {fonts};
  FcResult result;
  FcPattern* match = FcFontSetMatch(config, sets, 1, minimal, &result);
  FcLangSet* matched_lang = nullptr;
  const bool strong = match && FcPatternGetLangSet(match, FC_LANG, 0, &matched_lang) == FcResultMatch &&
                      FcLangSetHasLang(matched_lang, reinterpret_cast<const FcChar8*>("matchlang")) != FcLangEqual;
  if (match) FcPatternDestroy(match);
  FcFontSetDestroy(fonts);
  FcPatternDestroy(minimal);
  FcLangSetDestroy(other_lang);
  FcLangSetDestroy(requested_lang);
  return strong;
}

std::string matched_file(FcConfig* config, const std::string& family, int weight) {
  FcPattern* pattern = request(config, family, weight);
  FcResult result;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  std::string out;
  FcChar8* file = nullptr;
  int index = 0;
  if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    out = std::string(reinterpret_cast<const char*>(file)) + "#" + std::to_string(index);
  }
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return out;
}

TEST(PageFonts, NamesTheFacesOfThePagesLinuxFontLists) {
  std::ifstream in(KX_TOKENS_CSS);
  std::stringstream css;
  css << in.rdbuf();
  std::smatch block;
  const std::string text = css.str();
  ASSERT_TRUE(std::regex_search(text, block, std::regex(R"(:root\[data-fonts="linux"\]\s*\{([^}]*)\})")));
  std::set<std::string> named;
  const std::string body = block[1];
  const std::regex quoted(R"re("([^"]+)")re");
  for (std::sregex_iterator it(body.begin(), body.end(), quoted), end; it != end; ++it) named.insert((*it)[1]);
  const std::set<std::string> listed(std::begin(kPageFaces), std::end(kPageFaces));
  EXPECT_EQ(named, listed);
}

TEST(PageFonts, ThePagesFacesAreInstalledHere) {
  Config c;
  EXPECT_EQ(installed_faces(c.config, kPageFaces).size(), std::size(kPageFaces));
}

TEST(PageFonts, ANamedFaceIsLookedUpAloneAndOthersKeepTheirDefaults) {
  Config c;
  ASSERT_EQ(narrow_installed_faces(c.config, kPageFaces).size(), std::size(kPageFaces));
  for (const auto face : kPageFaces) {
    EXPECT_EQ(families_after_configuration(c.config, std::string(face)), 1) << face;
    // A weak one would count as a default, and the page's face as not found.
    EXPECT_TRUE(first_family_is_strong(c.config, std::string(face))) << face;
  }
  EXPECT_GT(families_after_configuration(c.config, "DejaVu Sans"), 1);
  EXPECT_GT(families_after_configuration(c.config, "sans-serif"), 1);
}

TEST(PageFonts, EveryLookupOfANamedFaceFindsTheSameFontAsBefore) {
  Config before, after;
  narrow_installed_faces(after.config, kPageFaces);
  for (const auto face : kPageFaces)
    for (const int weight : {FC_WEIGHT_REGULAR, FC_WEIGHT_MEDIUM, FC_WEIGHT_DEMIBOLD, FC_WEIGHT_BOLD}) {
      const std::string expected = matched_file(before.config, std::string(face), weight);
      EXPECT_FALSE(expected.empty());
      EXPECT_EQ(matched_file(after.config, std::string(face), weight), expected) << face << " at " << weight;
    }
}

TEST(PageFonts, AMissingFaceKeepsItsDefaults) {
  Config c;
  const std::string_view missing[] = {"Kestrix No Such Face"};
  EXPECT_TRUE(narrow_installed_faces(c.config, missing).empty());
  EXPECT_GT(families_after_configuration(c.config, "Kestrix No Such Face"), 1);
}

TEST(PageFonts, RulesHoldAnyFamilyNameAsText) {
  Config c;
  const std::string_view odd[] = {R"(A&B <"Sans">)"};
  ASSERT_TRUE(FcConfigParseAndLoadFromMemory(c.config, reinterpret_cast<const FcChar8*>(sole_family_rules(odd).c_str()),
                                             FcTrue));
  EXPECT_EQ(families_after_configuration(c.config, std::string(odd[0])), 1);
}

}  // namespace
