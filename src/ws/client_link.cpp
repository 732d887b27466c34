#include "ws/client_link.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <utility>

#include "log/log.hpp"
#include "ws/event_reach.hpp"
#include "ws/send_queue.hpp"
#include "ws/unacknowledged_peer.hpp"
#include "ws/ws_target.hpp"

namespace vlz::ws {
namespace {

// The most events one take from the channel holds: the channel holds no more, so a client that is
// further behind has lost some anyway.
constexpr std::size_t kMostEvents = wire::kEventChannelCapacity;
// A client whose backlog keeps more events than the channel holds is as far behind as one that
// lost events in the channel: it gets the greeting again instead.
constexpr std::size_t kMostKept = wire::kEventChannelCapacity;

// The socket's bound on unsent data; 0 when none is set or it cannot be read.
std::size_t unsent_bound_of(int fd) {
  int bound = 0;
  socklen_t size = sizeof bound;
  if (::getsockopt(fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &bound, &size) != 0 || bound < 0) return 0;
  return static_cast<std::size_t>(bound);
}

}  // namespace

Result<std::shared_ptr<ClientLink>, std::error_code> ClientLink::open(const asio::any_io_executor& hot, int fd,
                                                                      std::uint64_t client_id) {
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return fail(std::error_code(errno, std::system_category()));
  boost::system::error_code ec;
  asio::ip::tcp::socket socket(hot);
  socket.assign(asio::ip::tcp::v4(), copy, ec);
  if (ec) {
    ::close(copy);
    return fail(std::error_code(ec));
  }
  const std::size_t unsent_bound = unsent_bound_of(copy);
  return std::make_shared<ClientLink>(std::move(socket), client_id, unsent_bound);
}

ClientLink::ClientLink(asio::ip::tcp::socket socket, std::uint64_t client_id, std::size_t unsent_bound)
    : socket_(std::move(socket)),
      client_id_(client_id),
      budget_(unsent_bound),
      acknowledgements_(socket_.get_executor()) {}

void ClientLink::write(std::vector<asio::const_buffer> buffers, WriteDone done, bool closes) {
  asio::post(socket_.get_executor(),
             [self = shared_from_this(), buffers = std::move(buffers), done = std::move(done), closes]() mutable {
               if (self->ended_) {
                 done.complete(asio::error::operation_aborted, 0);
                 return;
               }
               self->queued_.push_back({std::move(buffers), std::move(done), closes});
               self->pump();
             });
}

void ClientLink::forward() {
  asio::post(socket_.get_executor(), [self = shared_from_this()] {
    if (self->ended_) return;
    self->forwarding_ = true;
    self->pump();
  });
}

void ClientLink::detach() {
  asio::post(socket_.get_executor(), [self = shared_from_this()] { self->end(std::nullopt); });
}

void ClientLink::on_end(Ended ended) {
  asio::post(socket_.get_executor(), [self = shared_from_this(), ended = std::move(ended)]() mutable {
    if (self->ended_) {
      ended.complete(self->events_forwarded_);
      return;
    }
    self->on_end_.emplace(std::move(ended));
  });
}

void ClientLink::attach(wire::EventChannel::Receiver events) {
  if (ended_) return;
  events_.emplace(std::move(events));
  pump();
}

void ClientLink::on_attention(Attention attention) {
  attention_ = std::move(attention);
  if (ended_ || needs_greeting_) attention_.complete();
}

void ClientLink::pump() {
  if (ended_) return;
  if (events_ && !closing_) take_events();
  // A write that went at once leaves the frames it did not offer for the next one.
  while (!ended_ && !writing_ && start_write()) {
  }
}

void ClientLink::end_if_unacknowledged(std::chrono::milliseconds limit) {
  if (ended_ || !peer_stopped_acknowledging(socket_.native_handle(), limit)) return;
  cut_connection(socket_.native_handle());
  end(boost::system::error_code(ETIMEDOUT, boost::system::system_category()));
}

std::shared_ptr<const std::string> ClientLink::Waiting::frame_text() const {
  if (!event) return text;
  // An event's text keeps the event alive as long as the write holds it.
  return std::shared_ptr<const std::string>(event, &event->json());
}

void ClientLink::take_events() {
  // A client that is to get the greeting again gets every event from the list on: what is
  // published meanwhile is in the list, or after it.
  if (resend_greeting_) {
    events_->skip_ready();
    return;
  }
  ready_.clear();
  const util::Taken taken = events_->take_ready(ready_, kMostEvents);
  if (taken.closed && ready_.empty()) {
    end(std::nullopt);
    return;
  }
  const std::uint64_t first = events_->position() - ready_.size();
  if (taken.skipped > 0) {
    fall_behind(first - taken.skipped);
    return;
  }
  // Events taken together by a client that keeps up all go out together: none replaces another.
  const bool may_replace = backed_up();
  std::uint64_t position = first;
  for (auto& event : ready_) {
    const EventReach reach = reach_of(event->message());  // views into the event, which the move keeps
    backlog_.add(Waiting{std::move(event), nullptr, position++}, reach, may_replace);
  }
  ready_.clear();
  if (backlog_.kept() > kMostKept) fall_behind(position);
}

void ClientLink::fall_behind(std::uint64_t missed_from) {
  for (const Waiting& waiting : backlog_) {
    if (waiting.event) missed_from = std::min(missed_from, waiting.position);
  }
  missed_from_ = std::min(missed_from_.value_or(missed_from), missed_from);
  resend_greeting_ = true;
  backlog_.clear();
  ready_.clear();
  events_->skip_ready();
}

void ClientLink::ask_for_greeting() {
  if (needs_greeting_) return;
  needs_greeting_ = true;
  attention_.complete();
}

void ClientLink::take_greeting(std::optional<SharedDeviceList::Taken> list) {
  if (ended_ || !needs_greeting_) return;
  needs_greeting_ = false;
  if (!list) {
    end(std::nullopt);
    return;
  }
  // The list holds the effect of every event before its receiver's position, and the client goes on
  // from there: it has skipped the events from the first one it missed up to that position.
  const std::uint64_t mark = list->events.position();
  const std::uint64_t from = missed_from_.value_or(mark);
  if (const auto line = lag_lines_.lagged(mark > from ? mark - from : 0, std::chrono::steady_clock::now())) {
    VLZ_WARN(kWsTarget, "WebSocket: client lagged, resending device snapshot", {"client_id", client_id_},
             {"skipped", line->skipped}, {"lags", line->lags});
  }
  resend_greeting_ = false;
  missed_from_.reset();
  backlog_.add(Waiting{nullptr, std::move(list->text), mark}, {}, false);
  // After the list, the rest of the greeting: what the client missed of renames and interfaces.
  for (const std::string& text : *list->rest) {
    backlog_.add(Waiting{nullptr, std::shared_ptr<const std::string>(list->rest, &text), mark}, {}, false);
  }
  events_.emplace(std::move(list->events));
  pump();
}

bool ClientLink::start_write() {
  pieces_.clear();
  next_piece_ = 0;
  piece_begun_ = false;
  frame_starts_.clear();
  committed_ = false;
  // The queue's writes come first, each whole; the backlog follows unless the close frame went
  // before, or the greeting has not been handed over yet.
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
  if (forwarding_ && !closing_ && !awaiting_room_) {
    // A client that fell behind asks for the list when it can take it, so the list is as new as
    // can be; meanwhile its backlog stays empty.
    if (resend_greeting_) {
      ask_for_greeting();
    } else if (!backlog_.empty()) {
      offer_frames();
    }
  }
  if (pieces_.empty() && controls_.empty()) return false;
  writing_ = true;
  if (!send()) return false;
  finish_write();
  // What comes while a write that went at once was built waits for the next pump.
  return forwarding_ && !closing_ && !awaiting_room_ && !backlog_.empty();
}

void ClientLink::offer_frames() {
  WriteBudget::Offer offer =
      budget_.backed_up() ? budget_.next(read_send_queue(socket_.native_handle()), std::chrono::steady_clock::now())
                          : WriteBudget::whole();
  if (offer.look_again_after.count() > 0) {
    await_acknowledgements(offer.look_again_after);
    return;
  }
  if (offer.wait_for_room) {
    if (!has_room()) {
      await_room();
      return;
    }
    offer = WriteBudget::room();
  }
  // The pieces point into the headers: room for all of them before the first.
  headers_.clear();
  headers_.reserve(backlog_.size());
  texts_.reserve(backlog_.size());
  std::size_t offered = 0;
  auto waiting = backlog_.begin();
  for (; waiting != backlog_.end() && offered < offer.bytes; ++waiting) {
    frame_starts_.push_back(pieces_.size());
    add_frame(waiting->frame_text());
    offered += texts_.back()->size();
  }
  if (waiting == backlog_.end()) budget_.offered_all();
}

bool ClientLink::has_room() {
  // Asking also tells the kernel that the link waits for room, so that it wakes the link once
  // there is; an error counts as room, for the write to find it.
  pollfd socket{socket_.native_handle(), POLLOUT, 0};
  return ::poll(&socket, 1, 0) != 0;
}

void ClientLink::await_room() {
  awaiting_room_ = true;
  socket_.async_wait(asio::ip::tcp::socket::wait_write, [self = shared_from_this()](const boost::system::error_code& ec) {
    self->awaiting_room_ = false;
    if (self->ended_) return;
    if (ec) {
      self->end(ec);
      return;
    }
    self->pump();
  });
}

void ClientLink::await_acknowledgements(std::chrono::microseconds time) {
  awaiting_room_ = true;
  acknowledgements_.expires_after(time);
  acknowledgements_.async_wait([self = shared_from_this()](const boost::system::error_code&) {
    self->awaiting_room_ = false;
    self->pump();
  });
}

void ClientLink::add_frame(std::shared_ptr<const std::string> text) {
  headers_.push_back(wire::text_frame_header(text->size()));
  const wire::FrameHeader& header = headers_.back();
  pieces_.push_back(iovec{const_cast<std::uint8_t*>(header.bytes.data()), header.size});
  if (!text->empty()) pieces_.push_back(iovec{const_cast<char*>(text->data()), text->size()});
  texts_.push_back(std::move(text));
}

bool ClientLink::send() {
  while (next_piece_ < pieces_.size()) {
    msghdr message{};
    message.msg_iov = pieces_.data() + next_piece_;
    message.msg_iovlen = std::min<std::size_t>(pieces_.size() - next_piece_, IOV_MAX);
    // Each write ends a segment, so the next one begins a segment of its own, which the kernel
    // begins only while less than its bound on unsent data waits: a socket that holds more refuses
    // the next write at once, instead of adding it to the segment that waits.
    const ssize_t sent = ::sendmsg(socket_.native_handle(), &message, MSG_NOSIGNAL | MSG_DONTWAIT | MSG_EOR);
    if (sent < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        budget_.refused();
        commit();
        wait_for_room();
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
      piece_begun_ = false;
    }
    if (left > 0) {
      iovec& part = pieces_[next_piece_];
      part.iov_base = static_cast<char*>(part.iov_base) + left;
      part.iov_len -= left;
      piece_begun_ = true;
    }
  }
  commit();
  return true;
}

void ClientLink::commit() {
  if (committed_) return;
  committed_ = true;
  std::size_t begun = 0;
  while (begun < frame_starts_.size() &&
         (frame_starts_[begun] < next_piece_ || (frame_starts_[begun] == next_piece_ && piece_begun_))) {
    ++begun;
  }
  if (begun < frame_starts_.size()) {
    pieces_.resize(frame_starts_[begun]);
    texts_.resize(begun);
  }
  backlog_.drop_front(begun);
  events_forwarded_ += begun;
}

void ClientLink::wait_for_room() {
  socket_.async_wait(asio::ip::tcp::socket::wait_write, [self = shared_from_this()](const boost::system::error_code& ec) {
    if (self->ended_) return;
    if (ec) {
      self->end(ec);
      return;
    }
    if (!self->send()) return;
    self->finish_write();
    // The events published meanwhile, and the frames the socket had no room for.
    self->pump();
  });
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
  backlog_.clear();
  events_.reset();
  acknowledgements_.cancel();
  boost::system::error_code ignored;
  socket_.close(ignored);
  attention_.complete();
  if (on_end_) on_end_->complete(events_forwarded_);
  on_end_.reset();
}

}  // namespace vlz::ws
