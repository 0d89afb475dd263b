// Web view port on WebView2: one environment per process, a controller per window, the window.ipc forwarder.
#include "platform/win32/webview2_web_view.h"

#include <WebView2.h>
#include <commctrl.h>
#include <objbase.h>
#include <wrl/client.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string_view>
#include <utility>

#include "diagnostics/debug_log.h"
#include "platform/page_navigation.h"
#include "platform/unresponsive_page.h"
#include "platform/win32/webview2_app_page.h"
#include "platform/win32/webview2_loader.h"
#include "platform/win32/win32_host_paths.h"
#include "platform/win32/win32_resize_band.h"
#include "platform/win32/win32_text.h"
#include "types/page_address.h"

namespace qirano::win32 {

namespace {

using Microsoft::WRL::ComPtr;
using Clock = std::chrono::steady_clock;

// The version of the runtime this SDK was made for: the loader takes it as the oldest one the views can use.
constexpr wchar_t TARGET_BROWSER_VERSION[] = L"138.0.3351.48";

constexpr UINT_PTR SUBCLASS_ID = 0x51575632;             // the view's hook on its window's messages
constexpr UINT_PTR RETRY_TIMER_ID = 0x51575633;          // the next try of the start page
constexpr UINT_PTR BROWSER_ENDED_TIMER_ID = 0x51575634;  // the browser's end, handled outside its event
constexpr UINT_PTR UNRESPONSIVE_TIMER_ID = 0x51575635;   // a page that stopped answering, ended outside the event

// COM objects end in their own Release, never through a delete of an interface pointer: the interfaces have no
// virtual destructor, by design.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

// IUnknown for an object of one interface, which ends itself in its last Release.
template <class Interface, const IID& InterfaceId>
class ComObject : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, InterfaceId)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  ComObject() = default;
  virtual ~ComObject() = default;

 private:
  std::atomic<ULONG> references_{1};
};

// A COM object around a callable: the completion handlers and event handlers the runtime takes.
template <class Interface, const IID& InterfaceId, class... Args>
class Handler final : public ComObject<Interface, InterfaceId> {
 public:
  explicit Handler(std::function<HRESULT(Args...)> body) : body_(std::move(body)) {}
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return body_(args...); }

 private:
  std::function<HRESULT(Args...)> body_;
};

// Takes over the one reference a new object starts with. (MinGW-w64's ComPtr::Attach adds a reference of its own,
// unlike the Windows SDK's, so it is not used.)
template <class Interface>
ComPtr<Interface> adopt(Interface* made) {
  ComPtr<Interface> owner;
  *owner.GetAddressOf() = made;
  return owner;
}

template <class Interface, const IID& InterfaceId, class... Args>
ComPtr<Interface> make_handler(std::function<HRESULT(Args...)> body) {
  return adopt<Interface>(new Handler<Interface, InterfaceId, Args...>(std::move(body)));
}

using EnvironmentDone = ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;
using ControllerDone = ICoreWebView2CreateCoreWebView2ControllerCompletedHandler;
using ScriptAdded = ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler;
using ScriptRun = ICoreWebView2ExecuteScriptCompletedHandler;

// A string the runtime allocated, freed with CoTaskMemFree.
class CoString {
 public:
  CoString() = default;
  ~CoString() { CoTaskMemFree(text_); }
  CoString(const CoString&) = delete;
  CoString& operator=(const CoString&) = delete;
  LPWSTR* out() { return &text_; }
  std::wstring_view view() const { return text_ ? std::wstring_view(text_) : std::wstring_view(); }
  std::string utf8() const { return to_utf8(view()); }

 private:
  LPWSTR text_ = nullptr;
};

HRESULT copy_out(const std::wstring& text, LPWSTR* out) {
  if (!out) return E_POINTER;
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (!*out) return E_OUTOFMEMORY;
  std::copy(text.c_str(), text.c_str() + text.size() + 1, *out);
  return S_OK;
}

