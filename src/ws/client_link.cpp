#include "ws/client_link.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <utility>

#include "log/log.hpp"
#include "ws/link_flusher.hpp"
#include "ws/shared_device_list.hpp"
#include "ws/unacknowledged_peer.hpp"
#include "ws/ws_target.hpp"

namespace vlz::web {
namespace {

// The most events one write takes: the event channel holds no more, so a client that is further
// behind has lagged anyway.
constexpr std::size_t kMostEvents = state::kEventChannelCapacity;

}  // namespace

Result<std::shared_ptr<ClientLink>, std::error_code> ClientLink::open(std::shared_ptr<LinkFlusher> writer, int fd,
                                                                      std::uint64_t client_id) {
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return fail(std::error_code(errno, std::system_category()));
  boost::system::error_code ec;
  asio::ip::tcp::socket socket(writer->executor());
  socket.assign(asio::ip::tcp::v4(), copy, ec);
  if (ec) {
    ::close(copy);
    return fail(std::error_code(ec));
  }
  return std::make_shared<ClientLink>(std::move(writer), std::move(socket), client_id);
}

ClientLink::ClientLink(std::shared_ptr<LinkFlusher> writer, asio::ip::tcp::socket socket, std::uint64_t client_id)
    : writer_(std::move(writer)), socket_(std::move(socket)), client_id_(client_id) {}

SharedDeviceList& ClientLink::device_lists() const { return writer_->device_lists(); }

void ClientLink::write(std::vector<asio::const_buffer> buffers, WriteDone done, bool closes) {
  asio::post(writer_->executor(),
             [self = shared_from_this(), buffers = std::move(buffers), done = std::move(done), closes]() mutable {
               if (self->ended_) {
                 done.complete(asio::error::operation_aborted, 0);
                 return;
               }
               self->queued_.push_back({std::move(buffers), std::move(done), closes});
               self->pump();
             });
}

void ClientLink::attach(state::EventChannel::Receiver events) {
  asio::post(writer_->executor(), [self = shared_from_this(), events = std::move(events)]() mutable {
    if (self->ended_) return;
    self->events_.emplace(std::move(events));
    self->writer_->add(self);
    self->pump();
  });
}

void ClientLink::detach() {
  asio::post(writer_->executor(), [self = shared_from_this()] { self->end(std::nullopt); });
}

void ClientLink::on_end(Ended ended) {
  asio::post(writer_->executor(), [self = shared_from_this(), ended = std::move(ended)]() mutable {
    if (self->ended_) {
      ended.complete(self->events_forwarded_);
      return;
    }
    self->on_end_.emplace(std::move(ended));
  });
}

void ClientLink::pump() {
  if (writing_ || ended_) return;
  pieces_.clear();
  next_piece_ = 0;
  // The queue's writes come first, each whole; events follow unless the close frame went before.
  while (!queued_.empty()) {
    Queued& write = queued_.front();
    std::size_t size = 0;
    for (const auto& b : write.buffers) {
      pieces_.push_back(iovec{const_cast<void*>(b.data()), b.size()});
      size += b.size();
    }
    closing_ = closing_ || write.closes;
    controls_.push_back({size, std::move(write.done)});
    queued_.pop_front();
  }
  if (events_ && !closing_) take_events();
  if (ended_ || (pieces_.empty() && controls_.empty())) return;
  writing_ = true;
  // What comes while a write that went at once was built waits for the next pump.
  if (send()) finish_write();
}

void ClientLink::end_if_unacknowledged(std::chrono::milliseconds limit) {
  if (ended_ || !peer_stopped_acknowledging(socket_.native_handle(), limit)) return;
  cut_connection(socket_.native_handle());
  end(boost::system::error_code(ETIMEDOUT, boost::system::system_category()));
}

void ClientLink::take_events() {
  std::vector<state::SharedEvent> ready;
  ready.reserve(std::min<std::size_t>(kMostEvents, 16));
  const util::Taken taken = events_->take_ready(ready, kMostEvents);
  if (taken.closed && ready.empty()) {
    end(std::nullopt);
    return;
  }
  std::shared_ptr<const std::string> list_text;
  std::shared_ptr<const std::vector<std::string>> rest;
  if (taken.skipped > 0) {
    auto list = writer_->lag_list();
    if (!list) {
      end(std::nullopt);
      return;
    }
    // The list holds the effect of every event before its receiver's position: the client goes on
    // from there, and what it had taken from the channel before that counts as skipped too.
    const std::uint64_t taken_from = events_->position() - ready.size();
    const std::uint64_t skipped = taken.skipped + (list->events.position() - taken_from);
    if (const auto line = lag_lines_.lagged(skipped, std::chrono::steady_clock::now())) {
      VLZ_WARN(kWsTarget, "WebSocket: client lagged, resending device snapshot", {"client_id", client_id_},
               {"skipped", line->skipped}, {"lags", line->lags});
    }
    list_text = std::move(list->text);
    rest = std::move(list->rest);
    events_.emplace(std::move(list->events));
    ready.clear();
    events_->take_ready(ready, kMostEvents);
  }
  // The pieces point into the headers: room for all of them before the first.
  headers_.clear();
  const std::size_t frames = ready.size() + (list_text ? 1 : 0) + (rest ? rest->size() : 0);
  headers_.reserve(frames);
  texts_.reserve(frames);
  if (list_text) add_frame(std::move(list_text));
  // After the list, the rest of the greeting: what the client missed of renames and interfaces.
  if (rest) {
    for (const std::string& text : *rest) add_frame(std::shared_ptr<const std::string>(rest, &text));
  }
  // An event's text keeps the event alive as long as the write holds it.
  for (auto& event : ready) {
    const std::string& text = event->json();
    add_frame(std::shared_ptr<const std::string>(std::move(event), &text));
  }
}

void ClientLink::add_frame(std::shared_ptr<const std::string> text) {
  headers_.push_back(text_frame_header(text->size()));
  const FrameHeader& header = headers_.back();
  pieces_.push_back(iovec{const_cast<std::uint8_t*>(header.bytes.data()), header.size});
  if (!text->empty()) pieces_.push_back(iovec{const_cast<char*>(text->data()), text->size()});
  texts_.push_back(std::move(text));
  ++events_forwarded_;
}

bool ClientLink::send() {
  while (next_piece_ < pieces_.size()) {
    msghdr message{};
    message.msg_iov = pieces_.data() + next_piece_;
    message.msg_iovlen = std::min<std::size_t>(pieces_.size() - next_piece_, IOV_MAX);
    const ssize_t sent = ::sendmsg(socket_.native_handle(), &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        socket_.async_wait(asio::ip::tcp::socket::wait_write,
                           [self = shared_from_this()](const boost::system::error_code& ec) {
                             if (self->ended_) return;
                             if (ec) {
                               self->end(ec);
                               return;
                             }
                             if (!self->send()) return;
                             self->finish_write();
                             // What came while the write waited, the events published meanwhile.
                             self->pump();
                           });
        return false;
      }
      end(boost::system::error_code(errno, boost::system::system_category()));
      return false;
    }
    // Past the pieces that went whole, into the one that went in part.
    auto left = static_cast<std::size_t>(sent);
    while (next_piece_ < pieces_.size() && left >= pieces_[next_piece_].iov_len) {
      left -= pieces_[next_piece_].iov_len;
      ++next_piece_;
    }
    if (left > 0) {
      iovec& part = pieces_[next_piece_];
      part.iov_base = static_cast<char*>(part.iov_base) + left;
      part.iov_len -= left;
    }
  }
  return true;
}

void ClientLink::finish_write() {
  writing_ = false;
  texts_.clear();
  for (auto& control : controls_) control.done.complete({}, control.size);
  controls_.clear();
}

void ClientLink::end(std::optional<boost::system::error_code> failure) {
  if (ended_) return;
  ended_ = true;
  if (failure && events_) {
    VLZ_DEBUG(kWsTarget, "WebSocket: send failed (client gone)", {"client_id", client_id_},
              {"events_forwarded", events_forwarded_});
  }
  if (const auto line = lag_lines_.remaining()) {
    VLZ_WARN(kWsTarget, "WebSocket: client lagged, resending device snapshot", {"client_id", client_id_},
             {"skipped", line->skipped}, {"lags", line->lags});
  }
  const boost::system::error_code error = failure.value_or(asio::error::operation_aborted);
  for (auto& control : controls_) control.done.complete(error, 0);
  for (auto& write : queued_) write.done.complete(error, 0);
  controls_.clear();
  queued_.clear();
  texts_.clear();
  pieces_.clear();
  events_.reset();
  boost::system::error_code ignored;
  socket_.close(ignored);
  writer_->forget(*this);
  if (on_end_) on_end_->complete(events_forwarded_);
  on_end_.reset();
}

}  // namespace vlz::web
