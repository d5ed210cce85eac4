#pragma once
// The main window: a normal top-level frame, centred on the monitor that holds
// the cursor, sized and limited in logical pixels (the program is per-monitor
// DPI aware), painted in the page's background, with a notice strip above the
// web view that is shown only when there is something to say.
#include <windows.h>

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "shell/shell.h"

namespace kx::shell::win32 {

// What the window reports to its owner, on the UI thread.
class WindowListener {
 public:
  virtual ~WindowListener() = default;
  // The area the web view fills (client coordinates) changed.
  virtual void content_resized(RECT bounds) = 0;
  // kRunTasks was posted: the owner's queue of UI tasks has work.
  virtual void run_tasks() = 0;
  // A timer set with SetTimer on the window fired.
  virtual void timer(UINT_PTR id) = 0;
  // The notice's reload button was pressed.
  virtual void reload_requested() = 0;
  // The window became active or was restored: the web view should take focus.
  virtual void activated() = 0;
  // The user asked to close the window (WM_CLOSE). The owner destroys it
  // when it may; without an owner that asks first, at once.
  virtual void close_requested(HWND hwnd) { ::DestroyWindow(hwnd); }
};

// Private message telling the window's owner to run its queued UI tasks.
inline constexpr UINT kRunTasks = WM_APP + 1;

class MainWindow {
 public:
  // Creates the window, hidden, painted in the theme's background.
  static std::expected<std::unique_ptr<MainWindow>, std::string> create(const WindowSettings& settings, bool dark,
                                                                        WindowListener& listener);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  HWND hwnd() const { return hwnd_; }
  void show();
  // The background shown before and under the page.
  void set_background(bool dark);
  // Shows the notice strip with `text` (and a reload button), or hides it
  // when `text` is empty.
  void show_notice(std::string_view text, bool offer_reload);
  // Where the web view goes: the client area below the notice strip.
  RECT content_bounds() const;

 private:
  MainWindow(const WindowSettings& settings, WindowListener& listener);
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
  void layout();
  int scaled(int logical) const;
  void update_font();

  WindowSettings settings_;
  WindowListener& listener_;
  HWND hwnd_ = nullptr;
  HWND notice_text_ = nullptr;
  HWND reload_button_ = nullptr;
  HWND close_button_ = nullptr;
  HBRUSH background_ = nullptr;
  HBRUSH notice_background_ = nullptr;
  HFONT font_ = nullptr;
  bool notice_shown_ = false;
  bool reload_shown_ = false;
};

}  // namespace kx::shell::win32
