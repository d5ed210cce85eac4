#include "shell/gtk/icon.h"

#include <cairo.h>
#include <gdk/gdk.h>

#include <initializer_list>
#include <numbers>

namespace kx::shell::gtk {

namespace {

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r) {
  constexpr double kQuarter = std::numbers::pi / 2;
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kQuarter, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kQuarter);
  cairo_arc(cr, x + r, y + h - r, r, kQuarter, 2 * kQuarter);
  cairo_arc(cr, x + r, y + r, r, 2 * kQuarter, 3 * kQuarter);
  cairo_close_path(cr);
}

}  // namespace

GdkPixbuf* draw_app_icon(int size) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  const double s = size;

  // Tile: #3b82f6 (top left) to #8b5cf6 (bottom right).
  cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, s, s);
  cairo_pattern_add_color_stop_rgb(gradient, 0, 0x3b / 255.0, 0x82 / 255.0, 0xf6 / 255.0);
  cairo_pattern_add_color_stop_rgb(gradient, 1, 0x8b / 255.0, 0x5c / 255.0, 0xf6 / 255.0);
  rounded_rect(cr, s * 0.04, s * 0.04, s * 0.92, s * 0.92, s * 0.2);
  cairo_set_source(cr, gradient);
  cairo_fill(cr);
  cairo_pattern_destroy(gradient);

  // Phone: white outline, a speaker slot at the top, a home dot at the bottom.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_width(cr, s * 0.06);
  rounded_rect(cr, s * 0.33, s * 0.2, s * 0.34, s * 0.6, s * 0.07);
  cairo_stroke(cr);
  cairo_set_line_width(cr, s * 0.035);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, s * 0.45, s * 0.28);
  cairo_line_to(cr, s * 0.55, s * 0.28);
  cairo_stroke(cr);
  cairo_arc(cr, s * 0.5, s * 0.71, s * 0.035, 0, 2 * std::numbers::pi);
  cairo_fill(cr);

  cairo_destroy(cr);
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_surface(surface, 0, 0, size, size);
  cairo_surface_destroy(surface);
  return pixbuf;
}

GList* app_icon_list() {
  GList* list = nullptr;
  for (const int size : {16, 24, 32, 48, 64, 128, 256}) list = g_list_append(list, draw_app_icon(size));
  return list;
}

}  // namespace kx::shell::gtk
