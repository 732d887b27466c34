// A GTK module that lets the desktop checks look inside the program's window without a hook in
// the program: loaded through GTK_MODULES, it finds the window's web view when the view is first
// mapped, adds the recorder script (VLZ_PROBE_RECORDER) to its page at document start, and then
// runs the checks' requests in the page. Requests and answers are files in VLZ_PROBE_DIR:
// req-<n>.js holds the body of an async function; the answer appears as res-<n>.json, either
// {"ok": <the value as JSON>} or {"error": "<message>"}. It also writes the view's
// hardware-acceleration policy, as the program set it, to hardware-acceleration-policy in
// VLZ_PROBE_DIR. Without VLZ_PROBE_DIR it does nothing.
// Main thread only.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Probe {
  fs::path dir;
  std::string recorder;
  WebKitWebView* view = nullptr;
  unsigned next = 0;
  bool busy = false;
};

Probe* probe = nullptr;

std::optional<std::string> read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (const unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      g_snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Written under a temporary name first, so the checks never read half an answer.
void answer(const std::string& json) {
  const fs::path final_path = probe->dir / ("res-" + std::to_string(probe->next) + ".json");
  const fs::path temporary = final_path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << json;
  }
  fs::rename(temporary, final_path);
  ++probe->next;
  probe->busy = false;
}

void on_result(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value == nullptr) {
    answer("{\"error\":" + json_string(error != nullptr ? error->message : "no value") + "}");
    if (error != nullptr) g_error_free(error);
    return;
  }
  char* json = jsc_value_to_json(value, 0);
  answer("{\"ok\":" + std::string(json != nullptr ? json : "null") + "}");
  g_free(json);
  g_object_unref(value);
}

gboolean poll_requests(gpointer) {
  if (probe->busy) return G_SOURCE_CONTINUE;
  const fs::path request = probe->dir / ("req-" + std::to_string(probe->next) + ".js");
  const auto body = read_text(request);
  if (!body) return G_SOURCE_CONTINUE;
  probe->busy = true;
  webkit_web_view_call_async_javascript_function(probe->view, body->c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                 &on_result, nullptr);
  return G_SOURCE_CONTINUE;
}

const char* policy_name(WebKitHardwareAccelerationPolicy policy) {
  switch (policy) {
    case WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND:
      return "on-demand";
    case WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS:
      return "always";
    case WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER:
      return "never";
  }
  return "unknown";
}

// The view is mapped while the first page is only being requested: the recorder added now runs at
// the start of that page already, and the program has finished setting the view up.
gboolean on_map(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
  GObject* widget = static_cast<GObject*>(g_value_get_object(&params[0]));
  if (probe->view != nullptr || !WEBKIT_IS_WEB_VIEW(widget)) return TRUE;
  probe->view = WEBKIT_WEB_VIEW(widget);
  std::ofstream(probe->dir / "hardware-acceleration-policy")
      << policy_name(webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(probe->view)));
  WebKitUserScript* script = webkit_user_script_new(probe->recorder.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(probe->view), script);
  webkit_user_script_unref(script);
  g_timeout_add(50, &poll_requests, nullptr);
  return FALSE;  // found: the hook is removed
}

}  // namespace

extern "C" G_MODULE_EXPORT void gtk_module_init(gint*, gchar***) {
  // WebKit's helper processes start GTK too: they must not load the probe.
  g_unsetenv("GTK_MODULES");
  const char* dir = g_getenv("VLZ_PROBE_DIR");
  const char* recorder = g_getenv("VLZ_PROBE_RECORDER");
  if (dir == nullptr || recorder == nullptr) return;
  auto script = read_text(recorder);
  if (!script) return;
  probe = new Probe{dir, std::move(*script)};
  // Signals exist once their class does.
  g_type_class_unref(g_type_class_ref(GTK_TYPE_WIDGET));
  g_type_class_unref(g_type_class_ref(WEBKIT_TYPE_WEB_VIEW));
  g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, &on_map, nullptr, nullptr);
}
