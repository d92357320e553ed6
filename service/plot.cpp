#include "service/plot.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "service/format.hpp"
#include "analysis/paths.hpp"
#include "common/signals.hpp"
#include "common/sinks.hpp"
#include "common/work_limit.hpp"

extern char** environ;

namespace trajectory {
namespace {

// Returns points as gnuplot data lines, "x y", six digits each.
std::string data_lines(const std::vector<path_point>& points) {
  std::string data;
  for (const path_point& at : points) data += six_digits(at.x) + " " + six_digits(at.y) + "\n";
  return data;
}

// Returns what a reader of the picture needs to tell the model's curve from the others.
std::string model_words(model_kind model) { return std::string(info(model).legend); }

// Returns true for a model whose path depends on the step; the others only sample theirs by it.
bool stepped(model_kind model) { return info(model).stepped; }

// What the curves of a picture share and what sets them apart.
struct curve_set {
  const launch_grid& grid;
  bool one_model = true;   // every curve is of the same model
  bool any_stepped = false;
  bool all_stepped = true;

  curve_set(const launch_grid& g, std::span<const summary> summaries) : grid(g) {
    for (const summary& s : summaries) {
      one_model = one_model && s.model == summaries.front().model;
      any_stepped = any_stepped || stepped(s.model);
      all_stepped = all_stepped && stepped(s.model);
    }
  }
  // The model goes to the title when it is every curve's, unless there is only the one curve.
  bool model_in_title() const { return one_model && grid.size() > 1; }
  // One step for all goes to the title only when it shapes every curve.
  bool step_in_title() const { return grid.st.count == 1 && all_stepped; }
  bool step_in_key(model_kind model) const { return grid.st.count > 1 || (stepped(model) && !step_in_title()); }
};

std::string speed_words(double v) { return "speed " + six_digits(v) + " m/s"; }
std::string angle_words(double a) { return "angle " + six_digits(a) + "°"; }
std::string step_words(double st) { return "step " + six_digits(st) + " s"; }
std::string mass_words(double m) { return "mass " + six_digits(m) + " kg"; }

// Returns the key of a curve: its model unless all share it, and the numbers that change across
// the grid.
std::string key(const curve_set& curves, const launch& p, model_kind model) {
  std::string text = curves.model_in_title() ? "" : model_words(model);
  const auto add = [&](const std::string& words) { text += (text.empty() ? "" : ", ") + words; };
  if (curves.grid.v.count > 1) add(speed_words(p.v));
  if (curves.grid.a.count > 1) add(angle_words(p.a));
  if (curves.step_in_key(model)) add(step_words(p.st));
  if (curves.grid.m.count > 1) add(mass_words(p.m));
  return text;
}

// Returns the title: what every curve shares.
std::string title(const curve_set& curves, model_kind model) {
  const launch_grid& grid = curves.grid;
  std::string text = curves.model_in_title() ? model_words(model) : "";
  const auto add = [&](bool shared, const std::string& words) {
    if (shared) text += (text.empty() ? "" : ", ") + words;
  };
  add(grid.v.count == 1, speed_words(grid.v.from));
  add(grid.a.count == 1, angle_words(grid.a.from));
  add(curves.step_in_title(), step_words(grid.st.from));
  add(grid.m.count == 1, mass_words(grid.m.from));
  return "Flight paths" + (text.empty() ? std::string() : ": " + text);
}

// Returns the gnuplot terminal of the format at the size; a PDF's is in inches, 100 pixels each.
std::string terminal(picture_format format, picture_size size) {
  const std::string font = " font \"DejaVu Sans,12\" noenhanced";
  switch (format) {
    case picture_format::png:
      return "set terminal pngcairo size " + std::to_string(size.width) + "," + std::to_string(size.height) + font;
    case picture_format::svg:
      // White as the others are, not see-through on a dark page.
      return "set terminal svg size " + std::to_string(size.width) + "," + std::to_string(size.height) + font +
             " background rgb \"white\"";
    case picture_format::pdf:
      return "set terminal pdfcairo size " + six_digits(size.width / 100.0) + "in," +
             six_digits(size.height / 100.0) + "in" + font;
  }
  return "";
}

// Returns text as a gnuplot string in double quotes; requires text free of control characters.
std::string gnuplot_string(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::string plot_script(const launch_grid& grid, std::span<const summary> summaries, picture_format format,
                        picture_size size) {
  const curve_set curves(grid, summaries);
  std::string data, plots;
  int curve = 0;
  for (const summary& s : summaries) {
    if (s.flight.outcome != flight_outcome::flew) continue;
    ++curve;
    const std::string block = "$path" + std::to_string(curve);
    const std::string marks = "$marks" + std::to_string(curve);
    data += block + " << EOD\n" + data_lines(drawn_path(s, grid.c)) + "EOD\n";
    data += marks + " << EOD\n" + six_digits(s.flight.apex_x) + " " + six_digits(s.flight.apex_y) + "\n" +
            six_digits(s.flight.range) + " 0\nEOD\n";
    const std::string color = "linecolor " + std::to_string(curve);
    plots += (plots.empty() ? "plot " : ", \\\n     ") + block + " with lines linewidth 2 " + color +
             " title " + gnuplot_string(key(curves, s.p, s.model)) + ", \\\n     " + marks +
             " with points pointtype 7 pointsize 1.5 " + color + " notitle";
  }
  if (grid.size() == 1) {
    // Without drag: y = H + U0·t − g·t²/2, from the launch down to the ground, at
    // T = (U0 + √(U0² + 2gH))/g; from the ground, 2·U0/g.
    const launch p = grid.at(0);
    if (const std::optional<drag_free_flight> vacuum = drag_free_path(p, grid.c.height)) {
      data += "$vacuum << EOD\n" + data_lines(vacuum->points) + "EOD\n";
      plots += (plots.empty() ? "plot " : ", \\\n     ") +
               std::string("$vacuum with lines dashtype 2 linecolor rgb \"gray40\" title \"no drag\"");
    }
  }
  // The y axis starts at the ground, where every path begins and ends; with no path, a metre of air.
  std::string heights = "set yrange [0:*]\n";
  if (plots.empty()) {
    plots = "plot 0 with lines linecolor rgb \"black\" title \"ground\"";
    heights = "set yrange [0:1]\n";
  }

  const model_kind model = summaries.empty() ? model_kind::quadratic : summaries.front().model;
  return terminal(format, size) + "\n"
         "set encoding utf8\n"
         "set title " + gnuplot_string(title(curves, model) + " (dots: apex and landing)") + "\n"
         "set xlabel \"distance x (m)\"\nset ylabel \"height y (m)\"\n"
         "set grid\n"
         // A few long keys under the picture, rather than narrowing it; many beside it.
         + (curve <= 6 ? "set key below\n" : "set key outside right top\n") +
         "set xzeroaxis linetype -1 linewidth 1.5\n"  // the ground
         + heights + "set offsets 0, 0, graph 0.05, 0\n" +
         data + plots + "\n";
}

namespace {

// A column a chart may draw: its csv key, its axis label, whether it needs a flight, and its value.
struct chart_axis {
  std::string_view key;
  std::string_view label;
  bool of_flight;
  double (*value)(const summary&);
};

constexpr chart_axis chart_axes[] = {
    {"speed", "speed (m/s)", false, [](const summary& s) { return s.p.v; }},
    {"angle", "angle (°)", false, [](const summary& s) { return s.p.a; }},
    {"step", "step (s)", false, [](const summary& s) { return s.p.st; }},
    {"mass", "mass (kg)", false, [](const summary& s) { return s.p.m; }},
    {"points", "points", false, [](const summary& s) { return static_cast<double>(s.points); }},
    {"flight_time", "flight time (s)", true, [](const summary& s) { return s.flight.flight_time; }},
    {"range", "range (m)", true, [](const summary& s) { return s.flight.range; }},
    {"apex_x", "apex x (m)", true, [](const summary& s) { return s.flight.apex_x; }},
    {"apex_y", "apex y (m)", true, [](const summary& s) { return s.flight.apex_y; }},
    {"apex_time", "apex time (s)", true, [](const summary& s) { return s.flight.apex_time; }},
    {"impact_speed", "impact speed (m/s)", true, [](const summary& s) { return s.flight.impact_speed; }},
    {"impact_angle", "impact angle (° below)", true, [](const summary& s) { return s.flight.impact_angle; }},
    {"range_error", "range error (m)", true, [](const summary& s) { return s.range_error; }},
};

// The most curves a chart names in its key.
constexpr std::size_t max_keyed_curves = 30;

const chart_axis* chart_axis_named(std::string_view key) {
  for (const chart_axis& axis : chart_axes) {
    if (axis.key == key) return &axis;
  }
  return nullptr;
}

// One curve of a chart: its key and its points, x and y.
struct chart_curve {
  std::string key;
  std::vector<std::pair<double, double>> points;
};

// Returns where the key of a chart goes: a few long keys under it, more beside it, and none for
// more than fit the height, which gnuplot would cut short with a warning.
std::string key_place(std::size_t curves) {
  if (curves <= 6) return "set key below\n";
  return curves <= max_keyed_curves ? "set key outside right top\n" : "unset key\n";
}

}  // namespace

bool chart_column(std::string_view key) { return chart_axis_named(key) != nullptr; }

std::string chart_script(const launch_grid& grid, std::span<const summary> summaries, std::string_view column,
                         bool mark_highest, picture_format format, picture_size size) {
  const chart_axis& y = *chart_axis_named(column);
  const value_range* const ranges[] = {&grid.v, &grid.a, &grid.st, &grid.m};
  const chart_axis* const launch_axes[] = {&chart_axes[0], &chart_axes[1], &chart_axes[2], &chart_axes[3]};
  const auto number_words = [](int which, double value) {
    switch (which) {
      case 0: return speed_words(value);
      case 1: return angle_words(value);
      case 2: return step_words(value);
      default: return mass_words(value);
    }
  };
  const int x = static_cast<int>(std::ranges::find_if(ranges, [](const value_range* r) { return r->count > 1; }) -
                                 std::begin(ranges));
  bool one_model = true;
  for (const summary& s : summaries) one_model = one_model && s.model == summaries.front().model;

  // The curves in the order of their first point: the grid's, models within each launch.
  std::vector<chart_curve> curves;
  for (const summary& s : summaries) {
    std::string text;
    const auto add = [&](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
    const double numbers[] = {s.p.v, s.p.a, s.p.st, s.p.m};
    for (int i = 0; i < 4; ++i) {
      if (i != x && ranges[i]->count > 1) add(number_words(i, numbers[i]));
    }
    if (!one_model) add(model_words(s.model));
    auto curve = std::ranges::find(curves, text, &chart_curve::key);
    if (curve == curves.end()) curve = curves.insert(curves.end(), {text, {}});
    const double value = y.value(s);
    if ((y.of_flight && s.flight.outcome != flight_outcome::flew) || !std::isfinite(value)) continue;
    curve->points.emplace_back(launch_axes[x]->value(s), value);
  }

  std::string data, plots;
  int index = 0;
  for (const chart_curve& curve : curves) {
    ++index;
    if (curve.points.empty()) continue;
    const std::string block = "$curve" + std::to_string(index);
    const std::string color = "linecolor " + std::to_string(index);
    data += block + " << EOD\n";
    for (const auto& [px, py] : curve.points) data += six_digits(px) + " " + six_digits(py) + "\n";
    data += "EOD\n";
    plots += (plots.empty() ? "plot " : ", \\\n     ") + block + " with linespoints linewidth 2 pointtype 7 " +
             "pointsize 0.6 " + color + " title " + gnuplot_string(curve.key.empty() ? std::string(y.label) : curve.key);
    if (mark_highest) {
      const auto highest = std::ranges::max_element(curve.points, {}, &std::pair<double, double>::second);
      const std::string marks = "$best" + std::to_string(index);
      data += marks + " << EOD\n" + six_digits(highest->first) + " " + six_digits(highest->second) + "\nEOD\n";
      plots += ", \\\n     " + marks + " with points pointtype 6 pointsize 2.5 linewidth 2 " + color + " notitle";
    }
  }
  if (plots.empty()) plots = "plot 1/0 notitle";  // nothing flew: the axes alone

  // The title: what every curve shares.
  std::string shared = one_model && !summaries.empty() ? model_words(summaries.front().model) : "";
  const double firsts[] = {grid.v.from, grid.a.from, grid.st.from, grid.m.from};
  for (int i = 0; i < 4; ++i) {
    // A chart of a column that is a launch number has no shared value of it.
    if (ranges[i]->count == 1 && launch_axes[i]->key != y.key) {
      shared += (shared.empty() ? "" : ", ") + number_words(i, firsts[i]);
    }
  }
  const std::string heading = std::string(y.label.substr(0, y.label.find(" ("))) + " against " +
                              std::string(launch_axes[x]->key) + (shared.empty() ? "" : ": " + shared) +
                              (mark_highest ? " (rings: highest of each curve)" : "") +
                              (curves.size() > max_keyed_curves ? "; " + std::to_string(curves.size()) +
                                                                      " curves, too many to name"
                                                                : "");
  return terminal(format, size) + "\n"
         "set encoding utf8\n"
         "set title " + gnuplot_string(heading) + "\n"
         "set xlabel " + gnuplot_string(std::string(launch_axes[x]->label)) + "\n"
         "set ylabel " + gnuplot_string(std::string(y.label)) + "\n"
         "set grid\n"
         + key_place(curves.size()) + "set offsets 0, 0, graph 0.05, graph 0.05\n" + data + plots + "\n";
}

namespace {

// Returns true when text ends with marker and then white space alone.
bool ends_with_before_white_space(std::string_view text, std::string_view marker) {
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  return last != std::string_view::npos && text.substr(0, last + 1).ends_with(marker);
}

}  // namespace

std::optional<picture_format> picture_format_of(std::string_view file_name) {
  std::string extension(file_name.substr(file_name.size() < 4 ? 0 : file_name.size() - 4));
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == ".png") return picture_format::png;
  if (extension == ".svg") return picture_format::svg;
  if (extension == ".pdf") return picture_format::pdf;
  return std::nullopt;
}

std::optional<picture_size> parse_picture_size(std::string_view text) {
  // Digits alone: no sign, space or exponent, and few enough that the value cannot overflow.
  const auto side = [](std::string_view digits) -> std::optional<int> {
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string_view::npos) {
      return std::nullopt;
    }
    int value = 0;
    for (const char c : digits) value = value * 10 + (c - '0');
    if (value < min_picture_side || value > max_picture_side) return std::nullopt;
    return value;
  };
  const std::size_t x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const std::optional<int> width = side(text.substr(0, x)), height = side(text.substr(x + 1));
  if (!width || !height) return std::nullopt;
  return picture_size{*width, *height};
}

std::size_t picture_edge_size(picture_format format) {
  // A PNG ends with its 12-byte end chunk; the end markers of the others may be followed by some
  // white space, a line end or a few.
  return format == picture_format::png ? 12 : 1024;
}

picture_state picture_check(picture_format format, std::string_view head, std::string_view tail) {
  switch (format) {
    case picture_format::png:
      if (!head.starts_with("\x89PNG\r\n\x1a\n")) return picture_state::none;
      // The end chunk: no data, its type, and the CRC of the type.
      return tail.ends_with(std::string_view("\0\0\0\0IEND\xae\x42\x60\x82", 12)) ? picture_state::whole
                                                                                   : picture_state::cut_short;
    case picture_format::svg:
      if (!head.starts_with("<?xml") && !head.starts_with("<svg")) return picture_state::none;
      return ends_with_before_white_space(tail, "</svg>") ? picture_state::whole : picture_state::cut_short;
    case picture_format::pdf:
      if (!head.starts_with("%PDF-")) return picture_state::none;
      return ends_with_before_white_space(tail, "%%EOF") ? picture_state::whole : picture_state::cut_short;
  }
  return picture_state::none;
}

namespace {

// Set once by draw_pictures_for_a_server, before other threads: whether a picture takes the stop
// signals while it is drawn, and gnuplot's address space.
bool own_signal_actions = true;
rlim_t gnuplot_memory = RLIM_INFINITY;

// The temporary picture's name while it exists, for a stop signal to remove it.
char pending_picture[4096];
volatile std::sig_atomic_t picture_pending = 0;

// A stop signal while the picture is drawn: no trace is left, then the signal does what it would.
extern "C" void remove_picture_and_stop(int signal) {
  if (picture_pending) ::unlink(pending_picture);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  ::sigaction(signal, &fallback, nullptr);
  ::raise(signal);
}

// Holds the stop signals back while it lives, so that the temporary file and the name the
// handler removes change together; one that arrives meanwhile is delivered when it goes.
class stop_signals_held_back {
 public:
  stop_signals_held_back() {
    sigset_t stops;
    sigemptyset(&stops);
    for (const int signal : stop_signals) sigaddset(&stops, signal);
    ::pthread_sigmask(SIG_BLOCK, &stops, &before_);
  }
  stop_signals_held_back(const stop_signals_held_back&) = delete;
  stop_signals_held_back& operator=(const stop_signals_held_back&) = delete;
  ~stop_signals_held_back() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

