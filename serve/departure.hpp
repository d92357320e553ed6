// Noticing that a client has gone while its answer is computed, so that the work for it stops.
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>
#include <cerrno>
#include <memory>
#include <utility>

namespace trajectory {

// Raises called_off once the peer of the socket has closed its side or the connection has failed:
// the socket turns readable and has nothing to read. A next request read ahead ends the watch
// without raising it. Cancelling the socket's operations ends the watch too; keep holds whatever
// the socket lives in until then.
template <class Keep>
void watch_for_departure(boost::asio::ip::tcp::socket& socket, std::shared_ptr<std::atomic<bool>> called_off,
                         Keep keep) {
  socket.async_wait(boost::asio::ip::tcp::socket::wait_read,
                    [&socket, called_off = std::move(called_off), keep = std::move(keep)](boost::system::error_code error) {
                      if (error) return;
                      char next = 0;
                      const auto got = ::recv(socket.native_handle(), &next, 1, MSG_PEEK | MSG_DONTWAIT);
                      if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) called_off->store(true);
                    });
}

}  // namespace trajectory
