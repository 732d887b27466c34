#pragma once
// The benchmark's WebSocket clients: each reads every frame and counts the events it received in
// the shared block. Built and destroyed on one thread; the reads run on the clients' own threads.
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "fanout_shared.hpp"

namespace vlz::bench {

class FanoutClients {
 public:
  // Connects kClients clients to 127.0.0.1:port and starts their reads.
  FanoutClients(Shared& shared, std::uint16_t port, std::size_t threads);
  // Closes every connection and joins the threads.
  ~FanoutClients();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vlz::bench
