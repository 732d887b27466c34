/*
 * Runs one parsed window command against the shared application state and reports the result
 * through the done callback. A visitor built from Overloaded lambdas picks the branch for the
 * command's variant alternative. The three read commands turn state data into JSON text and call
 * done at once. set_interface hands done to the state's switch request, which calls it later.
 * open_external checks the URL first, then hands it to the injected opener.
 */
#include "desktop/ipc_commands.hpp"

#include "log/log.hpp"
#include "net/interface_record.hpp"
#include "wire/state_json.hpp"

namespace vlz::desktop {
namespace {

constexpr std::string_view kTarget = "vl_zaderivezu";
constexpr std::string_view kNull = "null";
// Who asks, for the rate limits of the lines of a switch that the window's page asks for.
constexpr std::string_view kWindowSender = "window";

// Merges the lambdas into one callable, so std::visit finds one operator() overload per variant
// alternative.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

void run_ipc_command(const IpcCommand& command, const IpcServices& services, IpcDone done) {
  state::AppState& state = *services.state;
  std::visit(Overloaded{
                 [&](const GetState&) {
                   VLZ_DEBUG(kTarget, "IPC: get_state");
                   done(wire::snapshot_text(state.take_snapshot()));
                 },
                 [&](const GetDevices&) {
                   const auto devices = state.list_devices();
                   VLZ_DEBUG(kTarget, "IPC: get_devices", {"count", devices.size()});
                   done(wire::device_list_text(devices));
                 },
                 [&](const ListInterfaces&) {
                   const auto interfaces = state.list_interfaces();
                   VLZ_DEBUG(kTarget, "IPC: list_interfaces", {"count", interfaces.size()});
                   std::string text;
                   net::interface_list_json(text, interfaces);
                   done(std::move(text));
                 },
                 // The page may call it as often as it likes: its line is held to a rate, and the
                 // switch is merged with the others under way.
                 [&](const SetInterface& call) {
                   VLZ_INFO_PER_SOURCE(kWindowSender, kTarget, "IPC: set_interface", {"interface", call.iface_name});
                   // done is moved into the switch's completion callback, so this branch must not
                   // use it afterwards. A failed switch forwards its error to the page, and a
                   // success replies with JSON null.
                   state.request_switch(call.iface_name, std::string(kWindowSender),
                                        [done = std::move(done)](const Result<void>& switched) mutable {
                                          if (!switched) return done(fail(switched.error()));
                                          done(std::string(kNull));
                                        });
                 },
                 [&](const OpenExternal& call) {
                   // A refused URL never reaches the log or the opener; the page gets the refusal
                   // text as its error.
                   if (!is_openable_url(call.url)) return done(fail(refused_url_text(call.url)));
                   VLZ_INFO(kTarget, "IPC: open_external", {"url", call.url});
                   if (auto opened = services.open_url(call.url); !opened) return done(fail(opened.error()));
                   done(std::string(kNull));
                 },
             },
             command);
}

}  // namespace vlz::desktop
