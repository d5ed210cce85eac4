#pragma once
// Font lookups in the page's web process.
//
// WebKit asks fontconfig for a face the page names once for every size and
// weight in use. fontconfig's configuration appends its default families
// (about a hundred) to every such request, and WebKit's font matcher then
// tests each of them, one match per family, to find which ones the page itself
// asked for: well over a millisecond a lookup, with some forty lookups before
// the page's first paint. For a face that is installed that list never
// changes the answer (the face itself matches first), so the page's web
// process drops it for the faces the page names.
#include <fontconfig/fontconfig.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kx::shell::web_process {

// The faces the page's Linux font lists name (ui/src/styles/tokens.css).
inline constexpr std::string_view kPageFaces[] = {"Noto Sans CJK SC", "Noto Color Emoji", "Liberation Mono",
                                                  "Noto Sans Mono CJK SC"};

// fontconfig rules that leave a request whose first family is one of `faces`
// with that family alone.
std::string sole_family_rules(std::span<const std::string_view> faces);

// Those of `faces` that `config` has a font for under exactly that family name.
std::vector<std::string_view> installed_faces(FcConfig* config, std::span<const std::string_view> faces);

// Adds the rules for the installed ones of `faces` to `config` and answers the
// faces it narrowed (none when the rules could not be loaded).
std::vector<std::string_view> narrow_installed_faces(FcConfig* config, std::span<const std::string_view> faces);

}  // namespace kx::shell::web_process
