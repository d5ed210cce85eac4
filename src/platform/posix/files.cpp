#include "platform/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error.h"

namespace kx::platform {
namespace {

// Writes everything; answers 0 or the errno of the failure.
int write_all(int fd, std::string_view bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    written += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

std::expected<void, std::string> create_directories(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(system_error_text(ec.value()));
  return {};
}

std::expected<void, std::string> replace_file(const std::filesystem::path& file, std::string_view bytes) {
  auto temp = file;
  temp += ".tmp-" + std::to_string(::getpid());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(last_system_error_text());
  int error = write_all(fd, bytes);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp.c_str(), file.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    return std::unexpected(system_error_text(error));
  }
  return {};
}

std::expected<void, std::string> append_file(const std::filesystem::path& file, std::string_view bytes) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(last_system_error_text());
  int error = write_all(fd, bytes);
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) return std::unexpected(system_error_text(error));
  return {};
}

std::expected<void, NewFileError> create_new_file(const std::filesystem::path& file, std::string_view bytes) {
  // O_EXCL makes "is the name free" and "take it" one step, so two writers
  // can never end up in the same file.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int error = errno;
    const auto stage = error == EEXIST ? NewFileError::Stage::exists : NewFileError::Stage::create;
    return std::unexpected(NewFileError{stage, system_error_text(error)});
  }
  int error = write_all(fd, bytes);
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlink(file.c_str());
    return std::unexpected(NewFileError{NewFileError::Stage::write, system_error_text(error)});
  }
  return {};
}

}  // namespace kx::platform
