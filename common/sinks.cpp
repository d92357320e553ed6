#include "sinks.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "signals.hpp"

namespace trajectory {
namespace {

// Returns 0 once fd can take more, else the errno of the failed wait. A pipe that is full is no
// failure: its reader is slow, not gone.
int wait_until_writable(int fd) {
  pollfd ready = {fd, POLLOUT, 0};
  while (::poll(&ready, 1, -1) < 0) {
    if (errno != EINTR) return errno;
  }
  return 0;  // a reader that has gone shows in the next write
}

}  // namespace

int write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (const int failed = wait_until_writable(fd)) return failed;
        continue;
      }
      return errno;
    }
    if (written == 0) return EIO;  // no progress: give up rather than spin
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

int above_standard_streams(int fd) {
  if (fd > STDERR_FILENO) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  const int failed = errno;
  ::close(fd);
  errno = failed;
  return moved;
}

stream_sinks::stream_sinks(const char* program) : program_(program) { hold_stop_signals(); }

stream_sinks::~stream_sinks() {
  if (fd_ >= 0) ::close(fd_);
}

void stream_sinks::error(std::string_view line) {
  if (!error_failed_) error_failed_ = write_all(STDERR_FILENO, line) != 0;
}

void stream_sinks::open_file() {
  int fd = ::open("Res.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd >= 0) fd = above_standard_streams(fd);  // not where the listing for standard error goes
  if (fd < 0) file_errno_ = errno;
  fd_ = fd;
}

void stream_sinks::file(std::string_view line) {
  if (fd_ >= 0 && file_errno_ == 0) {
    file_errno_ = write_all(fd_, line);
    if (file_errno_ == 0) {
      whole_bytes_ += static_cast<long long>(line.size());
    } else {
      // A write cut short (a full disk, the file-size limit) leaves part of the line; the file
      // keeps whole lines only. A device or a pipe cannot be cut, and keeps no file to mend.
      [[maybe_unused]] const int cut = ::ftruncate(fd_, static_cast<off_t>(whole_bytes_));
    }
  }
  // Standard error took the line first: it is on both sinks now, and a stop signal may act.
  act_on_held_stop_signal();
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
  }
  release_stop_signals();
  return file_errno_ != 0 || error_failed_ ? 1 : 0;
}

}  // namespace trajectory
