#pragma once
// The window page's command bridge: injects window.__VLZ_IPC__ at document start, receives each
// call through a script message handler with reply, refuses every name but the five commands at
// once, runs the five on the asynchronous runtime and hands each answer back to its own call on the
// main thread. Main thread only, apart from the commands it starts.
#include <webkit2/webkit2.h>

#include <functional>

#include "desktop/ipc_commands.hpp"

namespace vlz::desktop {

// Runs a job on the asynchronous runtime, detached. Called on the main thread.
using TaskRunner = std::function<void(std::function<void()> job)>;

struct WindowServices {
  IpcServices ipc;
  TaskRunner run_task;
};

class IpcBridge {
 public:
  explicit IpcBridge(WindowServices services) : services_(std::move(services)) {}
  IpcBridge(const IpcBridge&) = delete;
  IpcBridge& operator=(const IpcBridge&) = delete;

  // Installs the bridge script and its message handler; the bridge must outlive `manager`.
  void attach(WebKitUserContentManager* manager);

 private:
  static gboolean on_message(WebKitUserContentManager* manager, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer self);

  WindowServices services_;
};

}  // namespace vlz::desktop
