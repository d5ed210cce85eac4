#pragma once
// A temporary scrcpy folder holding the simulated tool, for the session
// benchmarks; removed with everything in it when it goes.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

namespace kx::bench {

class ScrcpyFolder {
 public:
  explicit ScrcpyFolder(const std::filesystem::path& tool) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kx-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
    std::filesystem::copy_file(tool, path / "scrcpy");
  }
  ~ScrcpyFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  ScrcpyFolder(const ScrcpyFolder&) = delete;
  ScrcpyFolder& operator=(const ScrcpyFolder&) = delete;

  // What the simulated scrcpy does when it is started next.
  void scenario(const nlohmann::json& s) const { std::ofstream(path / "scrcpy.scenario.json") << s.dump(); }

  std::filesystem::path path;
};

// The flood's lines, "INFO: flood 1" … "INFO: flood <count>".
inline constexpr const char* kFloodStem = "INFO: flood";

// A session printing `count` numbered lines as fast as it can, then ending,
// or waiting to be stopped.
inline nlohmann::json flood_scenario(long count, bool wait_at_end) {
  return {{"default",
           {{"repeat", {{"stream", "stdout"}, {"text", kFloodStem}, {"count", count}, {"numbered", true}}},
            {"wait", wait_at_end},
            {"exit", 0}}}};
}

}  // namespace kx::bench
