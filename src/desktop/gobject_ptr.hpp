#pragma once
// Owning pointers for GLib objects and errors, so every early return drops its references.
// Plain values; the objects' own threading rules apply.
#include <glib-object.h>

#include <memory>
#include <string>

namespace vlz::desktop {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

// The message of a GError that a GLib call may have set, or `fallback` when it set none.
inline std::string error_text(const GError* error, const char* fallback) {
  return error != nullptr && error->message != nullptr ? std::string(error->message) : std::string(fallback);
}

}  // namespace vlz::desktop
