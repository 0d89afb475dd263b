// Loads a view's start page again and sees that load through: one that hangs is issued once more.
#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <string>

namespace qirano::gtk {

// How long a load of the start page may go without being committed or failing before it is issued again.
inline constexpr std::chrono::milliseconds START_PAGE_RELOAD_PATIENCE{5000};

// A process that goes away while a view loads can take the view's load with it: that load then neither commits
// nor fails. A load that has not started within the patience, or that started and has not committed or failed
// within the patience after that, is issued once more: at most once before it starts and once after, all as
// part of the same reload (nothing of the caller's reload budget is spent on it); after that the engine's own
// outcome stands. Destroying this object removes its signal handlers and any pending timer.
class StartPageReload {
 public:
  // `view` must outlive this object.
  StartPageReload(WebKitWebView* view, std::string url,
                  std::chrono::milliseconds patience = START_PAGE_RELOAD_PATIENCE);
  ~StartPageReload();
  StartPageReload(const StartPageReload&) = delete;
  StartPageReload& operator=(const StartPageReload&) = delete;

  // Loads the start URL and watches that load.
  void load();
  // Stops watching: the page's process ended again, and that end is decided afresh.
  void cancel();

 private:
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
  static gboolean on_timer(gpointer self);
  void watch();
  void stop_timer();

  WebKitWebView* view_;
  std::string url_;
  std::chrono::milliseconds patience_;
  guint timer_ = 0;
  bool watching_ = false;  // from load() until the load's outcome, or until the last try is issued
  bool started_ = false;
  bool reissued_unstarted_ = false;
  bool reissued_started_ = false;
};

}  // namespace qirano::gtk