// The environment's options: the browser arguments and the runtime version this build was made for.
class EnvironmentOptions final
    : public ComObject<ICoreWebView2EnvironmentOptions, IID_ICoreWebView2EnvironmentOptions> {
 public:
  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return copy_out(WEBVIEW2_BROWSER_ARGUMENTS, value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return copy_out(L"", value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return copy_out(TARGET_BROWSER_VERSION, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (!allow) return E_POINTER;
    *allow = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return E_NOTIMPL; }
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// Runs the thread's messages until `done` or the deadline; false at the deadline. A WM_QUIT is not obeyed: only
// the shell's own loop handler ends the shell.
template <class Done>
bool run_messages_until(Done done, Clock::time_point deadline) {
  for (;;) {
    MSG message{};
    while (!done() && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (done()) return true;
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return false;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(left), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
}

Error failure(HRESULT result, const std::string& step) {
  const std::string words = hresult_message(result);
  return Error::native(ErrorCategory::Hresult, static_cast<std::int64_t>(static_cast<std::uint32_t>(result)),
                       words.empty() ? step : step + ": " + words);
}

Error time_out(const std::string& step, std::chrono::milliseconds bound) {
  return failure(HRESULT_FROM_WIN32(ERROR_TIMEOUT),
                 step + " did not finish within " + std::to_string(bound.count()) + " ms");
}

// The text of a JSON string literal as the runtime writes a posted string, NULs and all; nothing when it is not
// one.
std::optional<std::wstring> json_string_text(std::wstring_view json) {
  if (json.size() < 2 || json.front() != L'"' || json.back() != L'"') return std::nullopt;
  json = json.substr(1, json.size() - 2);
  std::wstring text;
  text.reserve(json.size());
  for (std::size_t i = 0; i < json.size(); ++i) {
    const wchar_t unit = json[i];
    if (unit == L'"') return std::nullopt;
    if (unit != L'\\') {
      text += unit;
      continue;
    }
    if (++i == json.size()) return std::nullopt;
    switch (json[i]) {
      case L'"': text += L'"'; break;
      case L'\\': text += L'\\'; break;
      case L'/': text += L'/'; break;
      case L'b': text += L'\b'; break;
      case L'f': text += L'\f'; break;
      case L'n': text += L'\n'; break;
      case L'r': text += L'\r'; break;
      case L't': text += L'\t'; break;
      case L'u': {
        if (json.size() - i < 5) return std::nullopt;
        unsigned code = 0;
        for (std::size_t digit = 1; digit <= 4; ++digit) {
          const wchar_t hex = json[i + digit];
          code <<= 4;
          if (hex >= L'0' && hex <= L'9') {
            code |= static_cast<unsigned>(hex - L'0');
          } else if (hex >= L'a' && hex <= L'f') {
            code |= static_cast<unsigned>(hex - L'a' + 10);
          } else if (hex >= L'A' && hex <= L'F') {
            code |= static_cast<unsigned>(hex - L'A' + 10);
          } else {
            return std::nullopt;
          }
        }
        text += static_cast<wchar_t>(code);
        i += 4;
        break;
      }
      default: return std::nullopt;
    }
  }
  return text;
}

// Run at the creation of every document, frames included: only a top-level document of the start URL's origin
// gets window.ipc and the init script (the runtime's document-start scripts have no allow-list of their own).
// window.ipc forwards strings, and nothing else, to the runtime's message channel, captured before any page script
// can replace it; the runtime names the posting document itself.
std::wstring document_start_script(const std::string& init_script, const std::string& home_url) {
  std::string script = "if (window === window.top && " + origin_script_condition(home_url) + ") {\n";
  script +=
      "(function () {\n"
      "  var channel = window.chrome && window.chrome.webview;\n"
      "  if (!channel) return;\n"
      "  var send = channel.postMessage.bind(channel);\n"
      "  var ipc = Object.freeze({ postMessage: function (text) {\n"
      "    if (typeof text === \"string\") send(text);\n"
      "  } });\n"
      "  Object.defineProperty(window, \"ipc\", { value: ipc, writable: false, configurable: false });\n"
      "})();\n";
  script += init_script;
  script += "\n}\n";
  return to_wide(script);
}

// The address of the frame that asked for a new window, where the runtime says (NewWindowRequestedEventArgs3,
// OriginalSourceFrameInfo: the frame that called window.open or holds the link); nothing on older runtimes.
// https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2newwindowrequestedeventargs3
std::optional<std::string> requesting_frame(ICoreWebView2NewWindowRequestedEventArgs& args) {
  ComPtr<ICoreWebView2NewWindowRequestedEventArgs3> with_frame;
  ComPtr<ICoreWebView2FrameInfo> frame;
  CoString source;
  if (FAILED(args.QueryInterface(IID_ICoreWebView2NewWindowRequestedEventArgs3,
                                 reinterpret_cast<void**>(with_frame.GetAddressOf()))) ||
      FAILED(with_frame->get_OriginalSourceFrameInfo(&frame)) || !frame) {
    return std::nullopt;
  }
  // A frame that cannot say where it is counts as foreign.
  if (FAILED(frame->get_Source(source.out()))) return std::string();
  return source.utf8();
}

PageLoadFailure classify(COREWEBVIEW2_WEB_ERROR_STATUS status) {
  switch (status) {
    case COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE:
    case COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET:
    case COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT: return PageLoadFailure::NotAnswering;
    case COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED: return PageLoadFailure::Cancelled;
    default: return PageLoadFailure::Other;
  }
}

// HRESULT_FROM_WIN32(ERROR_INVALID_STATE) is the runtime's answer while a browser process started with other
// settings (typically the one of the previous runtime version, still ending right after an update) holds the same
// data folder; once it has gone, asking again works (learn.microsoft.com, CreateCoreWebView2EnvironmentWithOptions,
// its remarks on ERROR_INVALID_STATE; github.com/MicrosoftEdge/WebView2Feedback issue 1213).
constexpr std::chrono::milliseconds ENVIRONMENT_RETRY_PAUSE{500};

bool environment_busy(const Error& error) {
  return error.category == ErrorCategory::Hresult &&
         static_cast<HRESULT>(static_cast<std::uint32_t>(error.code)) == HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
}

RECT client_rect(HWND window) {
  RECT rect{};
  GetClientRect(window, &rect);
  return rect;
}

}  // namespace

std::string hresult_message(HRESULT result) { return system_message(static_cast<DWORD>(result)); }

namespace {

// Why a step of making a view failed; nothing when it worked.
using StepDone = std::function<void(std::optional<Error>)>;

// Where views get the process's one environment from.
class EnvironmentSource {
 public:
  virtual ~EnvironmentSource() = default;
  // Calls `ready` with nothing once the environment exists (at once when it does), or with why it could not be made.
  virtual void with_environment(StepDone ready) = 0;
  virtual ICoreWebView2Environment* environment() const = 0;
  // The browser of `lost` has ended: the next view asks for a new environment.
  virtual void environment_lost(ICoreWebView2Environment* lost) = 0;
};

}  // namespace

struct WebView2Runtime::State final : EnvironmentSource, std::enable_shared_from_this<State> {
  CreateWebView2Environment create_environment;
  WebView2DataFolder data_folder;
  std::optional<std::optional<std::wstring>> folder;  // asked for once, at the first environment
  std::chrono::milliseconds bound{};
  std::chrono::milliseconds unresponsive_grace{};
  bool apartment_entered = false;  // this thread's COM apartment, left when the last view and the runtime are gone
  ComPtr<ICoreWebView2Environment> current;
  bool requested = false;  // a request for an environment is under way
  std::vector<StepDone> waiting;

  ~State() override {
    current.Reset();
    if (apartment_entered) CoUninitialize();
  }

  void with_environment(StepDone ready) override;
  ICoreWebView2Environment* environment() const override { return current.Get(); }
  void environment_lost(ICoreWebView2Environment* lost) override {
    if (current.Get() == lost) current.Reset();
  }

 private:
  void settle(const std::optional<Error>& error) {
    requested = false;
    std::vector<StepDone> ready;
    ready.swap(waiting);
    for (auto& tell : ready) tell(error);
  }
};

void WebView2Runtime::State::with_environment(StepDone ready) {
  if (current) {
    ready(std::nullopt);
    return;
  }
  waiting.push_back(std::move(ready));
  if (requested) return;
  if (!apartment_entered) {
    const HRESULT entered = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(entered)) return settle(failure(entered, "cannot enter the single-threaded COM apartment"));
    apartment_entered = true;
  }
  if (!create_environment) return settle(failure(E_NOTIMPL, "no WebView2 loader"));
  const std::string step = "cannot start the WebView2 environment";
  requested = true;
  auto handler = make_handler<EnvironmentDone, IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      std::function<HRESULT(HRESULT, ICoreWebView2Environment*)>(
          [self = weak_from_this(), step](HRESULT result, ICoreWebView2Environment* made) {
            const auto state = self.lock();
            if (!state || !state->requested) return S_OK;
            if (SUCCEEDED(result) && !made) result = E_POINTER;
            if (SUCCEEDED(result)) state->current = made;
            state->settle(SUCCEEDED(result) ? std::nullopt : std::optional<Error>(failure(result, step)));
            return S_OK;
          }));
  const ComPtr<ICoreWebView2EnvironmentOptions> options =
      adopt<ICoreWebView2EnvironmentOptions>(new EnvironmentOptions());
  if (!folder) {
    folder = data_folder ? data_folder() : webview2_user_data_folder();
    if (!*folder) debug_log("web view: no user-data folder of our own; the runtime's default applies");
  }
  const HRESULT started = create_environment(*folder ? (*folder)->c_str() : nullptr, options.Get(), handler.Get());
  if (FAILED(started)) settle(failure(started, step));
}

namespace {

// One page in one window. The controller is made by one chain of asynchronous steps, at creation and again after
// the browser has ended; scripts wait for it in order.
class WebView2View final : public WebView {
 public:
  WebView2View(std::shared_ptr<EnvironmentSource> environments, HWND window, WebViewSettings settings,
               std::chrono::milliseconds unresponsive_grace)
      : environments_(std::move(environments)),
        window_(window),
        url_(to_wide(settings.url)),
        home_url_(settings.url),
        script_(document_start_script(settings.init_script, settings.url)),
        transparent_(settings.transparent),
        background_(settings.background),
        developer_tools_(settings.developer_tools),
        on_ipc_(std::move(settings.on_ipc)),
        on_process_ended_(std::move(settings.on_process_ended)),
        retry_start_page_(std::move(settings.retry_start_page)),
        may_retry_start_page_(std::move(settings.may_retry_start_page)),
        on_new_window_(std::move(settings.on_new_window)),
        unresponsive_(unresponsive_grace) {}

  ~WebView2View() override {
    *life_ = nullptr;
    KillTimer(window_, RETRY_TIMER_ID);
    KillTimer(window_, BROWSER_ENDED_TIMER_ID);
    KillTimer(window_, UNRESPONSIVE_TIMER_ID);
    if (subclassed_) RemoveWindowSubclass(window_, &WebView2View::window_procedure, SUBCLASS_ID);
    tear_down();
  }
  WebView2View(const WebView2View&) = delete;
  WebView2View& operator=(const WebView2View&) = delete;

  // Makes the controller, sets it up, registers the document-start script and then starts the first navigation;
  // `done` is told how that ended (at once, or later from the thread's messages), unless the view is gone by then.
  void start(StepDone done);
  // What is under way, for a time-out's cause.
  const std::string& step() const { return step_; }

  void evaluate_script(const std::string& script) override {
    if (ready_) return execute(script);
    // Kept for the view being made; a view that is gone for good (its page will not load again) drops them.
    if (building_) queued_.push_back(script);
  }

  void load_start_url() override {
    if (ready_) {
      view_->Navigate(url_.c_str());
    } else if (!building_) {
      start({});  // the browser ended: a new controller, which loads the start page
    }
  }

 private:
  using Life = std::shared_ptr<WebView2View*>;  // empty once the view is gone; held by its pending steps

  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                           DWORD_PTR self);
  void create_controller(unsigned chain, const StepDone& done);
  std::optional<Error> set_up(ICoreWebView2Controller* made);
  void register_script(unsigned chain, const StepDone& done);
  void finish(std::optional<Error> error, const StepDone& done);
  void tear_down();
  std::optional<Error> add_handlers();
  std::optional<Error> add_context_menu_filter();
  void execute(const std::string& script);
  void follow_window(UINT message, WPARAM wparam);
  void on_message(ICoreWebView2WebMessageReceivedEventArgs& args);
  void on_new_window(ICoreWebView2NewWindowRequestedEventArgs& args);
  void on_process_failed(ICoreWebView2ProcessFailedEventArgs& args);
  void on_browser_ended();
  void on_navigation_completed(ICoreWebView2NavigationCompletedEventArgs& args);
  void schedule_start_page_retry(std::chrono::milliseconds delay);
  // The retry timer fired: loads the start page again, or, while the gate says no, waits for the next try.
  void retry_start_page();
  void on_content_loading(ICoreWebView2ContentLoadingEventArgs& args);
  void on_navigation_starting(ICoreWebView2NavigationStartingEventArgs& args);
  void end_unresponsive_page();
  void probe_page();

  std::shared_ptr<EnvironmentSource> environments_;  // keeps the apartment for as long as the view lives
  HWND window_;
  std::wstring url_;
  std::string home_url_;  // the start URL, whose origin the view keeps to
  std::wstring script_;
  bool transparent_;
  Rgba8 background_;
  bool developer_tools_;
  IpcCallback on_ipc_;
  ProcessEndCallback on_process_ended_;
  StartPageRetry retry_start_page_;
  StartPageGate may_retry_start_page_;
  NewWindowCallback on_new_window_;

  Life life_ = std::make_shared<WebView2View*>(this);
  unsigned chain_ = 0;  // the current chain of steps; a step of an older one is ignored
  bool building_ = false;
  bool ready_ = false;  // the controller set up and the start page asked for
  std::string step_;
  std::vector<std::string> queued_;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> view_;
  ComPtr<ICoreWebView2Settings> settings_;
  bool subclassed_ = false;
  bool committed_ = false;  // a document of the server's has been shown: the start page is never retried again
  EventRegistrationToken message_token_{};
  EventRegistrationToken new_window_token_{};
  EventRegistrationToken process_token_{};
  EventRegistrationToken navigation_token_{};
  EventRegistrationToken content_token_{};
  EventRegistrationToken menu_token_{};
  bool menu_filtered_ = false;
  EventRegistrationToken navigation_starting_token_{};
  UnresponsivePageReports unresponsive_;
};

void WebView2View::start(StepDone done) {
  const unsigned chain = ++chain_;
  building_ = true;
  step_ = "starting the WebView2 environment";
  environments_->with_environment([life = life_, chain, done](std::optional<Error> error) {
    WebView2View* self = *life;
    if (!self || self->chain_ != chain) return;
    if (error) return self->finish(std::move(error), done);
    self->create_controller(chain, done);
  });
}

void WebView2View::create_controller(unsigned chain, const StepDone& done) {
  step_ = "creating the WebView2 controller";
  environment_ = environments_->environment();
  const std::string cause = "cannot create the WebView2 controller";
  auto handler = make_handler<ControllerDone, IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      std::function<HRESULT(HRESULT, ICoreWebView2Controller*)>(
          [life = life_, chain, done, cause](HRESULT result, ICoreWebView2Controller* made) {
            WebView2View* self = *life;
            // One that comes after the wait gave up would sit in the window unseen: it goes at once.
            if (!self || self->chain_ != chain) {
              if (made) made->Close();
              return S_OK;
            }
            if (SUCCEEDED(result) && !made) result = E_POINTER;
            if (FAILED(result)) {
              self->finish(failure(result, cause), done);
            } else if (auto error = self->set_up(made)) {
              self->finish(std::move(error), done);
            } else {
              self->register_script(chain, done);
            }
            return S_OK;
          }));
  const HRESULT started = environment_->CreateCoreWebView2Controller(window_, handler.Get());
  if (FAILED(started)) finish(failure(started, cause), done);
}

std::optional<Error> WebView2View::set_up(ICoreWebView2Controller* made) {
  controller_ = made;
  if (const HRESULT got = controller_->get_CoreWebView2(&view_); FAILED(got) || !view_) {
    return failure(FAILED(got) ? got : E_POINTER, "cannot reach the WebView2 web view");
  }
  // The desktop opaque, the island see-through wherever its page paints nothing.
  ComPtr<ICoreWebView2Controller2> controller2;
  if (SUCCEEDED(controller_->QueryInterface(IID_ICoreWebView2Controller2,
                                            reinterpret_cast<void**>(controller2.GetAddressOf())))) {
    const COREWEBVIEW2_COLOR background{static_cast<BYTE>(transparent_ ? background_.a : 255), background_.r,
                                        background_.g, background_.b};
    controller2->put_DefaultBackgroundColor(background);
  }
  controller_->put_Bounds(client_rect(window_));
  controller_->put_IsVisible(IsWindowVisible(window_) && !IsIconic(window_));
  // The view's child window is the newest: what the window keeps above its children (its resize band) goes back
  // on top.
  PostMessageW(window_, raise_overlays_message(), 0, 0);
  if (!subclassed_) {
    if (!SetWindowSubclass(window_, &WebView2View::window_procedure, SUBCLASS_ID, reinterpret_cast<DWORD_PTR>(this)))
      return failure(HRESULT_FROM_WIN32(GetLastError()), "cannot follow the window's size");
    subclassed_ = true;
  }
  if (const HRESULT got = view_->get_Settings(&settings_); FAILED(got) || !settings_) {
    return failure(FAILED(got) ? got : E_POINTER, "cannot reach the WebView2 settings");
  }
  settings_->put_AreDevToolsEnabled(developer_tools_ ? TRUE : FALSE);
  settings_->put_IsZoomControlEnabled(FALSE);
  apply_app_page_settings(*settings_.Get(), developer_tools_);
  // While the start page is tried again, the view shows its background colour, not the runtime's error page
  // (back on for everything after the first document, or once the tries end).
  if (retry_start_page_ && !committed_) settings_->put_IsBuiltInErrorPageEnabled(FALSE);
  return add_handlers();
}

void WebView2View::register_script(unsigned chain, const StepDone& done) {
  step_ = "registering the document-start script";
  const std::string cause = "cannot register the document-start script";
  auto handler = make_handler<ScriptAdded, IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
      std::function<HRESULT(HRESULT, LPCWSTR)>([life = life_, chain, done, cause](HRESULT result, LPCWSTR) {
        WebView2View* self = *life;
        if (!self || self->chain_ != chain) return S_OK;
        if (FAILED(result)) {
          self->finish(failure(result, cause), done);
          return S_OK;
        }
        // Only now: no page script may run before the bridge exists.
        if (const HRESULT navigating = self->view_->Navigate(self->url_.c_str()); FAILED(navigating)) {
          self->finish(failure(navigating, "cannot start loading the page"), done);
          return S_OK;
        }
        self->ready_ = true;
        self->finish(std::nullopt, done);
        return S_OK;
      }));
  const HRESULT adding = view_->AddScriptToExecuteOnDocumentCreated(script_.c_str(), handler.Get());
  if (FAILED(adding)) finish(failure(adding, cause), done);
}

