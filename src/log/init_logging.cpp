/*
 * Starts process logging: it makes the log directory, opens the rolling file and starts the writer
 * on a shared line channel. It then installs a dispatcher whose filter comes from
 * VL_ZADERIVEZU_LOG and whose sink feeds the console and the channel, and hands back the directory
 * and the writer's guard.
 */
#include <filesystem>
#include <memory>
#include <system_error>

#include "log/dispatch.hpp"
#include "log/filter.hpp"
#include "log/line_channel.hpp"
#include "log/log.hpp"
#include "log/log_writer.hpp"
#include "log/outputs.hpp"
#include "log/rolling_file.hpp"
#include "log/thread_number.hpp"
#include "util/data_dir.hpp"

namespace vlz::log {

Result<LoggingStarted> init_logging() {
  current_thread_number();  // the calling (main) thread draws the first thread number

  auto log_dir = util::data_dir() / "vl-zaderivezu" / "logs";
  std::error_code ignored;  // a directory that cannot be made shows when the file is opened
  std::filesystem::create_directories(log_dir, ignored);

  auto file = RollingFile::open(log_dir);
  if (!file) return fail("failed to initialise log file appender: " + file.error());

  const auto no_color = util::process_env("NO_COLOR");
  // Only a set, non-empty NO_COLOR turns colours off, and the writer and the console sink get the
  // same setting.
  const auto colours = no_color && !no_color->empty() ? Colours::Off : Colours::On;
  auto channel = std::make_shared<LineChannel>();
  auto guard = start_log_writer(channel, std::move(file).value(), colours);
  if (!guard) return fail(guard.error());

  auto dispatcher = std::make_shared<const Dispatcher>(
      Dispatcher{.filter = Filter::from_variable(util::process_env("VL_ZADERIVEZU_LOG")),
                 .sink = std::make_shared<ConsoleAndFileSink>(colours, std::move(channel))});
  if (auto installed = install_dispatcher(std::move(dispatcher)); !installed) {
    return fail("failed to set global default subscriber: " + installed.error());
  }
  return LoggingStarted{.log_dir = std::move(log_dir), .guard = std::move(guard).value()};
}

}  // namespace vlz::log
