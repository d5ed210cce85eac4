// Writes the program's icon as PNG files for the desktop's icon theme, drawn
// by the same code as the window's icon:
//   kx-write-icons OUTPUT_DIR SIZE...   -> OUTPUT_DIR/SIZExSIZE.png
#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/gtk/icon.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kx-write-icons OUTPUT_DIR SIZE...\n");
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    const std::string path = std::string(argv[1]) + "/" + argv[i] + "x" + argv[i] + ".png";
    GdkPixbuf* icon = kx::shell::gtk::draw_app_icon(size);
    GError* error = nullptr;
    const bool saved = gdk_pixbuf_save(icon, path.c_str(), "png", &error, nullptr);
    g_object_unref(icon);
    if (!saved) {
      std::fprintf(stderr, "kx-write-icons: %s: %s\n", path.c_str(), error ? error->message : "not saved");
      return 1;
    }
  }
  return 0;
}
