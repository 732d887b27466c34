// The JSON text of one monitoring record: our writer against nlohmann::ordered_json, and the
// decoding of the datagram against the writing of its JSON. Measured side by side in one run;
// prints the ratios and fails when a requirement is not met.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "protocol/monitoring.hpp"
#include "support/fastest_reporter.hpp"

namespace {

using vlz::protocol::MonitoringRecord;

// A datagram whose fields differ from channel to channel, as a live device sends them.
std::vector<std::uint8_t> sample_datagram() {
  std::vector<std::uint8_t> bytes(116, 0);
  // put16 stores a word high byte first, and a negative word keeps its low 16 bits in two's
  // complement: -256 gives 0xff at offset and 0x00 at offset + 1.
  const auto put16 = [&](std::size_t offset, int word) {
    bytes[offset] = static_cast<std::uint8_t>((word >> 8) & 0xff);
    bytes[offset + 1] = static_cast<std::uint8_t>(word & 0xff);
  };
  bytes[0] = 0x03;
  put16(1, 31337);
  // Each pass writes entry i of several runs at base + 2i, so over i = 0..7 every run fills 16
  // bytes, e.g. 3..18 for the first.
  for (int i = 0; i < 8; ++i) {
    const auto at = static_cast<std::size_t>(2 * i);
    put16(3 + at, 0x0113 + (i << 8));
    put16(21 + at, 1000 * i + 7);
    put16(37 + at, -256 * (3 * i + 1));
    // For i = 0, 3 and 6 the word is -32768 (bytes 0x80 0x00); the other passes step down by 97
    // from -4608, so i = 1 gives -4705.
    put16(53 + at, i % 3 == 0 ? -32768 : -4608 - 97 * i);
    put16(69 + at, -2304 - 41 * i);
    // The cast wraps negatives modulo 256: i = 0 stores 244, and i = 7 stores 251.
    bytes[85 + at] = static_cast<std::uint8_t>(-12 + i);
    bytes[86 + at] = static_cast<std::uint8_t>(60 - i);
  }
  // Offset 19 lies just past the loop's first run (3..18) and before the next (21..36), so no loop
  // write touches it.
  put16(19, 0x8421);
  put16(101, -4608);
  put16(103, -1536);
  put16(105, 23040);
  bytes[107] = 1;
  bytes[108] = 2;
  bytes[109] = 80;
  bytes[110] = 1;
  bytes[111] = 8;
  bytes[112] = 0;
  put16(113, 0);
  bytes[115] = 1;
  return bytes;
}

// The function-local static builds the bytes on first use, so every benchmark and the check in
// main see the same datagram.
const std::vector<std::uint8_t>& datagram() {
  static const std::vector<std::uint8_t> bytes = sample_datagram();
  return bytes;
}

const MonitoringRecord& record() {
  // The record is parsed once from the shared datagram and kept in a static of its own, so no
  // benchmark pays for parsing except BM_ParseMonitoring.
  static const MonitoringRecord r = vlz::protocol::parse_monitoring(datagram())->record;
  return r;
}

std::string ours(const MonitoringRecord& r) {
  std::string text;
  vlz::json::Writer writer(text);
  vlz::protocol::monitoring_record_json(writer, r);
  return text;
}

template <class T, std::size_t N>
nlohmann::ordered_json array_of(const std::array<T, N>& values) {
  nlohmann::ordered_json a = nlohmann::ordered_json::array();
  for (const T& v : values) a.push_back(v);
  return a;
}

nlohmann::ordered_json nlohmann_record(const MonitoringRecord& r) {
  // ordered_json keeps insertion order, so the order of the assignments below fixes the key order
  // of dump(), which must match our writer's text for main's check to pass.
  nlohmann::ordered_json j;
  nlohmann::ordered_json incfg = nlohmann::ordered_json::array();
  for (const auto& c : r.incfg) {
    incfg.push_back({{"power", c.power},
                     {"phantom", c.phantom},
                     {"pad", c.pad},
                     {"phase", c.phase},
                     {"lfcut", c.lfcut},
                     {"bypass", c.bypass},
                     {"link_id", c.link_id}});
  }
  j["incfg"] = std::move(incfg);
  j["insta"] = {{"overload", array_of(r.insta.overload)}, {"adc_select", array_of(r.insta.adc_select)}};
  j["pr"] = array_of(r.pr);
  j["pdb"] = array_of(r.pdb);
  j["mp"] = array_of(r.mp);
  j["mh"] = array_of(r.mh);
  nlohmann::ordered_json pot = nlohmann::ordered_json::array();
  for (const auto& p : r.pot) pot.push_back({{"min_db", p.min_db}, {"max_db", p.max_db}});
  j["pot"] = std::move(pot);
  j["mref"] = array_of(r.mref);
  j["fs"] = r.fs;
  j["wch"] = r.wch;
  j["led"] = r.led;
  j["firmware"] = {{"major", r.firmware.major}, {"minor", r.firmware.minor}, {"patch", r.firmware.patch}};
  j["err"] = r.err;
  j["pot_lock"] = r.pot_lock;
  return j;
}

void BM_OurWriter(benchmark::State& state) {
  const MonitoringRecord& r = record();
  for (auto _ : state) {
    std::string text = ours(r);
    // Passing the text's pointer to DoNotOptimize keeps the compiler from discarding the string
    // that the loop builds.
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_OurWriter);

void BM_NlohmannDump(benchmark::State& state) {
  // The tree is built once before the timed loop, so this measures dump() alone.
  const nlohmann::ordered_json j = nlohmann_record(record());
  for (auto _ : state) {
    std::string text = j.dump();
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_NlohmannDump);

void BM_NlohmannBuildAndDump(benchmark::State& state) {
  const MonitoringRecord& r = record();
  for (auto _ : state) {
    // Each iteration builds a fresh tree and dumps it, the whole cost of the library path from
    // record to text.
    std::string text = nlohmann_record(r).dump();
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_NlohmannBuildAndDump);

void BM_ParseMonitoring(benchmark::State& state) {
  const std::span<const std::uint8_t> bytes(datagram());
  for (auto _ : state) {
    auto parsed = vlz::protocol::parse_monitoring(bytes);
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(BM_ParseMonitoring);


// Prints "<what>: a ns vs b ns = ratio x (need >= min)" and whether it holds.
bool check_ratio(const char* what, double slow_ns, double fast_ns, double minimum) {
  // With 900 ns slow and 250 ns fast the ratio is 3.6, which passes a minimum of 3 and prints
  // "ok".
  const double ratio = slow_ns / fast_ns;
  const bool ok = ratio >= minimum;
  std::printf("%-52s %10.1f ns / %8.1f ns = %6.2fx  (need >= %.0fx)  %s\n", what, slow_ns, fast_ns, ratio, minimum,
              ok ? "ok" : "FAIL");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The program exits with 2 if any argument is left that the benchmark library did not take.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;

  // The comparison is fair only if both sides write the same text.
  const std::string our_text = ours(record());
  // The comparison runs before any timing, so two texts that differ end the run with 1 and no
  // measurements.
  if (our_text != nlohmann_record(record()).dump()) {
    std::fprintf(stderr, "the two writers disagree:\n%s\n%s\n", our_text.c_str(),
                 nlohmann_record(record()).dump().c_str());
    return 1;
  }
  std::printf("monitoring record JSON: %zu bytes, identical from both writers\n", our_text.size());

  vlz::bench::FastestReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  // Each time is read back from the reporter by the benchmark's registered name after the run has
  // finished.
  const double ours_ns = reporter.ns("BM_OurWriter");
  const double dump_ns = reporter.ns("BM_NlohmannDump");
  const double build_dump_ns = reporter.ns("BM_NlohmannBuildAndDump");
  const double parse_ns = reporter.ns("BM_ParseMonitoring");
  std::printf("\n");
  bool ok = check_ratio("nlohmann dump (built outside the loop) / our writer", dump_ns, ours_ns, 3);
  // The build+dump ratio is printed for information only and plays no part in the exit status.
  std::printf("%-52s %10.1f ns / %8.1f ns = %6.2fx\n", "nlohmann build+dump / our writer", build_dump_ns, ours_ns,
              build_dump_ns / ours_ns);
  // check_ratio stands left of "&& ok", so it runs and prints even when the first check has
  // already failed.
  ok = check_ratio("our JSON writer / parse_monitoring", ours_ns, parse_ns, 10) && ok;
  return ok ? 0 : 1;
}
