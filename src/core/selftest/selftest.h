#pragma once

namespace kx {

// report_ready's answer outside self-test mode.

}  // namespace kx
