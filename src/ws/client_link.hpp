#pragma once
// The write side of one WebSocket connection. A duplicate of the connection's socket, registered
// with the hot thread, carries every byte the server sends to the client through one queue: the
// whole writes of the layer under Beast (greeting frames, pongs, the close frame) and the batches
// of state events, one gathered write on the socket at a time. So a control frame never lands
// inside a batch, nor a batch inside a frame, and nothing follows a close frame. A client whose
// previous write has not gone takes no events: one that stops reading falls behind in the event
// channel alone, while its link holds at most one batch of references to shared texts, and once
// it has lagged, the DeviceList text and the rest of the greeting it shares with the others that
// lag about then.
// Owned by the hot thread; open(), write(), attach(), detach() and on_end() may be called from any
// thread and hand over by posting; device_lists() may be called from any thread.
#include <sys/uio.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "state/event_channel.hpp"
#include "util/asio.hpp"
#include "util/parked_handler.hpp"
#include "util/result.hpp"
#include "ws/frame_header.hpp"
#include "ws/lag_lines.hpp"

namespace vlz::web {

class LinkFlusher;
class SharedDeviceList;

class ClientLink : public std::enable_shared_from_this<ClientLink> {
 public:
  using WriteDone = util::detail::ParkedHandler<boost::system::error_code, std::size_t>;
  using Ended = util::detail::ParkedHandler<std::uint64_t>;

  // Duplicates the connection's socket `fd` onto the writer's hot thread; the error is the system's.
  static Result<std::shared_ptr<ClientLink>, std::error_code> open(std::shared_ptr<LinkFlusher> writer, int fd,
                                                                   std::uint64_t client_id);
  ClientLink(std::shared_ptr<LinkFlusher> writer, asio::ip::tcp::socket socket, std::uint64_t client_id);
  ClientLink(const ClientLink&) = delete;
  ClientLink& operator=(const ClientLink&) = delete;

  // One write of the layer under Beast, queued behind everything before it and sent whole, never
  // with an event inside it. Its buffers stay valid until `done` completes, which is once all of it
  // has gone, or with the error that ended the link. `closes`: it is the close frame, so no event
  // follows it.
  void write(std::vector<asio::const_buffer> buffers, WriteDone done, bool closes);
  // From now on the client gets every event of `events`, after whatever is queued.
  void attach(state::EventChannel::Receiver events);
  // The DeviceList texts this link's writer shares among the clients that come or lag. Thread-safe.
  SharedDeviceList& device_lists() const;
  // The client's side of the connection has ended: the link ends without a log line.
  void detach();
  // `ended` completes, with the number of messages counted as forwarded, once the link has ended:
  // after a failed write (logged at DEBUG), a detach(), or the close of the event channel.
  void on_end(Ended ended);

  // Hot thread only: starts a write of whatever is queued and, for an attached client, of every
  // event that is ready, unless a write is still under way or the link has ended.
  void pump();
  // Hot thread only: when the client has acknowledged nothing for `limit` while sent data waits
  // for it, cuts the connection, so that its session ends too, and ends the link.
  void end_if_unacknowledged(std::chrono::milliseconds limit);
  bool ended() const { return ended_; }

 private:
  struct Queued {
    std::vector<asio::const_buffer> buffers;
    WriteDone done;
    bool closes;
  };
  struct InWrite {
    std::size_t size;
    WriteDone done;
  };

  void take_events();
  void add_frame(std::shared_ptr<const std::string> text);
  // True once the whole write has gone; false while it waits for the socket, or when it failed.
  bool send();
  void finish_write();
  void end(std::optional<boost::system::error_code> failure);

  std::shared_ptr<LinkFlusher> writer_;
  asio::ip::tcp::socket socket_;  // the duplicate; the connection's own stays with its session
  std::uint64_t client_id_;
  std::optional<state::EventChannel::Receiver> events_;
  std::deque<Queued> queued_;
  std::optional<Ended> on_end_;
  bool writing_ = false;
  bool closing_ = false;  // the close frame is queued or gone: no event may follow it
  bool ended_ = false;
  std::uint64_t events_forwarded_ = 0;
  LagLines lag_lines_;

  // The write under way: its pieces, from the first one not wholly sent, and what they point into.
  std::vector<iovec> pieces_;
  std::size_t next_piece_ = 0;
  std::vector<FrameHeader> headers_;
  std::vector<std::shared_ptr<const std::string>> texts_;
  std::vector<InWrite> controls_;
};

}  // namespace vlz::web
