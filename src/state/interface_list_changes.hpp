#pragma once
// The host's interfaces as the clients last heard of them, so that a change the kernel announces
// (a link that goes down or comes up, an address added or removed) reaches them once, as a new
// InterfaceList, and a look that finds nothing new sends nothing. Thread-safe.
#include <mutex>
#include <optional>
#include <vector>

#include "net/interface_record.hpp"

namespace vlz::state {

class InterfaceListChanges {
 public:
  // `now` when it differs from the list seen last (in any order), else nothing. The first list
  // seen is only remembered: every client was greeted with the host's list as it was then.
  std::optional<std::vector<net::InterfaceRecord>> changed(std::vector<net::InterfaceRecord> now);

 private:
  std::mutex mutex_;
  std::optional<std::vector<net::InterfaceRecord>> last_;  // sorted by name
};

}  // namespace vlz::state
