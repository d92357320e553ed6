#include "sinks.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace trajectory {

int write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return EIO;  // no progress: give up rather than spin
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

stream_sinks::~stream_sinks() {
  if (fd_ >= 0) ::close(fd_);
}

void stream_sinks::error(std::string_view line) {
  if (!error_failed_) error_failed_ = write_all(STDERR_FILENO, line) != 0;
}

void stream_sinks::open_file() {
  int fd = ::open("Res.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd >= 0 && fd <= STDERR_FILENO) {
    // A closed standard stream would hand its number to Res.txt, and the listing meant for
    // standard error would land in the file; keep the file clear of 0, 1 and 2.
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    fd = moved;
  }
  if (fd < 0) file_errno_ = errno;
  fd_ = fd;
}

void stream_sinks::file(std::string_view line) {
  if (fd_ < 0 || file_errno_ != 0) return;
  file_errno_ = write_all(fd_, line);
}

int stream_sinks::finish() {
  if (fd_ >= 0) {
    if (::close(fd_) != 0 && file_errno_ == 0) file_errno_ = errno;
    fd_ = -1;
  }
  if (file_errno_ != 0) {
    const std::string message =
        std::string(program_) + ": cannot write Res.txt: " + std::strerror(file_errno_) + "\n";
    error(message);
    return 1;
  }
  return error_failed_ ? 1 : 0;
}

}  // namespace trajectory
