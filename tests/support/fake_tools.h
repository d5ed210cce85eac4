#pragma once
// A throw-away folder holding simulated tools, for tests.
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kx::test {

namespace fs = std::filesystem;

// A fresh, empty temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

struct Call {
  std::vector<std::string> args;
  std::string cwd;
  // ADB_SERVER_SOCKET and the KX_TEST_* variables the tool saw.
  std::map<std::string, std::string> env;
};

// Installs the simulated tool into a folder under the file name this system
// gives a tool of that name ("adb", or "adb.exe" on Windows).
class FakeTool {
 public:
  FakeTool(const fs::path& folder, const std::string& name);
  const fs::path& path() const { return path_; }

  // Replaces the scenario the tool answers from (see fake_tool.cpp).
  void scenario(const nlohmann::json& scenario) const;
  // Every invocation so far, oldest first.
  std::vector<Call> calls() const;
  void clear_calls() const;

 private:
  fs::path path_;
};

// Sets an environment variable for the lifetime of the object, then restores it.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const char* value);  // nullptr unsets
  ScopedEnv(std::string name, const fs::path& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

// Every input of the scrcpy folder resolution (saved folder, SCRCPY_DIR, home,
// search path) pointed into a private temporary folder, so nothing of this
// machine's own set-up can be found. Restored when the object goes. The home
// and configuration folders are set under their names on every system
// (HOME, XDG_CONFIG_HOME and XDG_STATE_HOME; USERPROFILE, APPDATA and
// LOCALAPPDATA on Windows).
struct PrivateEnvironment {
  TempDir tmp;
  fs::path home = tmp.path() / "home";
  fs::path config_home = tmp.path() / "config";
  ScopedEnv env_home{"HOME", (fs::create_directories(home), home)};
  ScopedEnv env_xdg{"XDG_CONFIG_HOME", config_home};
  ScopedEnv env_state{"XDG_STATE_HOME", tmp.path() / "state"};
  ScopedEnv env_profile{"USERPROFILE", home};
  ScopedEnv env_appdata{"APPDATA", config_home};
  ScopedEnv env_local{"LOCALAPPDATA", tmp.path() / "state"};
  ScopedEnv env_scrcpy{"SCRCPY_DIR", nullptr};
  ScopedEnv env_path{"PATH", "/nonexistent-kx"};
};

void write_text(const fs::path& file, const std::string& text);
std::string read_text(const fs::path& file);

}  // namespace kx::test