 private:
  sigset_t before_;
};

// Sets the action of signal while it lives and restores the one before.
class signal_action_for_now {
 public:
  signal_action_for_now(int signal, void (*handler)(int)) : signal_(signal) {
    struct sigaction action {};
    action.sa_handler = handler;
    ::sigaction(signal_, &action, &before_);
  }
  signal_action_for_now(const signal_action_for_now&) = delete;
  signal_action_for_now& operator=(const signal_action_for_now&) = delete;
  ~signal_action_for_now() { ::sigaction(signal_, &before_, nullptr); }

 private:
  int signal_;
  struct sigaction before_ {};
};

// A temporary file beside the picture: removed again on every way out, stop signals included,
// unless it is kept under the picture's name.
class temporary_picture {
 public:
  explicit temporary_picture(const std::filesystem::path& folder)
      : path_((folder / ".trajectory-plot-XXXXXX").string()) {
    if (path_.size() >= sizeof pending_picture) {
      errno = ENAMETOOLONG;
      return;
    }
    const stop_signals_held_back held;
    const int made = ::mkostemp(path_.data(), O_CLOEXEC);
    // gnuplot's standard output: a number of its own, clear of the streams it is put on.
    fd_ = made >= 0 ? above_standard_streams(made) : -1;
    if (fd_ < 0) {
      const int failed = errno;
      if (made >= 0) ::unlink(path_.c_str());
      errno = failed;
      return;
    }
    if (!own_signal_actions) return;
    std::memcpy(pending_picture, path_.c_str(), path_.size() + 1);
    picture_pending = 1;
    signals_taken_ = true;
    struct sigaction remove {};
    remove.sa_handler = remove_picture_and_stop;
    for (std::size_t i = 0; i < std::size(stop_signals); ++i) {
      ::sigaction(stop_signals[i], nullptr, &previous_[i]);
      // An ignored signal stays ignored: it would not have stopped the program either.
      if (previous_[i].sa_handler != SIG_IGN) ::sigaction(stop_signals[i], &remove, nullptr);
    }
  }
  temporary_picture(const temporary_picture&) = delete;
  temporary_picture& operator=(const temporary_picture&) = delete;
  ~temporary_picture() {
    if (fd_ < 0) return;
    if (fd_open_) ::close(fd_);
    if (!signals_taken_) {
      if (!kept_) ::unlink(path_.c_str());
      return;
    }
    {
      const stop_signals_held_back held;
      if (!kept_) ::unlink(path_.c_str());
      picture_pending = 0;
    }
    for (std::size_t i = 0; i < std::size(stop_signals); ++i) ::sigaction(stop_signals[i], &previous_[i], nullptr);
  }

