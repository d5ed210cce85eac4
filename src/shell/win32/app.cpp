// kx::shell::run on Windows: the one window, a WebView2 web view in it showing
// the page, and the primitives the toolkit-free page host needs (posting to
// the UI thread, scripts, timers, pickers, the theme, the notice). Everything
// between the page and the backend is the page host's (shell/host/).
#include <windows.h>
// After windows.h.
#include <ole2.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "WebView2.h"
#include "platform/paths.h"
#include "platform/texts.h"
#include "platform/win32/wide.h"
#include "shell/data_dir.h"
#include "shell/host/page_host.h"
#include "shell/protocol.h"
#include "shell/shell.h"
#include "shell/theme.h"
#include "shell/win32/app.h"
#include "shell/win32/com.h"
#include "shell/win32/drop_target.h"
#include "shell/win32/fatal.h"
#include "shell/win32/loader.h"
#include "shell/win32/pickers.h"
#include "shell/win32/web_view.h"
#include "shell/win32/window.h"

namespace kx::shell {

namespace {

using win32::Com;
using win32::CoString;

constexpr const char* kRuntimeDownload = "https://developer.microsoft.com/microsoft-edge/webview2/";

// Why the web view could not be had, for a person.
std::string start_failure_text(const char* what, HRESULT hr) {
  if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))
    return std::string("running the application failed: the WebView2 runtime is missing. Install it from ") +
           kRuntimeDownload + " and start Kestrix again. [" + win32::hresult_text(hr) + "]";
  return std::string("running the application failed: ") + what + " [" + win32::hresult_text(hr) +
         "]. If the WebView2 runtime is not installed, it is at " + kRuntimeDownload;
}

// The web view's own folder for the page's data (local storage) and caches:
// without one, WebView2 writes beside the executable, which fails in
// Program Files.
std::wstring user_data_folder() {
  const auto dir = data_dir();
  return dir ? (*dir / "WebView2").native() : std::wstring();
}

class Win32Shell final : public HostPrimitives, public win32::WindowListener, public win32::WindowAccess {
 public:
  Win32Shell(const WindowSettings& settings, const CommandTable& commands, AppState& state, EventQueue& events,
             win32::CreateEnvironmentFunction create_environment, const win32::WindowOpened& opened)
      : settings_(settings),
        events_(events),
        create_environment_(create_environment),
        page_(*this, commands, state, events) {
    if (opened) opened(*this);
  }

  int run() {
    // The environment first: on a machine without the runtime this fails
    // right here, before any window exists.
    const HRESULT hr = start_web_view();
    if (FAILED(hr)) {
      // (Unless its completion has already said so.)
      if (exit_status_ == 0) win32::report_fatal(start_failure_text("the WebView2 environment cannot be created", hr));
      return kStartFailure;
    }
    if (exit_status_ != 0) return exit_status_;

    // The saved theme, before anything is painted.
    const bool dark = saved_theme().value_or(false);
    dark_ = dark;
    auto window = win32::MainWindow::create(settings_, dark, *this);
    if (!window) {
      win32::report_fatal("running the application failed: " + window.error());
      return kStartFailure;
    }
    window_ = std::move(*window);
    hwnd_ = window_->hwnd();
    // Tasks posted before the window existed run now.
    ::PostMessageW(hwnd_, win32::kRunTasks, 0, 0);
    // The environment may be there already; else its completion goes on.
    if (environment_) create_controller();
    if (exit_status_ == 0) {
      win32::accept_file_drops(hwnd_, events_);
      window_->show();
    }

    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    // The browser's processes end with the view; running commands are not
    // waited for (the caller ends the process).
    if (controller_) controller_->Close();
    return exit_status_;
  }

  // --- HostPrimitives ---------------------------------------------------
  void post_to_ui(std::function<void()> task) override {
    bool wake = false;
    {
      std::lock_guard lock(tasks_mutex_);
      tasks_.push_back(std::move(task));
      wake = !wake_posted_;
      wake_posted_ = true;
    }
    // Before the window exists, run() posts once it does.
    if (HWND hwnd = hwnd_.load(); wake && hwnd != nullptr) ::PostMessageW(hwnd, win32::kRunTasks, 0, 0);
  }

  void run_script(const std::string& script, std::function<void()> done) override {
    // `done` runs exactly once: from the completion, or at once when the
    // script cannot be started, or when the view's processes went away.
    const std::uint64_t token = next_script_++;
    if (done) pending_scripts_.emplace(token, std::move(done));
    HRESULT hr = E_UNEXPECTED;
    if (view_) {
      hr = view_->ExecuteScript(platform::wide(script).c_str(),
                                KX_HANDLER(ICoreWebView2ExecuteScriptCompletedHandler, [this, token](HRESULT, LPCWSTR) {
                                  finish_script(token);
                                  return S_OK;
                                }).get());
    }
    if (FAILED(hr)) post_to_ui([this, token] { finish_script(token); });
  }

