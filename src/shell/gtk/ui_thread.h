#pragma once
#include <glib.h>

#include <functional>
#include <utility>

namespace kx::shell::gtk {

// Runs `task` on the UI thread's main loop at default priority (callable from
// any thread). Default rather than idle priority: idle sources can starve while
// the page is busy, and answers must not wait for that.
inline void post_to_ui(std::function<void()> task) {
  auto* boxed = new std::function<void()>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace kx::shell::gtk
