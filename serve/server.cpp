#include "server.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <utility>
#include <atomic>
#include <cstdlib>
#include <future>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "api.hpp"
#include "departure.hpp"
#include "files.hpp"
#include "query.hpp"
#include "quote.hpp"

extern char** environ;

namespace trajectory {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

// What every session shares: the port for the Host check, the workers, and the counts that bound
// the connections and the computations waiting.
struct shared_state {
  unsigned short port = 0;
  net::thread_pool* workers = nullptr;
  std::atomic<std::size_t> connections{0};
  std::atomic<std::size_t> waiting{0};
};

using response = http::response<http::string_body>;

// How long answers under way have to end once the server is asked to stop.
constexpr std::chrono::seconds stop_time{2};

// How long a connection that is being closed may still send what it had started.
constexpr std::chrono::seconds linger_time{2};

// Returns a reply with the headers every answer carries: no sniffing, no framing, scripts and
// styles from this server alone, and no CORS header, so that no other site's page may read it.
response reply_with(unsigned version, bool keep_alive, int status, std::string_view content_type, std::string body,
                    bool cacheable = false) {
  response res{static_cast<http::status>(status), version};
  res.set(http::field::server, "trajectory");
  res.set(http::field::content_type, beast::string_view(content_type.data(), content_type.size()));
  res.set("Content-Security-Policy", "default-src 'self'");
  res.set("X-Content-Type-Options", "nosniff");
  res.set("X-Frame-Options", "DENY");
  res.set("Referrer-Policy", "no-referrer");
  res.set(http::field::cache_control, cacheable ? "no-cache" : "no-store");
  res.keep_alive(keep_alive);
  res.body() = std::move(body);
  res.prepare_payload();
  return res;
}

class session : public std::enable_shared_from_this<session> {
 public:
  session(tcp::socket socket, shared_state& state) : stream_(std::move(socket)), state_(state) {
    ++state_.connections;
  }
  ~session() { --state_.connections; }

  void start() { read(); }