  void run_after(std::chrono::milliseconds delay, std::function<void()> task) override {
    const UINT_PTR id = next_timer_++;
    timers_.emplace(id, std::move(task));
    ::SetTimer(hwnd_, id,
               static_cast<UINT>(std::max<std::chrono::milliseconds::rep>(delay.count(), USER_TIMER_MINIMUM)), nullptr);
  }

  void load_start_page() override {
    if (view_) {
      const HRESULT hr = view_->Navigate(platform::wide(kStartUri).c_str());
      if (FAILED(hr)) std::fprintf(stderr, "kestrix: the page cannot be loaded: %s\n", win32::hresult_text(hr).c_str());
    } else {
      // The browser is being started again; the page loads once it is there.
      navigate_when_ready_ = true;
    }
  }

  void pick_folder(const std::string& title, PickDone done) override {
    // Not inside the web view's event handler that brought the call: the
    // dialog runs a message loop of its own.
    post_to_ui([this, title, done = std::move(done)] { done(win32::pick_folder(hwnd_, title)); });
  }

  void pick_file(const FilePickRequest& request, PickDone done) override {
    post_to_ui([this, request, done = std::move(done)] { done(win32::pick_file(hwnd_, request)); });
  }

  void apply_theme(bool dark) override {
    dark_ = dark;
    if (window_) window_->set_background(dark);
    set_view_background();
  }

  void show_page_notice(std::string_view text, bool offer_reload) override {
    if (window_) window_->show_notice(text, offer_reload);
  }

  // --- WindowListener ---------------------------------------------------
  void content_resized(RECT bounds) override {
    if (controller_) controller_->put_Bounds(bounds);
  }

  void run_tasks() override {
    std::deque<std::function<void()>> tasks;
    {
      std::lock_guard lock(tasks_mutex_);
      tasks.swap(tasks_);
      wake_posted_ = false;
    }
    for (auto& task : tasks) task();
  }

  void timer(UINT_PTR id) override {
    ::KillTimer(hwnd_, id);
    const auto found = timers_.find(id);
    if (found == timers_.end()) return;
    auto task = std::move(found->second);
    timers_.erase(found);
    task();
  }

  void reload_requested() override { page_.reload_page(); }

  // The page host decides: at once with no session running, else after the
  // page has asked the user.
  void close_requested(HWND hwnd) override {
    page_.request_close([hwnd] { ::DestroyWindow(hwnd); });
  }

  void activated() override {
    if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }

  // --- WindowAccess -----------------------------------------------------
  HostPrimitives& host() override { return *this; }
  PageHost& page() override { return page_; }
  ICoreWebView2* view() const override { return view_.get(); }
  HWND hwnd() const override { return hwnd_; }

 private:
  // Creates the environment, then the controller and the view in the
  // window; the page loads once they are there.
  HRESULT start_web_view() {
    const std::wstring folder = user_data_folder();
    auto options = win32::make_environment_options(win32::kBrowserArguments);
    return create_environment_(nullptr, folder.empty() ? nullptr : folder.c_str(), options.get(),
                               KX_HANDLER(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                          [this](HRESULT hr, ICoreWebView2Environment* environment) -> HRESULT {
                                            if (FAILED(hr) || environment == nullptr)
                                              return web_view_failed("the WebView2 environment cannot be created", hr);
                                            environment_ = Com<ICoreWebView2Environment>::share(environment);
                                            // Before the window exists, run() makes the controller.
                                            if (hwnd_.load() != nullptr) create_controller();
                                            return S_OK;
                                          })
                                   .get());
  }

  void create_controller() {
    const HRESULT started = environment_->CreateCoreWebView2Controller(
        hwnd_, KX_HANDLER(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                          [this](HRESULT done, ICoreWebView2Controller* controller) -> HRESULT {
                            if (FAILED(done) || controller == nullptr)
                              return web_view_failed("the web view cannot be created", done);
                            view_ready(Com<ICoreWebView2Controller>::share(controller));
                            return S_OK;
                          })
                   .get());
    if (FAILED(started)) web_view_failed("the web view cannot be created", started);
  }