void WebView2View::finish(std::optional<Error> error, const StepDone& done) {
  building_ = false;
  if (error) {
    debug_log("web view not made: ", error->describe());
    tear_down();
  } else {
    std::vector<std::string> scripts;
    scripts.swap(queued_);
    for (const auto& script : scripts) execute(script);
  }
  if (done) done(std::move(error));
}

void WebView2View::tear_down() {
  ready_ = false;
  queued_.clear();
  KillTimer(window_, RETRY_TIMER_ID);
  if (view_) {
    view_->remove_WebMessageReceived(message_token_);
    view_->remove_NewWindowRequested(new_window_token_);
    view_->remove_ProcessFailed(process_token_);
    view_->remove_NavigationCompleted(navigation_token_);
    view_->remove_ContentLoading(content_token_);
    ComPtr<ICoreWebView2_11> view11;
    if (menu_filtered_ &&
        SUCCEEDED(view_->QueryInterface(IID_ICoreWebView2_11, reinterpret_cast<void**>(view11.GetAddressOf())))) {
      view11->remove_ContextMenuRequested(menu_token_);
    }
    menu_filtered_ = false;
    view_->remove_NavigationStarting(navigation_starting_token_);
  }
  settings_.Reset();
  view_.Reset();
  if (controller_) controller_->Close();
  controller_.Reset();
  environment_.Reset();
}

