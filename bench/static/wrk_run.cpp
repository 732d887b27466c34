/*
 * Runs wrk through a shell pipe, passing the settings as its -t, -c and -d flags, and reads the
 * whole report. The request rate and transfer rate are parsed out of that text, with the transfer
 * rate converted to MiB/s. The run fails when wrk exits nonzero or either figure is missing.
 * `all_ok` is cleared when the report mentions socket errors or non-2xx answers.
 */
#include "wrk_run.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace vlz::bench {
namespace {

// The number after `label` in wrk's report, with its unit for transfer rates.
std::optional<double> figure_after(const std::string& report, std::string_view label) {
  // `strtod` skips the blank space after the label. The two characters after the number pick the
  // unit: "45.67MB" stays 45.67, "512.00KB" becomes 0.5, and "1.50GB" becomes 1536.
  const auto at = report.find(label);
  if (at == std::string::npos) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(report.c_str() + at + label.size(), &end);
  if (end == report.c_str() + at + label.size()) return std::nullopt;
  const std::string_view unit(end, 2);
  if (unit == "KB") return value / 1024.0;
  if (unit == "GB") return value * 1024.0;
  // A plain byte rate is the number followed by just "B" and the line end.
  if (unit == "B\n") return value / (1024.0 * 1024.0);
  return value;
}

}  // namespace

std::optional<WrkFigures> run_wrk(const std::string& url, const WrkSettings& settings) {
  const std::string command = "wrk -t" + std::to_string(settings.threads) + " -c" +
                              std::to_string(settings.connections) + " -d" + std::to_string(settings.seconds) + "s " +
                              url + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    std::fprintf(stderr, "cannot run wrk (install wrk)\n");
    return std::nullopt;
  }
  std::string report;
  std::array<char, 4096> chunk;
  while (const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe)) report.append(chunk.data(), n);
  const int status = ::pclose(pipe);

  const auto rps = figure_after(report, "Requests/sec:");
  const auto transfer = figure_after(report, "Transfer/sec:");
  if (status != 0 || !rps || !transfer) {
    std::fprintf(stderr, "wrk failed:\n%s\n", report.c_str());
    return std::nullopt;
  }
  WrkFigures figures;
  figures.requests_per_second = *rps;
  figures.transfer_mib_per_second = *transfer;
  figures.all_ok = report.find("Socket errors") == std::string::npos && report.find("Non-2xx") == std::string::npos;
  if (!figures.all_ok) std::fprintf(stderr, "%s\n", report.c_str());
  return figures;
}

}  // namespace vlz::bench
