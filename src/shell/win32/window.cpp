#include "shell/win32/window.h"

#include <shellscalingapi.h>

#include <algorithm>
#include <string>

#include "platform/error.h"
#include "platform/texts.h"
#include "platform/win32/wide.h"
#include "shell/theme.h"

namespace kx::shell::win32 {

namespace {

constexpr const wchar_t* kClassName = L"KestrixMainWindow";
constexpr int kReloadId = 101;
constexpr int kCloseId = 102;
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_APPWINDOW;
// The strip's height and its parts, in logical pixels.
constexpr int kNoticeHeight = 36;
constexpr int kNoticePadding = 8;
constexpr int kReloadWidth = 96;
constexpr int kCloseWidth = 28;
// A warning's colours, readable in either theme.
constexpr COLORREF kNoticeBackground = RGB(0xff, 0xf4, 0xce);
constexpr COLORREF kNoticeText = RGB(0x3b, 0x2f, 0x00);

COLORREF colour_of(std::string_view hex) {
  // "#rrggbb"
  const auto byte = [&](std::size_t at) {
    return static_cast<BYTE>(std::stoi(std::string(hex.substr(at, 2)), nullptr, 16));
  };
  return RGB(byte(1), byte(3), byte(5));
}

int scale(int logical, UINT dpi) {
  return MulDiv(logical, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

// The outer size of a window whose client area is width × height logical
// pixels at `dpi`.
SIZE outer_size(int width, int height, UINT dpi) {
  RECT rect{0, 0, scale(width, dpi), scale(height, dpi)};
  ::AdjustWindowRectExForDpi(&rect, kStyle, FALSE, kExStyle, dpi);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

void register_class(HINSTANCE instance, WNDPROC proc) {
  static bool registered = false;
  if (registered) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  // The executable's icon (resource 1), in the sizes the system asks for.
  wc.hIcon = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, ::GetSystemMetrics(SM_CXICON),
                                             ::GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
  wc.hIconSm =
      static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                                      ::GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  wc.lpszClassName = kClassName;
  registered = ::RegisterClassExW(&wc) != 0;
}

}  // namespace

MainWindow::MainWindow(const WindowSettings& settings, WindowListener& listener)
    : settings_(settings), listener_(listener) {}

std::expected<std::unique_ptr<MainWindow>, std::string> MainWindow::create(const WindowSettings& settings, bool dark,
                                                                           WindowListener& listener) {
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  register_class(instance, &MainWindow::window_proc);
  std::unique_ptr<MainWindow> window(new MainWindow(settings, listener));
  window->set_background(dark);

  // Centred on the work area of the monitor that holds the cursor, at that
  // monitor's scale; never larger than the work area.
  POINT cursor{};
  ::GetCursorPos(&cursor);
  HMONITOR monitor = ::MonitorFromPoint(cursor, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  ::GetMonitorInfoW(monitor, &info);
  UINT dpi_x = USER_DEFAULT_SCREEN_DPI, dpi_y = USER_DEFAULT_SCREEN_DPI;
  if (FAILED(::GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y))) dpi_x = USER_DEFAULT_SCREEN_DPI;
  const RECT work = info.rcWork;
  const SIZE size = outer_size(settings.width, settings.height, dpi_x);
  const int width = std::min<int>(size.cx, work.right - work.left);
  const int height = std::min<int>(size.cy, work.bottom - work.top);
  const int x = work.left + (work.right - work.left - width) / 2;
  const int y = work.top + (work.bottom - work.top - height) / 2;

  const std::wstring title = platform::wide(settings.title);
  HWND hwnd = ::CreateWindowExW(kExStyle, kClassName, title.c_str(), kStyle, x, y, width, height, nullptr, nullptr,
                                instance, window.get());
  if (hwnd == nullptr) return std::unexpected("the window cannot be created: " + platform::last_system_error_text());

  window->notice_background_ = ::CreateSolidBrush(kNoticeBackground);
  constexpr DWORD kChild = WS_CHILD | WS_CLIPSIBLINGS;
  window->notice_text_ = ::CreateWindowExW(0, L"STATIC", L"", kChild | SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX, 0, 0, 0,
                                           0, hwnd, nullptr, instance, nullptr);
  window->reload_button_ =
      ::CreateWindowExW(0, L"BUTTON", platform::wide(platform::text(platform::Text::ReloadPage)).c_str(),
                        kChild | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0, 0, hwnd,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kReloadId)), instance, nullptr);
  window->close_button_ = ::CreateWindowExW(0, L"BUTTON", L"×", kChild | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0, 0, hwnd,
                                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kCloseId)), instance, nullptr);
  window->update_font();
  return window;
}

MainWindow::~MainWindow() {
  if (hwnd_ != nullptr) ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
  if (background_) ::DeleteObject(background_);
  if (notice_background_) ::DeleteObject(notice_background_);
  if (font_) ::DeleteObject(font_);
}

void MainWindow::show() {
  ::ShowWindow(hwnd_, SW_SHOWNORMAL);
  ::UpdateWindow(hwnd_);
  ::SetForegroundWindow(hwnd_);
}