void WebView2View::execute(const std::string& script) {
  // Only into a document of the start URL's origin; other navigations are cancelled before they commit.
  CoString document;
  if (FAILED(view_->get_Source(document.out())) || !may_run_shell_scripts(home_url_, document.utf8())) {
    debug_log("page script dropped: the view's document is not of its start URL's origin");
    return;
  }
  static const ComPtr<ScriptRun> ignore_result =
      make_handler<ScriptRun, IID_ICoreWebView2ExecuteScriptCompletedHandler>(
          std::function<HRESULT(HRESULT, LPCWSTR)>([](HRESULT, LPCWSTR) { return S_OK; }));
  view_->ExecuteScript(to_wide(script).c_str(), ignore_result.Get());
}

template <class Interface, const IID& InterfaceId, class Args>
ComPtr<Interface> event_handler(std::function<void(Args&)> body) {
  return make_handler<Interface, InterfaceId>(
      std::function<HRESULT(ICoreWebView2*, Args*)>([body = std::move(body)](ICoreWebView2*, Args* args) {
        if (args) body(*args);
        return S_OK;
      }));
}

std::optional<Error> WebView2View::add_handlers() {
  const auto message =
      event_handler<ICoreWebView2WebMessageReceivedEventHandler, IID_ICoreWebView2WebMessageReceivedEventHandler,
                    ICoreWebView2WebMessageReceivedEventArgs>(
          [this](ICoreWebView2WebMessageReceivedEventArgs& args) { on_message(args); });
  const auto new_window =
      event_handler<ICoreWebView2NewWindowRequestedEventHandler, IID_ICoreWebView2NewWindowRequestedEventHandler,
                    ICoreWebView2NewWindowRequestedEventArgs>(
          [this](ICoreWebView2NewWindowRequestedEventArgs& args) { on_new_window(args); });
  const auto process = event_handler<ICoreWebView2ProcessFailedEventHandler, IID_ICoreWebView2ProcessFailedEventHandler,
                                     ICoreWebView2ProcessFailedEventArgs>(
      [this](ICoreWebView2ProcessFailedEventArgs& args) { on_process_failed(args); });
  const auto navigation =
      event_handler<ICoreWebView2NavigationCompletedEventHandler, IID_ICoreWebView2NavigationCompletedEventHandler,
                    ICoreWebView2NavigationCompletedEventArgs>(
          [this](ICoreWebView2NavigationCompletedEventArgs& args) { on_navigation_completed(args); });
  const auto content = event_handler<ICoreWebView2ContentLoadingEventHandler,
                                     IID_ICoreWebView2ContentLoadingEventHandler, ICoreWebView2ContentLoadingEventArgs>(
      [this](ICoreWebView2ContentLoadingEventArgs& args) { on_content_loading(args); });
  const std::string step = "cannot listen to the WebView2 web view";
  if (const HRESULT added = view_->add_WebMessageReceived(message.Get(), &message_token_); FAILED(added))
    return failure(added, step);
  if (const HRESULT added = view_->add_NewWindowRequested(new_window.Get(), &new_window_token_); FAILED(added))
    return failure(added, step);
  if (const HRESULT added = view_->add_ProcessFailed(process.Get(), &process_token_); FAILED(added))
    return failure(added, step);
  if (const HRESULT added = view_->add_NavigationCompleted(navigation.Get(), &navigation_token_); FAILED(added))
    return failure(added, step);
  if (const HRESULT added = view_->add_ContentLoading(content.Get(), &content_token_); FAILED(added))
    return failure(added, step);
  const auto starting =
      event_handler<ICoreWebView2NavigationStartingEventHandler, IID_ICoreWebView2NavigationStartingEventHandler,
                    ICoreWebView2NavigationStartingEventArgs>(
          [this](ICoreWebView2NavigationStartingEventArgs& args) { on_navigation_starting(args); });
  if (const HRESULT added = view_->add_NavigationStarting(starting.Get(), &navigation_starting_token_); FAILED(added))
    return failure(added, step);
  return add_context_menu_filter();
}