 private:
  void read() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(max_request_head));
    parser_->body_limit(max_request_body);
    // The whole request must come within the time, however slowly its bytes trickle in.
    stream_.expires_after(request_time);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code error, std::size_t) { self->on_read(error); });
  }

  void on_read(beast::error_code error) {
    if (error == http::error::end_of_stream || error == beast::error::timeout || error == net::error::eof ||
        error == net::error::connection_reset || error == net::error::operation_aborted) {
      return close();
    }
    if (error == http::error::header_limit || error == http::error::buffer_overflow) {
      // A request line that never ends within the limit is a target too long; else the headers.
      const bool line_ended = std::string_view(static_cast<const char*>(buffer_.data().data()), buffer_.size())
                                  .find("\r\n") != std::string_view::npos;
      return refuse(line_ended ? 431 : 414, "the request line and headers may have at most " +
                                                std::to_string(max_request_head) + " bytes");
    }
    if (error == http::error::body_limit) return refuse(413, "a request may carry at most 1024 bytes of body");
    if (error) return refuse(400, std::string("a malformed request: ") + error.message());

    const auto& req = parser_->get();
    const unsigned version = req.version();
    const bool keep_alive = req.keep_alive();
    head_only_ = req.method() == http::verb::head;
    const std::string_view host(req[http::field::host].data(), req[http::field::host].size());
    if (!host_allowed(host, state_.port)) {
      return send(reply_with(version, false, 403, "application/json",
                             error_body("the Host " + trajectory::quoted(host) +
                                        " is not this server's address")));
    }
    if (req.method() != http::verb::get && req.method() != http::verb::head) {
      response res = reply_with(version, keep_alive, 405, "application/json", error_body("only GET and HEAD"));
      res.set(http::field::allow, "GET, HEAD");
      return send(std::move(res));
    }
    const std::string_view target(req.target().data(), req.target().size());
    parsed_target parsed = parse_target(target);
    if (!api_path(parsed.path) || !parsed.error.empty()) {
      if (!parsed.error.empty()) {
        return send(reply_with(version, keep_alive, 400, "application/json", error_body(parsed.error)));
      }
      const embedded_file* file = embedded_file_at(parsed.path);
      if (file == nullptr) {
        return send(reply_with(version, keep_alive, 404, "application/json", error_body("not found")));
      }
      return send(reply_with(version, keep_alive, 200, file->content_type, std::string(file->body), true));
    }
    // A quick answer is computed here: handing it to a worker and back would cost more than the
    // answer itself. Any other is computed by a worker, never on the thread that serves every
    // connection.
    if (quick_question(parsed)) {
      reply answer = answer_api(parsed, std::chrono::steady_clock::now() + answer_time);
      return send(reply_with(version, keep_alive, answer.status, answer.content_type, std::move(answer.body)));
    }
    if (++state_.waiting > max_waiting_answers) {
      --state_.waiting;
      return send(reply_with(version, keep_alive, 503, "application/json",
                             error_body("too many questions at once; ask again")));
    }
    stream_.expires_never();
    auto called_off = std::make_shared<std::atomic<bool>>(false);  // the client has gone
    watch_for_departure(stream_.socket(), called_off, shared_from_this());
    net::post(*state_.workers, [self = shared_from_this(), parsed = std::move(parsed), version, keep_alive, called_off] {
      reply answer = answer_api(parsed, std::chrono::steady_clock::now() + answer_time, called_off);
      --self->state_.waiting;
      net::post(self->stream_.get_executor(), [self, answer = std::move(answer), version, keep_alive]() mutable {
        beast::error_code ignored;
        self->stream_.socket().cancel(ignored);  // ends the watch for departure
        self->send(reply_with(version, keep_alive, answer.status, answer.content_type, std::move(answer.body)));
      });
    });
  }

  // Answers a request that could not be read, and closes the connection after it.
  void refuse(int status, const std::string& why) {
    send(reply_with(11, false, status, "application/json", error_body(why)));
  }

  void send(response res) {
    auto kept = std::make_shared<response>(std::move(res));
    if (head_only_) {
      // HEAD: the headers of the GET, Content-Length included, and no body.
      const std::size_t length = kept->body().size();
      kept->body().clear();
      kept->content_length(length);
    }
    stream_.expires_after(request_time);
    http::async_write(stream_, *kept, [self = shared_from_this(), kept](beast::error_code error, std::size_t) {
      if (error) return self->close();
      if (!kept->keep_alive()) return self->linger();
      self->head_only_ = false;
      self->read();
    });
  }

  // Ends the connection after a reply, letting the client read it: closing a socket with unread
  // bytes (the rest of a request too large) would reset the connection and lose the reply. So
  // the sending side is shut and what still comes is read and dropped, for a short while.
  void linger() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(linger_time);
    drop_input();
  }

  void drop_input() {
    stream_.async_read_some(net::buffer(dropped_), [self = shared_from_this()](beast::error_code error, std::size_t) {
      if (error) return self->close();
      self->drop_input();
    });
  }

  void close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.close();
  }

  beast::tcp_stream stream_;
  shared_state& state_;
  beast::flat_buffer buffer_{max_request_head + 1024};
  std::optional<http::request_parser<http::string_body>> parser_;
  bool head_only_ = false;
  std::array<char, 4096> dropped_{};
};

// Marks the socket to be closed in the programs the server starts (gnuplot, the browser): one
// that kept the listening socket or a client's connection would hold it open after us.
void close_on_exec(int fd) { ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC); }

void accept(tcp::acceptor& acceptor, shared_state& state, net::steady_timer& pause) {
  acceptor.async_accept([&acceptor, &state, &pause](beast::error_code error, tcp::socket socket) {
    if (error == net::error::operation_aborted) return;
    if (error) {
      // Out of descriptors or memory, for now: try again a little later rather than at once.
      pause.expires_after(std::chrono::milliseconds(100));
      pause.async_wait([&acceptor, &state, &pause](beast::error_code waited) {
        if (!waited) accept(acceptor, state, pause);
      });
      return;
    }
    close_on_exec(socket.native_handle());
    if (state.connections >= max_connections) {
      beast::error_code ignored;
      socket.close(ignored);  // too many at once: closed before it costs anything
    } else {
      std::make_shared<session>(std::move(socket), state)->start();
    }
    accept(acceptor, state, pause);
  });
}

