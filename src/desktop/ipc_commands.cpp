#include "desktop/ipc_commands.hpp"

#include "log/log.hpp"
#include "net/interface_record.hpp"
#include "state/state_json.hpp"

namespace vlz::desktop {
namespace {

constexpr std::string_view kTarget = "vl_zaderivezu";
constexpr std::string_view kNull = "null";

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

Result<std::string> run_ipc_command(const IpcCommand& command, const IpcServices& services) {
  state::AppState& state = *services.state;
  return std::visit(Overloaded{
                        [&](const GetState&) -> Result<std::string> {
                          VLZ_DEBUG(kTarget, "IPC: get_state");
                          return state::snapshot_text(state.take_snapshot());
                        },
                        [&](const GetDevices&) -> Result<std::string> {
                          const auto devices = state.list_devices();
                          VLZ_DEBUG(kTarget, "IPC: get_devices", {"count", devices.size()});
                          return state::device_list_text(devices);
                        },
                        [&](const ListInterfaces&) -> Result<std::string> {
                          const auto interfaces = state.list_interfaces();
                          VLZ_DEBUG(kTarget, "IPC: list_interfaces", {"count", interfaces.size()});
                          std::string text;
                          net::interface_list_json(text, interfaces);
                          return text;
                        },
                        [&](const SetInterface& call) -> Result<std::string> {
                          VLZ_INFO(kTarget, "IPC: set_interface", {"interface", call.iface_name});
                          if (auto switched = state.switch_interface(call.iface_name); !switched)
                            return fail(switched.error());
                          return std::string(kNull);
                        },
                        [&](const OpenExternal& call) -> Result<std::string> {
                          if (!is_openable_url(call.url)) return fail(refused_url_text(call.url));
                          VLZ_INFO(kTarget, "IPC: open_external", {"url", call.url});
                          if (auto opened = services.open_url(call.url); !opened) return fail(opened.error());
                          return std::string(kNull);
                        },
                    },
                    command);
}

}  // namespace vlz::desktop