std::optional<Error> WebView2View::add_context_menu_filter() {
  // ICoreWebView2_11 and later: on an older runtime the page keeps the runtime's whole menu.
  ComPtr<ICoreWebView2_11> view11;
  if (FAILED(view_->QueryInterface(IID_ICoreWebView2_11, reinterpret_cast<void**>(view11.GetAddressOf())))) {
    return std::nullopt;
  }
  const auto menu =
      event_handler<ICoreWebView2ContextMenuRequestedEventHandler, IID_ICoreWebView2ContextMenuRequestedEventHandler,
                    ICoreWebView2ContextMenuRequestedEventArgs>(
          [developer_tools = developer_tools_](ICoreWebView2ContextMenuRequestedEventArgs& args) {
            filter_context_menu(args, developer_tools);
          });
  if (const HRESULT added = view11->add_ContextMenuRequested(menu.Get(), &menu_token_); FAILED(added)) {
    return failure(added, "cannot listen to the WebView2 web view");
  }
  menu_filtered_ = true;
  return std::nullopt;
}

void WebView2View::on_message(ICoreWebView2WebMessageReceivedEventArgs& args) {
  // Only a string reaches the shell; anything else the page posts is dropped.
  CoString text;
  if (FAILED(args.TryGetWebMessageAsString(text.out()))) {
    debug_log("page message dropped: not a string");
    return;
  }
  // The plain string ends at its first NUL; its JSON form holds all of it, so such a text arrives whole and is
  // rejected, not shortened.
  CoString json;
  std::optional<std::wstring> whole;
  if (SUCCEEDED(args.get_WebMessageAsJson(json.out()))) whole = json_string_text(json.view());
  CoString source;
  if (FAILED(args.get_Source(source.out())) || !on_ipc_) return;
  on_ipc_(whole ? to_utf8(*whole) : text.utf8(), source.utf8());
}

