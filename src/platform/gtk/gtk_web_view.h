// Web view port on WebKitGTK 4.1: one view per window, the window.ipc shim plus init script, script evaluation.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/hung_page_watch.h"
#include "platform/gtk/new_window_forwarder.h"
#include "platform/gtk/origin_guard.h"
#include "platform/gtk/shared_process_views.h"
#include "platform/gtk/start_page_reload.h"
#include "platform/gtk/start_page_reloader.h"
#include "platform/web_view.h"
#include "types/result.h"

namespace qirano::gtk {

class GtkShellWebView final : public WebView {
 public:
  // `related`: the view of settings.share_process_with, as the platform that made it knows it; null for none.
  static Result<std::unique_ptr<GtkShellWebView>> create(GtkShellWindow& window, WebViewSettings settings,
                                                         GtkShellWebView* related);
  ~GtkShellWebView() override;
  GtkShellWebView(const GtkShellWebView&) = delete;
  GtkShellWebView& operator=(const GtkShellWebView&) = delete;

  void evaluate_script(const std::string& script) override;
  void load_start_url() override;

  // The secret this view's shim sends (the port tests forge messages with it).
  const std::string& ipc_secret() const { return secret_; }
  // The port's own handle on this view, for the platform that made it; expires with the view.
  std::weak_ptr<GtkShellWebView> typed_handle() const { return alive_; }

 private:
  GtkShellWebView(std::string secret, IpcCallback on_ipc);
  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);

  std::string secret_;
  IpcCallback on_ipc_;
  ProcessEndCallback on_process_ended_;
  // The views of this one's web process (its own, or the related view's), and its place among them.
  std::shared_ptr<SharedProcessViews> process_views_;
  std::size_t process_place_ = 0;
  GObjectPtr<WebKitUserContentManager> content_manager_;
  GObjectPtr<WebKitWebView> view_;
  std::shared_ptr<GtkShellWebView> alive_{this, [](GtkShellWebView*) {}};  // owns nothing; marks this as alive
  // Declared after the view: they let go of its signals before it goes.
  std::unique_ptr<StartPageReload> start_page_reload_;
  std::unique_ptr<StartPageReloader> start_page_reloader_;
  std::unique_ptr<NewWindowForwarder> new_window_forwarder_;
  std::unique_ptr<OriginGuard> origin_guard_;
  std::unique_ptr<HungPageWatch> hung_page_watch_;
};

}  // namespace qirano::gtk
