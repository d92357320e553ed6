#include "common/sinks.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/signals.hpp"

namespace trajectory {
namespace {

// Waits for an exclusive lock on fd, so that runs in one folder replace one another's Res.txt
// whole, one after the other, instead of mixing their lines. A file system that keeps no such
// locks lets the run go on without one: the listing matters more than the guard.
void lock_exclusively(int fd) {
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
}

// Returns Res.txt opened, locked and emptied, or -1 with errno set. Emptied only once locked: a
// run still listing into it keeps its file until it closes it.
int open_result_file() {
  int fd = ::open("Res.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd >= 0) fd = above_standard_streams(fd);  // not where the listing for standard error goes
  if (fd < 0) return -1;
  struct stat file = {};
  int failed = ::fstat(fd, &file) != 0 ? errno : 0;
  // A fifo or a device is not replaced, nothing of it to empty, and a lock on one, such as
  // /dev/null, would make runs in unrelated folders wait for each other.
  if (failed == 0 && S_ISREG(file.st_mode)) {
    lock_exclusively(fd);
    if (::ftruncate(fd, 0) != 0) failed = errno;
  }
  if (failed == 0) return fd;
  ::close(fd);
  errno = failed;
  return -1;
}

}  // namespace

int wait_until_ready(int fd, short events) {
  pollfd ready = {fd, events, 0};
  while (::poll(&ready, 1, -1) < 0) {
    if (errno != EINTR) return errno;
  }
  return 0;  // a reader or writer that has gone shows in the next write or read
}

int write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (const int failed = wait_until_ready(fd, POLLOUT)) return failed;
        continue;
      }
      return errno;
    }
    if (written == 0) return EIO;  // no progress: give up rather than spin
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

int write_whole_lines(int fd, std::string_view text, long long end) {
  const int failed = write_all(fd, text);
  if (failed == 0 || end < 0) return failed;
  // The offset says how far the write came; an appending file's is its end.
  const off_t now = ::lseek(fd, 0, SEEK_CUR);
  if (now > end) {
    const auto written = static_cast<std::size_t>(now - end);
    const std::size_t last_newline = text.rfind('\n', written - 1);
    const std::size_t whole = last_newline == std::string_view::npos ? 0 : last_newline + 1;
    [[maybe_unused]] const int cut = ::ftruncate(fd, static_cast<off_t>(end) + static_cast<off_t>(whole));
  }
  return failed;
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
  // Opening a fifo waits for its reader, locking for another run: nothing of the listing is in
  // Res.txt yet, so a stop signal need not wait.
  stop_at_once(true);
  fd_ = open_result_file();
  if (fd_ < 0) file_errno_ = errno;
  stop_at_once(false);
}

void stream_sinks::file(std::string_view line) {
  if (fd_ >= 0 && file_errno_ == 0) {
    // The first line may wait on a full fifo or a slow device; until it is in, Res.txt holds
    // nothing a stop signal could cut.
    const bool first = whole_bytes_ == 0;
    if (first) stop_at_once(true);
    // A write cut short (a full disk, the file-size limit) would leave part of the line; the file
    // keeps whole lines only.
    file_errno_ = write_whole_lines(fd_, line, whole_bytes_);
    if (first) stop_at_once(false);
    if (file_errno_ == 0) whole_bytes_ += static_cast<long long>(line.size());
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
