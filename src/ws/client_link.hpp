#pragma once
// The write side of one WebSocket connection. A duplicate of the connection's socket, registered
// with the hot thread, carries every byte the server sends to the client through one queue: the
// whole writes of the layer under Beast (greeting frames, pongs, the close frame) and the client's
// state events, one gathered write on the socket at a time. So a control frame never lands inside
// a frame, nor a frame inside a control frame, and nothing follows a close frame.
// From the moment its flusher attaches it, the link takes every event the channel publishes into
// the client's backlog, also while its write is under way, and writes them once the greeting has gone.
// While the client is backed up (its previous write has not gone, or the socket did not take all
// that waited), a device's newer state replaces that device's state still waiting (backlog.hpp):
// a client behind a slow link gets each device's newest state at the rate its link allows, and
// every other event in order. A write offers the socket what the link can carry soon
// (write_budget.hpp): while the kernel still holds data it has not sent, or more sent data than the
// link's rate lets the peer acknowledge soon, little or nothing, so that what waits stays in the
// backlog, open to newer states. The frames the socket did not begin to take stay there too, and
// only a frame begun is finished before anything else. A client whose backlog keeps more events
// than the channel holds, or that lost events in the channel, has fallen behind: its backlog is
// dropped and it takes no events meanwhile. Once its socket could take the greeting, the link says
// so to whoever waits on on_attention(), and waits for the DeviceList and the rest of the greeting
// (take_greeting()); its next write starts with them and goes on with the events after the list.
// The link knows nothing of other clients: its flusher reads that greeting, shared with the others
// that fall behind about then.
// Owned by the hot thread, on which its socket's executor runs; write(), forward(), detach() and
// on_end() may be called from any thread and hand over by posting; the rest is for the hot thread.
#include <sys/uio.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "wire/event_channel.hpp"
#include "util/asio.hpp"
#include "util/parked_handler.hpp"
#include "util/result.hpp"
#include "ws/backlog.hpp"
#include "wire/frame_header.hpp"
#include "ws/lag_lines.hpp"
#include "ws/shared_device_list.hpp"
#include "ws/write_budget.hpp"

namespace vlz::ws {

class ClientLink : public std::enable_shared_from_this<ClientLink> {
 public:
  using WriteDone = util::ParkedHandler<boost::system::error_code, std::size_t>;
  using Ended = util::ParkedHandler<std::uint64_t>;
  using Attention = util::ParkedHandler<>;

  // Duplicates the connection's socket `fd` onto the hot thread `hot`; the error is the system's.
  static Result<std::shared_ptr<ClientLink>, std::error_code> open(const asio::any_io_executor& hot, int fd,
                                                                   std::uint64_t client_id);
  // `socket` is registered with the hot thread. `unsent_bound`: the socket's bound on unsent data
  // (TCP_NOTSENT_LOWAT), 0 when it has none.
  ClientLink(asio::ip::tcp::socket socket, std::uint64_t client_id, std::size_t unsent_bound);
  ClientLink(const ClientLink&) = delete;
  ClientLink& operator=(const ClientLink&) = delete;

  // One write of the layer under Beast, queued behind everything before it and sent whole, never
  // with an event inside it. Its buffers stay valid until `done` completes, which is once all of it
  // has gone, or with the error that ended the link. `closes`: it is the close frame, so no event
  // follows it.
  void write(std::vector<asio::const_buffer> buffers, WriteDone done, bool closes);
  // The greeting has been handed over: the events follow it.
  void forward();
  // The client's side of the connection has ended: the link ends without a log line.
  void detach();
  // `ended` completes, with the number of messages counted as forwarded, once the link has ended:
  // after a failed write (logged at DEBUG), a detach(), or the close of the event channel.
  void on_end(Ended ended);

