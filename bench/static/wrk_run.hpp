#pragma once
// One wrk run with keep-alive connections against a URL, and the figures it reports.
#include <optional>
#include <string>

namespace vlz::bench {

struct WrkSettings {
  int threads = 2;
  int connections = 32;
  int seconds = 5;
};

struct WrkFigures {
  double requests_per_second = 0;
  double transfer_mib_per_second = 0;
  bool all_ok = false;  // no socket errors and no answer outside 2xx/3xx
};

// nullopt (with a message on standard error) when wrk cannot run or its report cannot be read.
std::optional<WrkFigures> run_wrk(const std::string& url, const WrkSettings& settings);

}  // namespace vlz::bench