  int fd() const { return fd_; }

  // Returns 0 once the file has mode, is stored on its device, closed and renamed to target, else
  // the errno of what failed. Stored first: a picture that takes the old one's name only to be
  // lost in a crash, or to fail to reach the disk, would be worse than the old one.
  int keep_as(const std::string& target, mode_t mode) {
    int failed = ::fchmod(fd_, mode) != 0 ? errno : 0;
    if (failed == 0 && ::fsync(fd_) != 0) failed = errno;
    if (::close(fd_) != 0 && failed == 0) failed = errno;
    fd_open_ = false;
    if (failed != 0) return failed;
    // Once renamed, the temporary name is free and may soon be another's: the handler must not
    // remove it then.
    const stop_signals_held_back held;
    if (::rename(path_.c_str(), target.c_str()) != 0) return errno;
    if (signals_taken_) picture_pending = 0;
    kept_ = true;
    return 0;
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool fd_open_ = true;
  bool kept_ = false;
  bool signals_taken_ = false;
  struct sigaction previous_[std::size(stop_signals)] = {};
};

// Returns the two ends of a pipe, each above standard error, or false with errno set.
bool make_pipe(int (&ends)[2]) {
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  for (int& end : ends) end = above_standard_streams(end);
  if (ends[0] >= 0 && ends[1] >= 0) return true;
  const int failed = errno;
  for (const int end : ends) {
    if (end >= 0) ::close(end);
  }
  errno = failed;
  return false;
}

// Returns the umask, read without changing it where /proc tells it (Linux 4.7 on); elsewhere it is
// set and put back, unseen by other threads since a plot runs on one.
mode_t current_umask() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("Umask:")) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Reads into head and tail the first and the last edge bytes of fd (each all of it when it is
// shorter); returns 0, or the errno of what failed.
int read_ends(int fd, std::size_t edge, std::string& head, std::string& tail) {
  struct stat file {};
  if (::fstat(fd, &file) != 0) return errno;
  const std::size_t size = static_cast<std::size_t>(file.st_size), count = std::min(edge, size);
  const auto read_at = [&](std::string& bytes, off_t at) {
    bytes.resize(count);
    const ssize_t got = ::pread(fd, bytes.data(), count, at);
    if (got < 0) return errno;
    bytes.resize(static_cast<std::size_t>(got));
    return 0;
  };
  if (const int failed = read_at(head, 0)) return failed;
  return read_at(tail, static_cast<off_t>(size - count));
}

// Returns the errno of a write to fd that needs a block the file does not have yet, or 0 when it
// succeeds. gnuplot ends well after writes that failed; when this one fails too, that is why its
// picture fell short. Leaves fd longer, for a file about to be removed.
int room_refused(int fd) {
  struct stat file {};
  if (::fstat(fd, &file) != 0) return errno;
  const off_t block = file.st_blksize > 0 ? file.st_blksize : 4096;
  static const char zeros[4096] = {};
  // At the first block boundary not before the end: past what the file has in its last block.
  const off_t at = (file.st_size + block - 1) / block * block;
  return ::pwrite(fd, zeros, sizeof zeros, at) < 0 ? errno : 0;
}

// Lowers gnuplot's address space to gnuplot_memory. It starts by reading its script, which it
// has not been sent yet, so the limit stands before it draws anything.
void limit_memory(pid_t child) {
  if (gnuplot_memory == RLIM_INFINITY) return;
  struct rlimit limit {};
  if (::prlimit(child, RLIMIT_AS, nullptr, &limit) != 0) return;
  limit.rlim_cur = std::min(limit.rlim_cur, gnuplot_memory);
  limit.rlim_max = std::min(limit.rlim_max, gnuplot_memory);
  ::prlimit(child, RLIMIT_AS, &limit, nullptr);
}

}  // namespace

void draw_pictures_for_a_server(std::size_t memory_limit) {
  own_signal_actions = false;
  gnuplot_memory = static_cast<rlim_t>(memory_limit);
}

std::string draw_picture(const std::string& script, const std::string& output, const std::string& gnuplot,
                         picture_format format) {
  namespace fs = std::filesystem;
  // The picture replaces a file, never a device, a pipe, a link or a folder of that name.
  struct stat existing {};
  const bool replaces = ::lstat(output.c_str(), &existing) == 0;
  if (replaces && !S_ISREG(existing.st_mode)) return "cannot write " + output + ": not a regular file";
  // As the file it replaces, or as a file made anew, never the temporary file's own 0600.
  const mode_t mode = replaces ? existing.st_mode & 0777 : 0666 & ~current_umask();
  fs::path folder = fs::path(output).parent_path();
  if (folder.empty()) folder = ".";
  temporary_picture picture(folder);
  if (picture.fd() < 0) return "cannot write " + output + ": " + std::strerror(errno);

  int pipe_ends[2];
  if (!make_pipe(pipe_ends)) return std::string("cannot make a pipe: ") + std::strerror(errno);
  // gnuplot's end of the run is ours to wait for, even where the parent has SIGCHLD ignored
  // (children would then vanish unwaited, their status lost).
  std::optional<signal_action_for_now> child_ends;
  if (own_signal_actions) child_ends.emplace(SIGCHLD, SIG_DFL);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, picture.fd(), STDOUT_FILENO);
  std::string program = gnuplot;
  char* const argv[] = {program.data(), nullptr};
  pid_t child = -1;
  // The script is UTF-8 (° in labels): gnuplot reads it in a UTF-8 locale whatever the caller's,
  // or in a C locale it warns that it cannot convert the degree sign.
  std::vector<std::string> entries{"LC_ALL=C.UTF-8"};
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::string_view(*e).rfind("LC_ALL=", 0) != 0) entries.emplace_back(*e);
  }
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const int spawned = posix_spawnp(&child, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_ends[0]);
  if (spawned != 0) {
    ::close(pipe_ends[1]);
    return "cannot run " + gnuplot + ": " + std::strerror(spawned) +
           " (install gnuplot, Debian package gnuplot-nox, or name it in GNUPLOT)";
  }
  limit_memory(child);
  {
    // gnuplot may stop reading early; its status says why, not a signal here (a server ignores
    // SIGPIPE already).
    std::optional<signal_action_for_now> pipe_ends_early;
    if (own_signal_actions) pipe_ends_early.emplace(SIGPIPE, SIG_IGN);
    write_all(pipe_ends[1], script);
    ::close(pipe_ends[1]);
  }
  int status = 0;
  pid_t waited = -1;
  if (current_work_limit() != nullptr) {
    // Under a limit (the server's), gnuplot is waited for a little at a time, and ended with it.
    while ((waited = ::waitpid(child, &status, WNOHANG)) == 0) {
      if (work_limit_passed()) {
        ::kill(child, SIGKILL);
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        throw work_stopped{};
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  while (waited < 0 && (waited = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
  }
  if (waited < 0) return "cannot learn how " + gnuplot + " ended: " + std::strerror(errno);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return gnuplot + " failed to draw the picture";

  std::string head, tail;
  if (const int failed = read_ends(picture.fd(), picture_edge_size(format), head, tail)) {
    return "cannot read the picture " + gnuplot + " made: " + std::strerror(failed);
  }
  const picture_state state = picture_check(format, head, tail);
  if (state != picture_state::whole) {
    // A full disk (or quota) explains a picture missing or cut short better than gnuplot can.
    if (const int refused = room_refused(picture.fd())) return "cannot write " + output + ": " + std::strerror(refused);
    const std::string kind = format == picture_format::png ? "PNG" : format == picture_format::svg ? "SVG" : "PDF";
    return gnuplot + (state == picture_state::none ? " made no " : " made an incomplete ") + kind + " picture";
  }
  if (const int failed = picture.keep_as(output, mode)) {
    return "cannot write " + output + ": " + std::strerror(failed);
  }
  return "";
}

}  // namespace trajectory
