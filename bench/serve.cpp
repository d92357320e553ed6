// What HTTP adds to an answer of the page server: a summary of the three default models at step
// 0.001 computed and written as JSON in this process (answer_api, the work of the server's
// worker), and the same question asked of a running `trajectory serve` over one keep-alive
// loopback connection. bench/run judges the ratio of the two wall times; two cheaper questions
// show where the difference goes. Last, the summary and a best that needs a worker, asked while
// four other clients keep slow questions in flight: what the lanes keep for them.
//
// Usage: trajectory_serve_bench [--benchmark_...] TRAJECTORY   (the built command)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "serve/api.hpp"
#include "serve/query.hpp"

extern char** environ;

namespace {

// The question judged: a summary of the three default models, about 2,900 steps each.
constexpr std::string_view summary = "/api/summary?speed=20&angle=45&step=0.001&mass=1";

// The air model's summary, about 30 µs of work: quick enough for the connections' thread.
constexpr std::string_view air_summary = "/api/summary?speed=20&angle=45&step=0.001&mass=1&model=air";

// A large answer: the paths of the three default models, 1,000 points each, and the path without
// drag, 6,188 numbers written as JSON.
constexpr std::string_view path = "/api/path?speed=20&angle=45&step=0.001&mass=1";

// A question that is not slow but needs a worker (a best, about 10 ms), and a slow one (a best of
// 100 speeds, about a second) that others keep in flight meanwhile.
constexpr std::string_view ordinary_best = "/api/best?speed=20&step=0.01&mass=0.2";
constexpr std::string_view slow_best = "/api/best?speed=1:100:1&step=0.001&mass=1";

// A `trajectory serve --port 0` of our own, stopped by its number when the benchmark ends.
struct server {
  pid_t pid = -1;
  unsigned short port = 0;
};

// Starts the server and reads the port from its first line; nothing when it could not start.
std::optional<server> start_server(const char* trajectory) {
  int out[2];
  if (::pipe(out) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  const char* argv[] = {trajectory, "serve", "--port", "0", nullptr};
  server s;
  const int spawned = ::posix_spawn(&s.pid, trajectory, &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return std::nullopt;
  }
  // "Serving on http://127.0.0.1:PORT/ (Ctrl-C stops)"
  std::string line;
  char c = 0;
  while (line.size() < 200 && ::read(out[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(out[0]);
  const std::string_view prefix = "Serving on http://127.0.0.1:";
  if (!line.starts_with(prefix)) {
    std::fprintf(stderr, "the server said \"%s\"\n", line.c_str());
    ::kill(s.pid, SIGTERM);
    ::waitpid(s.pid, nullptr, 0);
    return std::nullopt;
  }
  s.port = static_cast<unsigned short>(std::atoi(line.c_str() + prefix.size()));
  return s;
}

void stop_server(const server& s) {
  if (s.pid <= 0) return;
  ::kill(s.pid, SIGTERM);
  ::waitpid(s.pid, nullptr, 0);
}

// One keep-alive connection, asked one question after the other.
class connection {
 public:
  explicit connection(unsigned short port) : port_(port) {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket_ < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      ::close(socket_);
      socket_ = -1;
      return;
    }
    // The request goes in one write; still, no wait for an acknowledgement before it leaves.
    const int on = 1;
    ::setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  ~connection() {
    if (socket_ >= 0) ::close(socket_);
  }
  connection(const connection&) = delete;
  connection& operator=(const connection&) = delete;

  bool open() const { return socket_ >= 0; }

  // Sends GET target and returns the reply's status and body; status 0 when the connection failed.
  std::pair<int, std::string> get(std::string_view target) {
    const std::string request = "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                std::to_string(port_) + "\r\n\r\n";
    for (std::size_t sent = 0; sent < request.size();) {
      const ssize_t n = ::send(socket_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return {0, ""};
      sent += static_cast<std::size_t>(n);
    }
    std::size_t head_end = std::string::npos;
    while ((head_end = received_.find("\r\n\r\n")) == std::string::npos) {
      if (!receive()) return {0, ""};
    }
    const std::string head = received_.substr(0, head_end + 4);
    const int status = std::atoi(head.c_str() + head.find(' ') + 1);
    const std::size_t length = content_length(head);
    while (received_.size() < head.size() + length) {
      if (!receive()) return {0, ""};
    }
    std::string body = received_.substr(head.size(), length);
    received_.erase(0, head.size() + length);
    return {status, body};
  }

 private:
  bool receive() {
    char buffer[65536];
    const ssize_t n = ::recv(socket_, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    received_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  // Returns the Content-Length of the reply's head, whatever the case of its name.
  static std::size_t content_length(std::string head) {
    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t at = head.find("\r\ncontent-length:");
    return at == std::string::npos ? 0 : std::strtoul(head.c_str() + at + 17, nullptr, 10);
  }

  unsigned short port_;
  int socket_ = -1;
  std::string received_;
};

// Returns the body of the answer to target, computed in this process; empty unless 200.
std::string in_process_answer(std::string_view target) {
  const trajectory::reply answer = trajectory::answer_api(trajectory::parse_target(target),
                                                          std::chrono::steady_clock::now() + std::chrono::minutes(1));
  return answer.status == 200 ? answer.body : "";
}

// The question answered in this process, as the server's worker answers it: the target read, the
// work done, the JSON written.
void in_process(benchmark::State& state, std::string_view target) {
  if (in_process_answer(target).empty()) return state.SkipWithError("no answer");
  // The reply itself, not a copy of its body.
  for (auto _ : state) {
    benchmark::DoNotOptimize(trajectory::answer_api(trajectory::parse_target(target),
                                                    std::chrono::steady_clock::now() + std::chrono::minutes(1)));
  }
}

// Returns the CPU time the process has used, all its threads, in seconds; -1 when unknown.
double cpu_seconds(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return -1;
  char text[1024];
  const std::size_t size = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  text[size] = '\0';
  // utime and stime are the 14th and 15th fields, the 12th and 13th after the name's ')'.
  const char* at = std::strrchr(text, ')');
  if (at == nullptr) return -1;
  for (int field = 0; field < 11 && at != nullptr; ++field) at = std::strchr(at + 1, ' ');
  unsigned long user = 0, system = 0;
  if (at == nullptr || std::sscanf(at, " %lu %lu", &user, &system) != 2) return -1;
  return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The same question over HTTP, after a check that the answer is the same text. Besides the wall
// time: the server's CPU time per answer (from /proc, in clock ticks: good to a few per cent over
// a run of a second or so), beside this process's own in the CPU column.
void over_http(benchmark::State& state, server s, std::string_view target) {
  connection client(s.port);
  if (!client.open()) return state.SkipWithError("cannot connect to the server");
  const auto [status, body] = client.get(target);
  if (status != 200 || (trajectory::api_path(target) && body != in_process_answer(target))) {
    return state.SkipWithError(("the server answered " + std::to_string(status) + " " + body.substr(0, 200)).c_str());
  }
  const double cpu_before = cpu_seconds(s.pid);
  for (auto _ : state) {
    const auto reply = client.get(target);
    if (reply.first != 200) return state.SkipWithError("the connection failed");
    benchmark::DoNotOptimize(reply);
  }
  const double cpu_after = cpu_seconds(s.pid);
  if (cpu_before >= 0 && cpu_after >= 0) {
    state.counters["server_cpu"] = benchmark::Counter(cpu_after - cpu_before, benchmark::Counter::kAvgIterations);
  }
}

// Clients that keep the slow question in flight while it lives, each on a connection of its own.
class slow_questions {
 public:
  slow_questions(unsigned short port, int clients) {
    for (int i = 0; i < clients; ++i) {
      threads_.emplace_back([this, port] {
        connection c(port);
        while (!stop_ && c.open() && c.get(slow_best).first != 0) {
        }
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // all of them asked
  }
  slow_questions(const slow_questions&) = delete;
  slow_questions& operator=(const slow_questions&) = delete;
  ~slow_questions() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// The question over HTTP while four slow ones are in flight.
void beside_slow_questions(benchmark::State& state, server s, std::string_view target) {
  const slow_questions busy(s.port, 4);
  over_http(state, s, target);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s [--benchmark_...] TRAJECTORY\n", argv[0]);
    return 2;
  }
  const std::optional<server> s = start_server(argv[1]);
  if (!s) {
    std::fprintf(stderr, "%s: cannot start %s serve\n", argv[0], argv[1]);
    return 1;
  }
  // Wall time: over HTTP the work is done in the server, not on this process's clock. Five
  // repetitions each, of which bench/run takes the medians.
  const auto timed = [](benchmark::internal::Benchmark* b) {
    b->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->DisplayAggregatesOnly(true);
  };
  // The summary is judged. The list of balls is next to no work: over HTTP it shows what the hand
  // over to a worker and back costs; a file of the page, answered without a worker, shows the
  // connection's own cost.
  timed(benchmark::RegisterBenchmark("serve/summary/in_process", in_process, summary));
  timed(benchmark::RegisterBenchmark("serve/summary/http", over_http, *s, summary));
  timed(benchmark::RegisterBenchmark("serve/path/in_process", in_process, path));
  timed(benchmark::RegisterBenchmark("serve/path/http", over_http, *s, path));
  // The same paths' work with next to no text: what the text of the path above costs beside it.
  timed(benchmark::RegisterBenchmark("serve/path_of_2_points/in_process", in_process, std::string(path) + "&points=2"));
  timed(benchmark::RegisterBenchmark("serve/air_summary/in_process", in_process, air_summary));
  timed(benchmark::RegisterBenchmark("serve/air_summary/http", over_http, *s, air_summary));
  timed(benchmark::RegisterBenchmark("serve/objects/in_process", in_process, "/api/objects"));
  timed(benchmark::RegisterBenchmark("serve/objects/http", over_http, *s, "/api/objects"));
  timed(benchmark::RegisterBenchmark("serve/file/http", over_http, *s, "/page.css"));
  timed(benchmark::RegisterBenchmark("serve/summary/http_beside_4_slow", beside_slow_questions, *s, summary));
  timed(benchmark::RegisterBenchmark("serve/best/http", over_http, *s, ordinary_best));
  timed(benchmark::RegisterBenchmark("serve/best/http_beside_4_slow", beside_slow_questions, *s, ordinary_best));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  stop_server(*s);
  return 0;
}