  // At start the program ends with kStartFailure; later (starting the browser
  // again after it ended) the window stays, with a notice.
  HRESULT web_view_failed(const char* what, HRESULT hr) {
    if (!started_) {
      if (exit_status_ != 0) return S_OK;  // said once
      win32::report_fatal(start_failure_text(what, hr));
      exit_status_ = kStartFailure;
      if (hwnd_.load() != nullptr) ::DestroyWindow(hwnd_);
    } else {
      std::fprintf(stderr, "kestrix: %s: %s\n", what, win32::hresult_text(hr).c_str());
      show_page_notice(platform::text(platform::Text::WebViewRestartFailed), true);
      navigate_when_ready_ = false;
    }
    return S_OK;
  }

  void view_ready(Com<ICoreWebView2Controller> controller) {
    controller_ = std::move(controller);
    Com<ICoreWebView2> view;
    if (FAILED(controller_->get_CoreWebView2(view.put())) || !view) {
      web_view_failed("the web view cannot be created", E_NOINTERFACE);
      return;
    }
    const bool first = !started_;
    started_ = true;
    // The page's background until it paints, and the window's drop target
    // rather than the view's own.
    set_view_background();
    if (auto controller4 = controller_.as<ICoreWebView2Controller4>(IID_ICoreWebView2Controller4))
      controller4->put_AllowExternalDrop(FALSE);
    win32::apply_settings(view.get());
    connect(view.get());
    view_ = std::move(view);
    controller_->put_Bounds(window_->content_bounds());
    controller_->put_IsVisible(TRUE);
    activated();
    // The first view loads the page; a view made again after its browser
    // ended loads it only when the page host asked for it meanwhile.
    if (first || navigate_when_ready_) {
      navigate_when_ready_ = false;
      load_start_page();
    }
  }

  void connect(ICoreWebView2* view) {
    EventRegistrationToken token{};
    // Any document in the view could post to the backend, so the view never
    // shows anything but the page, and opens no other window.
    const auto stay_on_page = [](auto* args) {
      CoString uri;
      if (FAILED(args->get_Uri(uri.put())) || !is_page_uri(platform::narrow(uri.view()))) args->put_Cancel(TRUE);
      return S_OK;
    };
    view->add_NavigationStarting(
        KX_HANDLER(ICoreWebView2NavigationStartingEventHandler,
                   [stay_on_page](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                     return stay_on_page(args);
                   })
            .get(),
        &token);
    view->add_FrameNavigationStarting(
        KX_HANDLER(ICoreWebView2NavigationStartingEventHandler,
                   [stay_on_page](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                     return stay_on_page(args);
                   })
            .get(),
        &token);
    view->add_NewWindowRequested(KX_HANDLER(ICoreWebView2NewWindowRequestedEventHandler,
                                            [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                                              return args->put_Handled(TRUE);
                                            })
                                     .get(),
                                 &token);

    view->AddWebResourceRequestedFilter(win32::page_request_filter().c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    view->add_WebResourceRequested(KX_HANDLER(ICoreWebView2WebResourceRequestedEventHandler,
                                              [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                                                return win32::serve_page_request(environment_.get(), args);
                                              })
                                       .get(),
                                   &token);

    view->add_WebMessageReceived(KX_HANDLER(ICoreWebView2WebMessageReceivedEventHandler,
                                            [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                                              CoString source, text;
                                              if (FAILED(args->get_Source(source.put()))) return S_OK;
                                              // The page posts text; anything else is not a call of ours.
                                              if (FAILED(args->TryGetWebMessageAsString(text.put()))) return S_OK;
                                              page_.message_received(platform::narrow(source.view()),
                                                                     platform::narrow(text.view()));
                                              return S_OK;
                                            })
                                     .get(),
                                 &token);

    // A new document is there before any of its scripts runs; its load ends
    // with NavigationCompleted.
    view->add_ContentLoading(KX_HANDLER(ICoreWebView2ContentLoadingEventHandler,
                                        [this](ICoreWebView2* sender, ICoreWebView2ContentLoadingEventArgs*) {
                                          page_.document_committed(win32::current_source(sender));
                                          return S_OK;
                                        })
                                 .get(),
                             &token);
    view->add_NavigationCompleted(KX_HANDLER(ICoreWebView2NavigationCompletedEventHandler,
                                             [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) {
                                               page_.load_finished();
                                               return S_OK;
                                             })
                                      .get(),
                                  &token);

    view->add_ProcessFailed(KX_HANDLER(ICoreWebView2ProcessFailedEventHandler,
                                       [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
                                         COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
                                         args->get_ProcessFailedKind(&kind);
                                         process_failed(kind);
                                         return S_OK;
                                       })
                                .get(),
                            &token);

    if (auto view11 = Com<ICoreWebView2>::share(view).as<ICoreWebView2_11>(IID_ICoreWebView2_11))
      view11->add_ContextMenuRequested(KX_HANDLER(ICoreWebView2ContextMenuRequestedEventHandler,
                                                  [](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) {
                                                    return win32::keep_editing_items(args);
                                                  })
                                           .get(),
                                       &token);
    else
      std::fprintf(stderr, "kestrix: this WebView2 runtime cannot trim the context menu\n");
  }

  void process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    switch (kind) {
      case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
        // The whole view is gone with its browser: a new one is made in the
        // same window, and the page loads into it.
        {
          std::fprintf(stderr, "kestrix: the web view's browser process ended; starting it again\n");
          Com<ICoreWebView2Controller> old = std::move(controller_);
          view_.reset();
          environment_.reset();
          finish_all_scripts();
          page_.renderer_failed("ended with the web view's browser process");
          // Closed and made again outside this handler of the view being closed.
          post_to_ui([this, old]() mutable {
            if (old) old->Close();
            old.reset();
            if (const HRESULT hr = start_web_view(); FAILED(hr))
              web_view_failed("the WebView2 environment cannot be created", hr);
          });
          return;
        }
      case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
        finish_all_scripts();
        page_.renderer_failed("ended (its renderer process exited)");
        return;
      case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
        // It may yet answer; a reload would lose what the page shows.
        std::fprintf(stderr, "kestrix: the page's renderer process does not respond\n");
        return;
      default:
        // Frames (the page has none), the GPU and helper processes: the
        // runtime starts them again itself.
        std::fprintf(stderr, "kestrix: a web view helper process ended (kind %d)\n", static_cast<int>(kind));
        return;
    }
  }