// Returns the URL of the page at the address and port, an IPv6 address in brackets.
std::string page_url(const net::ip::address& address, unsigned short port) {
  const std::string host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
  return "http://" + host + ":" + std::to_string(port) + "/";
}

// Starts the desktop's browser on the url without waiting for it, and reaps it when it ends.
void open_browser(const std::string& url) {
  const char* argv[] = {"xdg-open", url.c_str(), nullptr};
  pid_t child = 0;
  // In a session of its own: Ctrl-C stops the server, not the browser it started.
  posix_spawnattr_t attributes;
  ::posix_spawnattr_init(&attributes);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  const int failed = ::posix_spawnp(&child, "xdg-open", nullptr, &attributes, const_cast<char* const*>(argv), environ);
  ::posix_spawnattr_destroy(&attributes);
  if (failed != 0) {
    std::fprintf(stderr, "trajectory: note: cannot start a browser (xdg-open); open %s\n", url.c_str());
    return;
  }
  std::thread([child] { ::waitpid(child, nullptr, 0); }).detach();
}

}  // namespace

bool host_allowed(std::string_view host, unsigned short port) {
  std::string_view name = host;
  std::string_view port_text = "80";
  if (const std::size_t colon = host.rfind(':'); colon != std::string_view::npos && host.find(']', colon) == std::string_view::npos) {
    name = host.substr(0, colon);
    port_text = host.substr(colon + 1);
  }
  if (port_text != std::to_string(port)) return false;
  if (name == "localhost") return true;
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  beast::error_code error;
  net::ip::make_address(std::string(name), error);
  return !error && !name.empty();
}

int serve(const server_settings& settings) {
  beast::error_code error;
  const net::ip::address address = net::ip::make_address(settings.bind, error);
  if (error) {
    std::fprintf(stderr, "trajectory: --bind: %s is not an IP address\n", trajectory::quoted(settings.bind).c_str());
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);  // a client gone while we write is an error code, not a death
  shared_state state;  // outlives every session, which the io context and the pool may hold
  net::io_context io{1};
  tcp::acceptor acceptor(io);
  const tcp::endpoint where{address, settings.port};
  acceptor.open(where.protocol(), error);
  if (!error) close_on_exec(acceptor.native_handle());
  if (!error) acceptor.set_option(net::socket_base::reuse_address(true), error);
  if (!error) acceptor.bind(where, error);
  if (!error) acceptor.listen(net::socket_base::max_listen_connections, error);
  if (error) {
    std::fprintf(stderr, "trajectory: cannot listen on %s port %u: %s\n", address.to_string().c_str(),
                 static_cast<unsigned>(settings.port), error.message().c_str());
    return 1;
  }
  const unsigned workers = settings.workers != 0 ? settings.workers : std::max(1u, std::thread::hardware_concurrency());
  net::thread_pool pool(workers);
  state.port = acceptor.local_endpoint().port();
  state.workers = &pool;

  net::signal_set stop(io, SIGINT, SIGTERM);
  stop.async_wait([&](beast::error_code, int) {
    acceptor.close();
    io.stop();
  });
  net::steady_timer pause(io);
  accept(acceptor, state, pause);

  const std::string url = page_url(address, state.port);
  if (!address.is_loopback()) {
    std::fprintf(stderr,
                 "trajectory: warning: %s is not a loopback address: anyone who can reach this machine can "
                 "use the server\n",
                 address.to_string().c_str());
  }
  std::printf("Serving on %s (Ctrl-C stops)\n", url.c_str());
  std::fflush(stdout);
  if (settings.open) open_browser(url);
  io.run();
  // No answer waiting starts. One under way may still take a while (a computation is not cut
  // short): it has a moment to end, and then the server ends without it.
  pool.stop();
  auto joined = std::async(std::launch::async, [&pool] { pool.join(); });
  if (joined.wait_for(stop_time) != std::future_status::ready) {
    std::fflush(nullptr);
    std::_Exit(0);
  }
  return 0;
}

}  // namespace trajectory
