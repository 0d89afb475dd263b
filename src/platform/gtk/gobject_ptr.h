// Owners for the GLib/GObject handles used by the GTK port, all on the one handle template.
#pragma once

#include <glib-object.h>

#include "types/handle.h"

namespace qirano::gtk {

inline void unref_object(gpointer object) { g_object_unref(object); }
// Owns one reference of a GObject.
template <class T>
using GObjectPtr = Handle<T*, &unref_object>;

// Takes ownership of a floating or full reference (sinks a floating one).
template <class T>
GObjectPtr<T> adopt_sunk(T* object) {
  if (object) g_object_ref_sink(object);
  return GObjectPtr<T>(object);
}

inline void free_error(GError* error) { g_error_free(error); }
using GErrorPtr = Handle<GError*, &free_error>;

inline void free_memory(gchar* memory) { g_free(memory); }
using GCharPtr = Handle<gchar*, &free_memory>;

inline void unref_bytes(GBytes* bytes) { g_bytes_unref(bytes); }
using GBytesPtr = Handle<GBytes*, &unref_bytes>;

}  // namespace qirano::gtk
