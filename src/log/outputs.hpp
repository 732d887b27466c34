#pragma once
// The program's two outputs for every event that passes the filter: a text line on standard output,
// then a JSON line into the channel of the log writer thread. Thread-safe: both lines are formatted
// on the emitting thread; the console line is written under the standard output's lock.
#include <memory>

#include "log/console_line.hpp"
#include "log/dispatch.hpp"
#include "log/line_channel.hpp"

namespace vlz::log {

class ConsoleAndFileSink final : public Sink {
 public:
  ConsoleAndFileSink(Colours colours, std::shared_ptr<LineChannel> channel)
      : colours_(colours), channel_(std::move(channel)) {}

  void record(const Event& event) override;

 private:
  const Colours colours_;
  const std::shared_ptr<LineChannel> channel_;
};

}  // namespace vlz::log