void MainWindow::set_background(bool dark) {
  HBRUSH old = background_;
  background_ = ::CreateSolidBrush(colour_of(page_background(dark)));
  if (old) ::DeleteObject(old);
  if (hwnd_) ::InvalidateRect(hwnd_, nullptr, TRUE);
}

void MainWindow::show_notice(std::string_view text, bool offer_reload) {
  notice_shown_ = !text.empty();
  reload_shown_ = notice_shown_ && offer_reload;
  ::SetWindowTextW(notice_text_, platform::wide(text).c_str());
  // In the language of the moment: the page may have switched since the button was made.
  ::SetWindowTextW(reload_button_, platform::wide(platform::text(platform::Text::ReloadPage)).c_str());
  ::ShowWindow(notice_text_, notice_shown_ ? SW_SHOW : SW_HIDE);
  ::ShowWindow(reload_button_, reload_shown_ ? SW_SHOW : SW_HIDE);
  ::ShowWindow(close_button_, notice_shown_ ? SW_SHOW : SW_HIDE);
  layout();
}

int MainWindow::scaled(int logical) const {
  return scale(logical, ::GetDpiForWindow(hwnd_));
}

RECT MainWindow::content_bounds() const {
  RECT client{};
  ::GetClientRect(hwnd_, &client);
  if (notice_shown_) client.top = std::min<LONG>(client.bottom, scaled(kNoticeHeight));
  return client;
}

void MainWindow::update_font() {
  // The system's message font at this window's scale.
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  HFONT font = nullptr;
  if (::SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, ::GetDpiForWindow(hwnd_)))
    font = ::CreateFontIndirectW(&metrics.lfMessageFont);
  for (HWND child : {notice_text_, reload_button_, close_button_})
    ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font ? font : ::GetStockObject(DEFAULT_GUI_FONT)), TRUE);
  if (font_) ::DeleteObject(font_);
  font_ = font;
}

void MainWindow::layout() {
  RECT client{};
  ::GetClientRect(hwnd_, &client);
  if (notice_shown_) {
    const int height = scaled(kNoticeHeight);
    const int pad = scaled(kNoticePadding);
    const int close = scaled(kCloseWidth);
    const int reload = reload_shown_ ? scaled(kReloadWidth) : 0;
    const int buttons_top = pad / 2;
    const int buttons_height = height - pad;
    const int close_left = client.right - pad - close;
    const int reload_left = close_left - (reload_shown_ ? pad + reload : 0);
    ::MoveWindow(close_button_, close_left, buttons_top, close, buttons_height, TRUE);
    if (reload_shown_) ::MoveWindow(reload_button_, reload_left, buttons_top, reload, buttons_height, TRUE);
    ::MoveWindow(notice_text_, pad, 0, std::max(0, reload_left - 2 * pad), height, TRUE);
  }
  ::InvalidateRect(hwnd_, nullptr, TRUE);
  listener_.content_resized(content_bounds());
}

LRESULT CALLBACK MainWindow::window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* created = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    created->hwnd_ = hwnd;
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
  }
  auto* window = reinterpret_cast<MainWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (window == nullptr) return ::DefWindowProcW(hwnd, message, wparam, lparam);
  return window->handle(message, wparam, lparam);
}

LRESULT MainWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case kRunTasks:
      listener_.run_tasks();
      return 0;
    case WM_TIMER:
      listener_.timer(wparam);
      return 0;
    case WM_SIZE:
      if (wparam != SIZE_MINIMIZED) layout();
      return 0;
    case WM_GETMINMAXINFO: {
      // The least client area, in logical pixels at the window's own scale.
      const SIZE least = outer_size(settings_.min_width, settings_.min_height, ::GetDpiForWindow(hwnd_));
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      limits->ptMinTrackSize = {least.cx, least.cy};
      return 0;
    }
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      update_font();
      ::SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_ERASEBKGND: {
      RECT client{};
      ::GetClientRect(hwnd_, &client);
      ::FillRect(reinterpret_cast<HDC>(wparam), &client, background_);
      if (notice_shown_) {
        RECT strip = client;
        strip.bottom = content_bounds().top;
        ::FillRect(reinterpret_cast<HDC>(wparam), &strip, notice_background_);
      }
      return 1;
    }
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wparam);
      ::SetTextColor(dc, kNoticeText);
      ::SetBkColor(dc, kNoticeBackground);
      return reinterpret_cast<LRESULT>(notice_background_);
    }
    case WM_COMMAND:
      if (HIWORD(wparam) == BN_CLICKED) {
        const int id = LOWORD(wparam);
        if (id == kReloadId || id == kCloseId) show_notice({}, false);
        if (id == kReloadId) listener_.reload_requested();
        listener_.activated();
        return 0;
      }
      break;
    case WM_ACTIVATE:
      if (LOWORD(wparam) != WA_INACTIVE) listener_.activated();
      break;
    case WM_CLOSE:
      listener_.close_requested(hwnd_);
      return 0;
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(hwnd_, message, wparam, lparam);
}

}  // namespace kx::shell::win32
