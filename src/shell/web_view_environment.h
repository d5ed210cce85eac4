#pragma once

// What the window sets in WebKit's environment before WebKit starts (see
// prepare_web_view_environment); a value the user set stays as it is. Kept
// free of toolkit headers so the start-up benchmark can start its reference
// view the same way.

namespace kx::shell {

struct EnvironmentSetting {
  const char* name;
  const char* value;
};

inline constexpr EnvironmentSetting kWebViewEnvironment[] = {
    // The page is painted in software (see create_web_view), so WebKit's
    // DMA-BUF renderer has no GPU buffers to share. Getting it ready loads the
    // system's GL driver on the UI thread before the web process is even
    // started (100 ms and more with Mesa's software driver); without it the
    // web process starts first and the driver loads while it does. There is
    // no setting for this, only the variable.
    {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
    // The script engine sizes its collections for large web pages: garbage
    // may grow by 32 MB before a full collection, and nothing collects it
    // while the page sits idle. The page's own live data is a few megabytes,
    // but the log turns over hundreds of lines a second in a flood, so after
    // one the web process held up to 45 MB more than before it for as long as
    // the window stayed idle. With a 4 MB floor the engine collects at its
    // usual multiple of the live heap instead; start-up and idle memory stay
    // as they were. The engine reads the floor from this variable only.
    {"JSC_largeHeapSize", "4194304"},
};

}  // namespace kx::shell