void WebView2View::on_new_window(ICoreWebView2NewWindowRequestedEventArgs& args) {
  // The view never opens a window of its own; the shell decides what becomes of the request.
  args.put_Handled(TRUE);
  CoString uri;
  CoString document;
  if (FAILED(args.get_Uri(uri.out())) || FAILED(view_->get_Source(document.out())) || !on_new_window_) return;
  NewWindowRequest request{uri.utf8(), document.utf8(), false, requesting_frame(args)};
  BOOL user_initiated = FALSE;
  request.user_gesture = SUCCEEDED(args.get_IsUserInitiated(&user_initiated)) && user_initiated;
  on_new_window_(std::move(request));
}

// Each top-level navigation before it starts (NavigationStarting is the top frame's; frames have their own event,
// not listened to): another origin is cancelled, so the current document stays; an address a page of the start
// origin asked for is handed on as a new-window request. IsRedirected marks a server redirect, never handed on.
// https://learn.microsoft.com/microsoft-edge/webview2/concepts/navigation-events
void WebView2View::on_navigation_starting(ICoreWebView2NavigationStartingEventArgs& args) {
  CoString uri;
  BOOL redirected = FALSE;
  CoString document;
  if (FAILED(args.get_Uri(uri.out())) || FAILED(args.get_IsRedirected(&redirected))) {
    args.put_Cancel(TRUE);
    return;
  }
  const std::string current = SUCCEEDED(view_->get_Source(document.out())) ? document.utf8() : std::string();
  const std::string target = uri.utf8();
  const NavigationVerdict verdict = top_level_navigation_verdict(home_url_, current, target, redirected != FALSE);
  if (verdict == NavigationVerdict::Load) return;
  args.put_Cancel(TRUE);
  if (debug_log_on()) {
    debug_log("navigation refused: the top-level document would be of another origin, ",
              debug_excerpt(loggable_page_address(target)));
  }
  if (verdict != NavigationVerdict::HandOver || !on_new_window_) return;
  BOOL user_initiated = FALSE;
  const bool gesture = SUCCEEDED(args.get_IsUserInitiated(&user_initiated)) && user_initiated;
  on_new_window_(NewWindowRequest{target, current, gesture, std::nullopt});
}

