#include "desktop/ipc_bridge.hpp"

#include <memory>
#include <string>

#include "desktop/gobject_ptr.hpp"
#include "desktop/ipc_bridge_js.hpp"
#include "desktop/ipc_call.hpp"

namespace vlz::desktop {
namespace {

constexpr const char* kHandlerName = "vlzIpc";

// One call on its way back: the reply to give and the context to make the reply's value in.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  GObjectPtr<JSCContext> context;
  std::string json;

  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
  ~PendingReply() { webkit_script_message_reply_unref(reply); }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void send() {
    GObjectPtr<JSCValue> value(jsc_value_new_string(context.get(), json.c_str()));
    webkit_script_message_reply_return_value(reply, value.get());
  }
};

using SharedReply = std::shared_ptr<PendingReply>;

// Called from a worker thread with the last reference: the answer is given, and the reply released,
// on the main thread, which owns the reply. Every copy of the reference is moved on, never copied,
// so the one handed here is the last.
void send_on_main_thread(SharedReply pending) {
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<SharedReply*>(p))->send();
        return G_SOURCE_REMOVE;
      },
      new SharedReply(std::move(pending)), [](gpointer p) { delete static_cast<SharedReply*>(p); });
}

}  // namespace

void IpcBridge::attach(WebKitUserContentManager* manager) {
  const auto source = ipc_bridge_js();
  const std::string script(reinterpret_cast<const char*>(source.data()), source.size());
  WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, user_script);
  webkit_user_script_unref(user_script);

  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName, nullptr);
  g_signal_connect(manager, (std::string("script-message-with-reply-received::") + kHandlerName).c_str(),
                   G_CALLBACK(&IpcBridge::on_message), this);
}

gboolean IpcBridge::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                               gpointer self) {
  auto& bridge = *static_cast<IpcBridge*>(self);
  auto waiting = std::make_unique<PendingReply>(reply, jsc_value_get_context(message));

  Result<IpcCommand> command = fail("invalid IPC message: not a string");
  if (jsc_value_is_string(message)) {
    char* text = jsc_value_to_string(message);
    command = parse_ipc_message(text);
    g_free(text);
  }
  if (!command) {
    // The bridge's own refusals never reach the commands and are not logged.
    waiting->json = ipc_reply_json(fail(command.error()));
    waiting->send();
    return TRUE;
  }

  auto job = [services = bridge.services_.ipc, call = std::move(command).value(),
              pending = SharedReply(std::move(waiting))]() mutable {
    run_ipc_command(call, services, [pending = std::move(pending)](Result<std::string> answer) mutable {
      pending->json = ipc_reply_json(answer);
      send_on_main_thread(std::move(pending));
    });
  };
  bridge.services_.run_task(std::move(job));
  return TRUE;
}

}  // namespace vlz::desktop
