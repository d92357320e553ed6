// The real sinks of a run: standard error and the file Res.txt in the working directory.
#pragma once

#include <string_view>

namespace trajectory {

// Returns 0 once fd is ready for events (POLLIN, POLLOUT), else the errno of the failed wait. A
// non-blocking pipe that is full, or empty, is no failure: its other end is slow, not gone.
int wait_until_ready(int fd, short events);

// Returns 0 once all of text reached fd, else the errno of the write that failed; retries writes
// cut short or interrupted by a signal, and waits while a non-blocking fd is full.
int write_all(int fd, std::string_view text);

// Writes text, whole lines, to fd as write_all does, and returns its answer. end is where fd's
// whole lines end before the write, or -1 for a pipe, terminal or device: when the write fails
// part-way (a full disk, the file-size limit), a regular file is cut back to the end of the last
// whole line that reached it, so that it never keeps a part of a line.
int write_whole_lines(int fd, std::string_view text, long long end);

// Returns fd when it is above standard error, else a close-on-exec copy above it (closing fd), or
// -1 with errno set when no copy can be made. A closed standard stream hands its number to the
// next file or pipe opened, and what is meant for that stream would land there.
int above_standard_streams(int fd);

// Each line goes out in one write per sink, standard error first. While the sinks exist a stop
// signal (SIGINT, SIGTERM, SIGHUP) waits until the line being written is on both, so a run
// stopped that way leaves only whole lines; until the first line is in Res.txt it ends the run at
// once instead, as Res.txt may keep it waiting (a fifo, another run's lock). A sink that fails is
// given up and the run goes on with the other; finish() reports it. Res.txt is emptied only once
// this run holds its lock, and kept locked until finish(); it is cut back to its last whole line
// when a write to it fails. Satisfies line_sinks.
class stream_sinks {
 public:
  explicit stream_sinks(const char* program);
  stream_sinks(const stream_sinks&) = delete;
  stream_sinks& operator=(const stream_sinks&) = delete;
  ~stream_sinks();

  void error(std::string_view line);
  void open_file();
  void file(std::string_view line);
  // Closes Res.txt, reports a failed one on standard error and returns the exit status.
  int finish();

 private:
  const char* program_;
  int fd_ = -1;
  int file_errno_ = 0;  // why Res.txt failed, or 0
  long long whole_bytes_ = 0;  // the size of the whole lines in Res.txt
  bool error_failed_ = false;
};

}  // namespace trajectory
