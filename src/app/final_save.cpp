/*
 * Calls finish_saves once and logs an ERROR naming the config path only when the final write
 * reports Failed; every other outcome stays silent.
 */
#include "app/final_save.hpp"

#include "config/config_file.hpp"
#include "log/log.hpp"

namespace vlz::app {

void write_unsaved_settings(state::AppState& state) {
  if (state.finish_saves() == state::CoalescedSaves::Final::Failed) {
    VLZ_ERROR("vl_zaderivezu::config",
              "Config could not be written at exit \u2014 the changes since its last save are lost",
              {"path", log::debug(config::config_path())});
  }
}

}  // namespace vlz::app