void WebView2View::on_process_failed(ICoreWebView2ProcessFailedEventArgs& args) {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
  if (FAILED(args.get_ProcessFailedKind(&kind))) return;
  if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
    // The controller is closed and every view of the environment with it. Not from inside the runtime's event:
    // the view is taken apart from the next round of messages.
    SetTimer(window_, BROWSER_ENDED_TIMER_ID, USER_TIMER_MINIMUM, nullptr);
    return;
  }
  if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) {
    // Raised every few seconds for as long as the main frame's renderer does not answer input; a page that
    // answers again stops the reports (the probe below says so sooner).
    // https://learn.microsoft.com/dotnet/api/microsoft.web.webview2.core.corewebview2.processfailed
    // https://learn.microsoft.com/dotnet/api/microsoft.web.webview2.core.corewebview2processfailedkind
    if (unresponsive_.report(Clock::now())) {
      SetTimer(window_, UNRESPONSIVE_TIMER_ID, USER_TIMER_MINIMUM, nullptr);  // not from inside the event
      return;
    }
    probe_page();
    return;
  }
  if (kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) return;
  PageProcessEnd end = PageProcessEnd::Crashed;
  ComPtr<ICoreWebView2ProcessFailedEventArgs2> detailed;
  COREWEBVIEW2_PROCESS_FAILED_REASON reason{};
  if (SUCCEEDED(args.QueryInterface(IID_ICoreWebView2ProcessFailedEventArgs2,
                                    reinterpret_cast<void**>(detailed.GetAddressOf()))) &&
      SUCCEEDED(detailed->get_Reason(&reason)) && reason == COREWEBVIEW2_PROCESS_FAILED_REASON_OUT_OF_MEMORY) {
    end = PageProcessEnd::OutOfMemory;
  }
  if (on_process_ended_) on_process_ended_(*this, end);
}

// A script that comes back only once the page's renderer answers again.
void WebView2View::probe_page() {
  auto handler = make_handler<ScriptRun, IID_ICoreWebView2ExecuteScriptCompletedHandler>(
      std::function<HRESULT(HRESULT, LPCWSTR)>([life = life_](HRESULT result, LPCWSTR) {
        if (WebView2View* self = *life; self && SUCCEEDED(result)) self->unresponsive_.answered();
        return S_OK;
      }));
  view_->ExecuteScript(L"0", handler.Get());
}

// The page has not answered for HUNG_PAGE_GRACE: its controller is closed, which lets its renderer go, and the
// shell's recovery decides whether a new one loads the start page (as after the browser's end). The runtime
// offers Reload or closing and recreating the view for an unresponsive renderer; a reload would wait on the same
// stuck renderer.
void WebView2View::end_unresponsive_page() {
  if (!ready_) return;
  debug_log("web view: the page went on not answering; its view is closed");
  tear_down();
  if (on_process_ended_) on_process_ended_(*this, PageProcessEnd::Unresponsive);
}

void WebView2View::on_browser_ended() {
  if (!ready_) return;
  debug_log("web view: the WebView2 browser ended");
  environments_->environment_lost(environment_.Get());
  tear_down();
  // The page is gone as after a crash of its process: the shell decides whether it loads again, which makes a new
  // controller (load_start_url); scripts meanwhile are dropped, as in a page that is not there.
  if (on_process_ended_) on_process_ended_(*this, PageProcessEnd::Crashed);
}

