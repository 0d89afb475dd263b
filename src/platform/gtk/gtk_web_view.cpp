// Web view port on WebKitGTK 4.1: one view per window, the window.ipc shim plus init script, script evaluation.
#include "platform/gtk/gtk_web_view.h"

#include <string_view>
#include <utility>

#include "diagnostics/debug_log.h"
#include "platform/gtk/app_page_behaviour.h"
#include "platform/gtk/ipc_shim.h"
#include "platform/page_navigation.h"

namespace qirano::gtk {

Result<std::unique_ptr<GtkShellWebView>> GtkShellWebView::create(GtkShellWindow& window, WebViewSettings settings,
                                                                 GtkShellWebView* related) {
  using R = Result<std::unique_ptr<GtkShellWebView>>;
  if (gtk_bin_get_child(GTK_BIN(window.gtk_window())) != nullptr) return R::failure("the window already hosts a view");

  auto secret = make_ipc_secret();
  if (!secret) return R::failure(secret.error());
  std::unique_ptr<GtkShellWebView> self(new GtkShellWebView(std::move(secret).value(), std::move(settings.on_ipc)));
  // A content manager of its own per view: the secret and the message handler are never shared.
  self->content_manager_.reset(webkit_user_content_manager_new());
  const std::string handler_name(IPC_HANDLER_NAME);
  const std::string signal_name = "script-message-received::" + handler_name;
  g_signal_connect(self->content_manager_.get(), signal_name.c_str(), G_CALLBACK(&GtkShellWebView::on_script_message),
                   self.get());
  if (!webkit_user_content_manager_register_script_message_handler(self->content_manager_.get(),
                                                                   handler_name.c_str())) {
    return R::failure("cannot register the script message handler");
  }
  // Documents of the start URL's origin only: the engine's allow-list, and the script's own check of its origin.
  const std::string source = "if (" + origin_script_condition(settings.url) + ") {\n" + ipc_shim_script(self->secret_) +
                             settings.init_script + "\n}\n";
  const std::string pattern = origin_script_pattern(settings.url);
  const gchar* const allow_list[] = {pattern.c_str(), nullptr};
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(self->content_manager_.get(), script);
  webkit_user_script_unref(script);

  GObjectPtr<WebKitSettings> web_settings(webkit_settings_new());
  webkit_settings_set_enable_developer_extras(web_settings.get(), settings.developer_tools ? TRUE : FALSE);
  webkit_settings_set_media_playback_requires_user_gesture(web_settings.get(), FALSE);
  GObjectPtr<WebKitWebsitePolicies> policies(
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
  // A related view shares the other view's web process; its content manager, and so its secret, stay its own.
  auto* widget = static_cast<GtkWidget*>(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "user-content-manager", self->content_manager_.get(), "settings", web_settings.get(),
      "website-policies", policies.get(), "related-view", related ? related->view_.get() : nullptr, nullptr));
  if (!widget) return R::failure("cannot create the web view");
  self->view_ = adopt_sunk(WEBKIT_WEB_VIEW(widget));
  behave_as_app_page(self->view_.get());
  self->on_process_ended_ = std::move(settings.on_process_ended);
  self->process_views_ = related ? related->process_views_ : std::make_shared<SharedProcessViews>();
  self->process_place_ = self->process_views_->join();
  g_signal_connect(widget, "web-process-terminated", G_CALLBACK(&GtkShellWebView::on_web_process_terminated),
                   self.get());

  const Rgba8 colour = settings.background;
  const GdkRGBA background{colour.r / 255.0, colour.g / 255.0, colour.b / 255.0,
                           settings.transparent ? colour.a / 255.0 : 1.0};
  webkit_web_view_set_background_color(self->view_.get(), &background);
  // Until the engine has drawn its first frame, the window itself shows that colour (black, not the theme's grey).
  window.set_background(background);
  gtk_container_add(GTK_CONTAINER(window.gtk_window()), widget);
  gtk_widget_show(widget);
  // Connected before the first load starts, and before the start-page retry, which may claim a failure.
  self->start_page_reload_ = std::make_unique<StartPageReload>(self->view_.get(), settings.url);
  self->start_page_reloader_ = std::make_unique<StartPageReloader>(
      self->view_.get(), settings.url, std::move(settings.retry_start_page), std::move(settings.may_retry_start_page));
  self->origin_guard_ = std::make_unique<OriginGuard>(self->view_.get(), settings.url, settings.on_new_window);
  self->new_window_forwarder_ =
      std::make_unique<NewWindowForwarder>(self->view_.get(), std::move(settings.on_new_window));
  self->hung_page_watch_ = std::make_unique<HungPageWatch>(
      self->view_.get(), [views = self->process_views_] { views->ending_unanswered(); });
  webkit_web_view_load_uri(self->view_.get(), settings.url.c_str());
  return R::success(std::move(self));
}

GtkShellWebView::GtkShellWebView(std::string secret, IpcCallback on_ipc)
    : secret_(std::move(secret)), on_ipc_(std::move(on_ipc)) {}

GtkShellWebView::~GtkShellWebView() {
  alive_.reset();
  if (process_views_) process_views_->leave(process_place_);
  if (view_) g_signal_handlers_disconnect_by_data(view_.get(), this);
  if (content_manager_) {
    g_signal_handlers_disconnect_by_data(content_manager_.get(), this);
    webkit_user_content_manager_unregister_script_message_handler(content_manager_.get(),
                                                                  std::string(IPC_HANDLER_NAME).c_str());
  }
}

void GtkShellWebView::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
  auto* view = static_cast<GtkShellWebView*>(self);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!value || !jsc_value_is_string(value)) return;
  // Bytes, not a C string: a text with a NUL inside must arrive whole so that it is rejected, not shortened.
  GBytesPtr bytes(jsc_value_to_string_as_bytes(value));
  if (!bytes) return;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  auto message = open_ipc_envelope(std::string_view(data ? data : "", data ? size : 0), view->secret_);
  // Nothing of such a message is shown: only the shell's own channel strips the secret from what it sends.
  if (!message) debug_log("page message dropped: not sent through this view's window.ipc");
  if (!message || !view->on_ipc_) return;
  view->on_ipc_(std::move(message->text), std::move(message->page_url));
}

void GtkShellWebView::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                                gpointer self) {
  auto* view = static_cast<GtkShellWebView*>(self);
  // A reload still under way went with the process; this end is decided afresh.
  if (view->start_page_reload_) view->start_page_reload_->cancel();
  if (!view->on_process_ended_) return;
  PageProcessEnd end = PageProcessEnd::Crashed;
  if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT) end = PageProcessEnd::OutOfMemory;
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
    end = view->process_views_->ends_unanswered() ? PageProcessEnd::Unresponsive : PageProcessEnd::Requested;
  }
  // Not from inside the engine's call: the other views of the process are told in the same call, and this one
  // must not load again before they all have been (see SharedProcessViews).
  view->process_views_->ended(view->process_place_, [view, end] { view->on_process_ended_(*view, end); });
}

void GtkShellWebView::load_start_url() { start_page_reload_->load(); }

void GtkShellWebView::evaluate_script(const std::string& script) {
  if (!origin_guard_->may_run_shell_scripts()) {
    debug_log("page script dropped: the view's document is not of its start URL's origin");
    return;
  }
  webkit_web_view_evaluate_javascript(view_.get(), script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

}  // namespace qirano::gtk