  // Hot thread only: from now on the link takes every event of `events` for the client, and holds
  // them until forward(): the greeting that goes meanwhile keeps the client backed up, not behind.
  // Nothing once the link has ended.
  void attach(wire::EventChannel::Receiver events);
  // Hot thread only: `attention` completes once the link needs its flusher: it has ended, or it
  // fell behind and waits for the greeting (needs_greeting()). At once when it does already.
  void on_attention(Attention attention);
  // Hot thread only: whether the link waits for the greeting of a client that fell behind.
  bool needs_greeting() const { return needs_greeting_; }
  // Hot thread only: the DeviceList and the rest of the greeting for a link that needs them, and
  // the events after the list; nothing, as the process ends, ends the link.
  void take_greeting(std::optional<SharedDeviceList::Taken> list);
  // Hot thread only: takes every event that is ready into the backlog, and starts a write of
  // whatever is queued and, once the greeting has gone, of the backlog, unless a write is still
  // under way or the link has ended.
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
  // A frame waiting for the client: a state event, or a part of the greeting resent after a lag.
  struct Waiting {
    wire::SharedEvent event;                  // null for a part of the greeting
    std::shared_ptr<const std::string> text;   // the greeting part's text
    std::uint64_t position = 0;                // the event's number in the channel
    std::shared_ptr<const std::string> frame_text() const;
  };

  void take_events();
  // The client misses events from the one numbered `missed_from` on: the backlog is dropped, and the
  // client's next write starts with the DeviceList and the rest of the greeting.
  void fall_behind(std::uint64_t missed_from);
  // The client is ready for the greeting again: whoever waits on on_attention() is told.
  void ask_for_greeting();
  // Starts a write of what waits. True when it went at once and more of the backlog waits.
  bool start_write();
  // Puts into the write as many frames of the backlog as the budget allows, or waits for room.
  void offer_frames();
  // Whether the socket takes data now.
  bool has_room();
  // The backlog waits until the socket has room again; the queue's writes do not.
  void await_room();
  // The backlog waits `time` for acknowledgements to make room; the queue's writes do not.
  void await_acknowledgements(std::chrono::microseconds time);
  void add_frame(std::shared_ptr<const std::string> text);
  // True once the write has gone; false while it waits for the socket, or when it failed.
  bool send();
  // The frames of the write that the socket has begun to take leave the backlog; the others stay
  // in it and leave the write.
  void commit();
  void wait_for_room();
  void finish_write();
  void end(std::optional<boost::system::error_code> failure);
  // The client cannot take all of its events as they come: newer device states replace older ones.
  bool backed_up() const { return writing_ || !forwarding_ || !backlog_.empty() || budget_.backed_up(); }

  asio::ip::tcp::socket socket_;  // the duplicate; the connection's own stays with its session
  std::uint64_t client_id_;
  std::optional<wire::EventChannel::Receiver> events_;
  std::vector<wire::SharedEvent> ready_;  // what one take found in the channel
  Backlog<Waiting> backlog_;
  std::deque<Queued> queued_;
  std::optional<Ended> on_end_;
  Attention attention_;
  bool forwarding_ = false;  // the greeting has been handed over
  bool resend_greeting_ = false;  // the client fell behind: its next write starts with the greeting
  bool needs_greeting_ = false;  // it can take the greeting now, and waits for it
  std::optional<std::uint64_t> missed_from_;  // the number of the first event it missed
  bool writing_ = false;
  bool awaiting_room_ = false;  // the backlog waits for the socket to have room, or acknowledgements
  WriteBudget budget_;
  asio::steady_timer acknowledgements_;  // runs out when acknowledgements may have made room
  bool closing_ = false;  // the close frame is queued or gone: no event may follow it
  bool ended_ = false;
  std::uint64_t events_forwarded_ = 0;
  LagLines lag_lines_;

  // The write under way: its pieces, from the first one not wholly sent, and what they point into.
  std::vector<iovec> pieces_;
  std::size_t next_piece_ = 0;
  bool piece_begun_ = false;  // part of pieces_[next_piece_] has gone
  std::vector<std::size_t> frame_starts_;  // the first piece of each backlog frame in the write
  bool committed_ = false;
  std::vector<wire::FrameHeader> headers_;
  std::vector<std::shared_ptr<const std::string>> texts_;
  std::vector<InWrite> controls_;
};

}  // namespace vlz::ws