void WebView2View::on_navigation_completed(ICoreWebView2NavigationCompletedEventArgs& args) {
  BOOL success = FALSE;
  if (committed_ || !retry_start_page_ || FAILED(args.get_IsSuccess(&success)) || success) return;
  COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  args.get_WebErrorStatus(&status);
  const auto delay = retry_start_page_(classify(status));
  if (!delay) {
    settings_->put_IsBuiltInErrorPageEnabled(TRUE);
    return;
  }
  schedule_start_page_retry(*delay);
}

void WebView2View::schedule_start_page_retry(std::chrono::milliseconds delay) {
  KillTimer(window_, RETRY_TIMER_ID);
  SetTimer(window_, RETRY_TIMER_ID, static_cast<UINT>(std::max<long long>(delay.count(), USER_TIMER_MINIMUM)), nullptr);
}

void WebView2View::retry_start_page() {
  if (committed_) return;
  if (!may_retry_start_page_ || may_retry_start_page_()) {
    load_start_url();
  } else if (const auto delay = retry_start_page_(PageLoadFailure::NotAnswering)) {
    schedule_start_page_retry(*delay);
  }
}

void WebView2View::on_content_loading(ICoreWebView2ContentLoadingEventArgs& args) {
  BOOL error_page = FALSE;
  if (committed_ || FAILED(args.get_IsErrorPage(&error_page)) || error_page) return;
  committed_ = true;
  KillTimer(window_, RETRY_TIMER_ID);
  if (retry_start_page_) settings_->put_IsBuiltInErrorPageEnabled(TRUE);
}

void WebView2View::follow_window(UINT message, WPARAM wparam) {
  switch (message) {
    case WM_SIZE:
      controller_->put_Bounds(client_rect(window_));
      controller_->put_IsVisible(wparam != SIZE_MINIMIZED && IsWindowVisible(window_));
      break;
    case WM_SHOWWINDOW: controller_->put_IsVisible(wparam != 0 && !IsIconic(window_)); break;
    case WM_MOVE: controller_->NotifyParentWindowPositionChanged(); break;
    case WM_SETFOCUS: controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC); break;
    default: break;
  }
}

LRESULT CALLBACK WebView2View::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                                DWORD_PTR self) {
  auto* view = reinterpret_cast<WebView2View*>(self);
  if (message == WM_TIMER && wparam == RETRY_TIMER_ID) {
    KillTimer(window, RETRY_TIMER_ID);
    view->retry_start_page();
    return 0;
  }
  if (message == WM_TIMER && wparam == UNRESPONSIVE_TIMER_ID) {
    KillTimer(window, UNRESPONSIVE_TIMER_ID);
    view->end_unresponsive_page();
    return 0;
  }
  if (message == WM_TIMER && wparam == BROWSER_ENDED_TIMER_ID) {
    KillTimer(window, BROWSER_ENDED_TIMER_ID);
    view->on_browser_ended();
    return 0;
  }
  if (message == WM_NCDESTROY) {
    RemoveWindowSubclass(window, &WebView2View::window_procedure, SUBCLASS_ID);
    view->subclassed_ = false;
  }
  const LRESULT result = DefSubclassProc(window, message, wparam, lparam);
  if (view->controller_ && message != WM_NCDESTROY) view->follow_window(message, wparam);
  return result;
}

}  // namespace

WebView2Runtime::WebView2Runtime(CreateWebView2Environment create_environment, std::chrono::milliseconds creation_bound,
                                 WebView2DataFolder data_folder, std::chrono::milliseconds unresponsive_grace)
    : state_(std::make_shared<State>()) {
  state_->create_environment = std::move(create_environment);
  state_->data_folder = std::move(data_folder);
  state_->bound = creation_bound;
  state_->unresponsive_grace = unresponsive_grace;
}

WebView2Runtime::~WebView2Runtime() = default;

Result<std::unique_ptr<WebView>> WebView2Runtime::create_view(HWND window, WebViewSettings settings) {
  using R = Result<std::unique_ptr<WebView>>;
  const Clock::time_point deadline = Clock::now() + state_->bound;
  auto view = std::make_unique<WebView2View>(state_, window, std::move(settings), state_->unresponsive_grace);
  for (;;) {
    std::optional<std::optional<Error>> outcome;
    // The view is gone before `outcome` is: a step that ends after the wait is not told.
    view->start([&outcome](std::optional<Error> error) { outcome = std::move(error); });
    if (!run_messages_until([&] { return outcome.has_value(); }, deadline)) {
      return R::failure(time_out(view->step(), state_->bound));
    }
    if (!*outcome) return R::success(std::move(view));
    if (!environment_busy(**outcome) || Clock::now() + ENVIRONMENT_RETRY_PAUSE >= deadline) {
      return R::failure(std::move(**outcome));
    }
    debug_log("web view: the WebView2 environment is busy; asking again");
    run_messages_until([] { return false; }, Clock::now() + ENVIRONMENT_RETRY_PAUSE);
  }
}

CreateWebView2Environment webview2_loader_environment() {
  return [](const wchar_t* user_data_folder, ICoreWebView2EnvironmentOptions* options,
            ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    using Create = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                            ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
    const HMODULE loader = webview2_loader();
    if (!loader) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    const auto create = reinterpret_cast<Create>(
        reinterpret_cast<void (*)()>(GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")));
    if (!create) return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    return create(nullptr, user_data_folder, options, handler);
  };
}

}  // namespace qirano::win32