  void finish_script(std::uint64_t token) {
    const auto found = pending_scripts_.find(token);
    if (found == pending_scripts_.end()) return;
    auto done = std::move(found->second);
    pending_scripts_.erase(found);
    done();
  }

  // Scripts in a process that ended never complete.
  void finish_all_scripts() {
    auto pending = std::move(pending_scripts_);
    pending_scripts_.clear();
    for (auto& [token, done] : pending) done();
  }

  void set_view_background() {
    auto controller2 = controller_.as<ICoreWebView2Controller2>(IID_ICoreWebView2Controller2);
    if (!controller2) return;
    const std::string_view hex = page_background(dark_);  // "#rrggbb"
    const auto byte = [&](std::size_t at) {
      return static_cast<BYTE>(std::stoi(std::string(hex.substr(at, 2)), nullptr, 16));
    };
    controller2->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{255, byte(1), byte(3), byte(5)});
  }

  const WindowSettings& settings_;
  EventQueue& events_;
  win32::CreateEnvironmentFunction create_environment_;
  std::unique_ptr<win32::MainWindow> window_;
  std::atomic<HWND> hwnd_ = nullptr;
  Com<ICoreWebView2Environment> environment_;
  Com<ICoreWebView2Controller> controller_;
  Com<ICoreWebView2> view_;
  bool dark_ = false;
  bool started_ = false;  // a view was made once: later failures keep the window
  bool navigate_when_ready_ = false;
  int exit_status_ = 0;

  std::mutex tasks_mutex_;
  std::deque<std::function<void()>> tasks_;
  bool wake_posted_ = false;

  std::map<std::uint64_t, std::function<void()>> pending_scripts_;
  std::uint64_t next_script_ = 1;
  std::map<UINT_PTR, std::function<void()>> timers_;
  UINT_PTR next_timer_ = 1;

  // Last: it posts to the members above from its workers until it is gone.
  PageHost page_;
};

}  // namespace

namespace win32 {

int run_window(const WindowSettings& settings, const CommandTable& commands, AppState& state, EventQueue& events,
               const WindowOpened& opened) {
  if (settings.automation) {
    win32::report_fatal(
        "--automation is not offered on Windows: WebView2 has no WebDriver attachment to a running window");
    return 2;
  }
  // WebView2 and the drop target need a single-threaded apartment (OLE
  // initialises COM as one).
  if (FAILED(::OleInitialize(nullptr))) {
    win32::report_fatal("running the application failed: COM cannot be initialised on the UI thread");
    return kStartFailure;
  }
  auto create_environment = win32::load_environment_function();
  if (!create_environment) {
    win32::report_fatal("running the application failed: " + create_environment.error() +
                        ". Reinstall Kestrix; the WebView2 runtime itself is at " + kRuntimeDownload);
    return kStartFailure;
  }
  // Lives until the process ends: closing the window does not wait for the
  // command workers.
  auto* shell = new Win32Shell(settings, commands, state, events, *create_environment, opened);
  return shell->run();
}

}  // namespace win32

int run(const WindowSettings& settings, const CommandTable& commands, AppState& state, EventQueue& events) {
  return win32::run_window(settings, commands, state, events, {});
}

}  // namespace kx::shell
