#include "support/fake_tools.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#ifndef KX_FAKE_TOOL
#error "KX_FAKE_TOOL must name the built simulated tool"
#endif

namespace kx::test {

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "kx-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

FakeTool::FakeTool(const fs::path& folder, const std::string& name) : path_(folder / name) {
  fs::create_directories(folder);
  fs::copy_file(KX_FAKE_TOOL, path_, fs::copy_options::overwrite_existing);
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::replace);
}

void FakeTool::scenario(const nlohmann::json& scenario) const {
  write_text(path_.string() + ".scenario.json", scenario.dump());
}

std::vector<Call> FakeTool::calls() const {
  std::vector<Call> out;
  std::ifstream in(path_.string() + ".calls.jsonl");
  std::string line;
  while (std::getline(in, line)) {
    const auto j = nlohmann::json::parse(line);
    out.push_back({j["args"].get<std::vector<std::string>>(), j["cwd"].get<std::string>()});
  }
  return out;
}

void FakeTool::clear_calls() const {
  std::error_code ec;
  fs::remove(path_.string() + ".calls.jsonl", ec);
}

ScopedEnv::ScopedEnv(std::string name, const char* value) : name_(std::move(name)) {
  if (const char* old = std::getenv(name_.c_str())) had_ = true, old_ = old;
  if (value)
    ::setenv(name_.c_str(), value, 1);
  else
    ::unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
  if (had_)
    ::setenv(name_.c_str(), old_.c_str(), 1);
  else
    ::unsetenv(name_.c_str());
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
