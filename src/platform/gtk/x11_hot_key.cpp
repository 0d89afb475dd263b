// Hot-key port on X11: a passive grab of Alt+Shift+M on the root window, read through a GDK event filter.
#include "platform/gtk/x11_hot_key.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

namespace qirano::gtk {

namespace {

constexpr std::uint32_t HOT_KEY_ID = 1;
constexpr unsigned HOT_KEY_MODIFIERS = Mod1Mask | ShiftMask;
// NumLock (Mod2) and CapsLock change the modifier state, so each combination needs a grab of its own.
constexpr unsigned LOCK_VARIANTS[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
// Modifiers that decide whether a press is our combination; lock keys are left out.
constexpr unsigned RELEVANT_MODIFIERS = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

}  // namespace

X11HotKeyKit::~X11HotKeyKit() { release_grabs(); }

bool X11HotKeyKit::register_alt_shift_m() {
  if (root_) return true;
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  GdkWindow* root = gdk_get_default_root_window();
  const KeyCode keycode = XKeysymToKeycode(xdisplay, XK_m);
  if (!root || keycode == 0) return false;
  root_ = root;
  keycode_ = keycode;
  for (unsigned variant : LOCK_VARIANTS) {
    gdk_x11_display_error_trap_push(display);
    XGrabKey(xdisplay, keycode, HOT_KEY_MODIFIERS | variant, GDK_WINDOW_XID(root), False, GrabModeAsync, GrabModeAsync);
    // BadAccess here means another client holds the keys: then there is no hot key at all.
    if (gdk_x11_display_error_trap_pop(display) != 0) {
      release_grabs();
      return false;
    }
    grabbed_modifiers_.push_back(HOT_KEY_MODIFIERS | variant);
  }
  gdk_window_add_filter(root_, &X11HotKeyKit::filter, this);
  return true;
}

void X11HotKeyKit::release_grabs() {
  if (!root_) return;
  gdk_window_remove_filter(root_, &X11HotKeyKit::filter, this);
  GdkDisplay* display = gdk_window_get_display(root_);
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  gdk_x11_display_error_trap_push(display);
  for (unsigned modifiers : grabbed_modifiers_) XUngrabKey(xdisplay, keycode_, modifiers, GDK_WINDOW_XID(root_));
  // A round trip sends the ungrabs now, so the keys are free for other clients at once.
  XSync(xdisplay, False);
  gdk_x11_display_error_trap_pop_ignored(display);
  grabbed_modifiers_.clear();
  root_ = nullptr;
}

GdkFilterReturn X11HotKeyKit::filter(GdkXEvent* gdk_xevent, GdkEvent*, gpointer self) {
  auto* kit = static_cast<X11HotKeyKit*>(self);
  const auto* xevent = static_cast<const XEvent*>(gdk_xevent);
  if (xevent->type != KeyPress && xevent->type != KeyRelease) return GDK_FILTER_CONTINUE;
  const XKeyEvent& key = xevent->xkey;
  if (static_cast<int>(key.keycode) != kit->keycode_) return GDK_FILTER_CONTINUE;
  if (xevent->type == KeyPress) {
    if ((key.state & RELEVANT_MODIFIERS) != HOT_KEY_MODIFIERS) return GDK_FILTER_CONTINUE;
    // GDK turns on detectable auto-repeat, so a held key repeats presses only; report the first.
    if (!kit->held_) kit->notices_->push(HotKeyNotice{HOT_KEY_ID, true});
    kit->held_ = true;
    return GDK_FILTER_REMOVE;
  }
  if (!kit->held_) return GDK_FILTER_CONTINUE;
  kit->held_ = false;
  kit->notices_->push(HotKeyNotice{HOT_KEY_ID, false});
  return GDK_FILTER_REMOVE;
}

}  // namespace qirano::gtk
