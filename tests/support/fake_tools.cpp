/*
 * Gives tests a temporary folder, simulated tools and changed environment variables, and undoes
 * the folder and the variables in destructors. Each FakeTool is a copy of one built program under
 * another name. Test and copy share two files beside it: the scenario, written here as JSON, and
 * the log of calls, read back here with one JSON object per line.
 */
#include "support/fake_tools.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "platform/env.h"
#include "platform/paths.h"

#ifndef KX_FAKE_TOOL
#error "KX_FAKE_TOOL must name the built simulated tool"
#endif

namespace kx::test {

TempDir::TempDir() {
  // A name nobody has taken, made here (create_directory says whether it was).
  std::random_device seed;
  std::mt19937_64 random(seed());
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = base / ("kx-test-" + std::to_string(random() % 1'000'000'000'000ull));
    // False means the folder was already there, so the next name is tried; any other failure
    // throws at once.
    if (fs::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("no free temporary folder name");
}

TempDir::~TempDir() {
  std::error_code ec;
  // Owner rights come back first, so a test that took them from this folder does not block its
  // removal. The error_code overloads keep the destructor from throwing.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

FakeTool::FakeTool(const fs::path& folder, const std::string& name) : path_(folder / platform::tool_file_name(name)) {
  fs::create_directories(folder);
  // Installing again replaces only the program; a scenario or call log already beside it stays.
  fs::copy_file(KX_FAKE_TOOL, path_, fs::copy_options::overwrite_existing);
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::replace);
}

void FakeTool::scenario(const nlohmann::json& scenario) const {
  // += works on a copy of path_ and adds no separator: "adb" gives "adb.scenario.json", "adb.exe"
  // gives "adb.exe.scenario.json".
  write_text(fs::path(path_) += ".scenario.json", scenario.dump());
}

std::vector<Call> FakeTool::calls() const {
  std::vector<Call> out;
  // With no log file the stream fails to open, the loop never runs and the list is empty.
  std::ifstream in(fs::path(path_) += ".calls.jsonl", std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    const auto j = nlohmann::json::parse(line);
    out.push_back({j["args"].get<std::vector<std::string>>(), j["cwd"].get<std::string>(),
                   j["env"].get<std::map<std::string, std::string>>()});
  }
  return out;
}

void FakeTool::clear_calls() const {
  std::error_code ec;
  fs::remove(fs::path(path_) += ".calls.jsonl", ec);
}

ScopedEnv::ScopedEnv(std::string name, const char* value) : name_(std::move(name)) {
  // The old value is read before the change; had_ tells a variable that was unset from one that
  // was set but empty.
  if (auto old = platform::env_var(name_)) had_ = true, old_ = std::move(*old);
  if (value)
    (void)platform::set_env_var(name_, value);
  else
    (void)platform::unset_env_var(name_);
}

ScopedEnv::ScopedEnv(std::string name, const fs::path& value)
    : ScopedEnv(std::move(name), platform::path_text(value).c_str()) {}

// Objects for the same name must end in reverse order of creation, or an outer value is restored
// too early.
ScopedEnv::~ScopedEnv() {
  if (had_)
    (void)platform::set_env_var(name_, old_);
  else
    (void)platform::unset_env_var(name_);
}

void write_text(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace kx::test
