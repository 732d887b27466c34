#pragma once
// The process-wide destination of events: the installed filter and the output behind it.
// Thread-safe: installation, capture and emission may happen on any thread.
#include <memory>

#include "log/event.hpp"
#include "log/filter.hpp"
#include "util/result.hpp"

namespace vlz::log {

// Where events that pass the filter go. Must be thread-safe: record runs on every emitting thread.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void record(const Event& event) = 0;
};

struct Dispatcher {
  Filter filter;
  std::shared_ptr<Sink> sink;
};

// Installs the program's destination for the rest of the process. Fails when one is installed.
Result<void> install_dispatcher(std::shared_ptr<const Dispatcher> dispatcher);

// Tests: routes events to `dispatcher` instead, until end_capture restores the installed one.
// Fails when a capture is already active.
Result<void> begin_capture(std::shared_ptr<const Dispatcher> dispatcher);
void end_capture();

}  // namespace vlz::log
