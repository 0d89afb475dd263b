// A stand-in for the WebView2 runtime: environment, controller, web view and settings as small COM objects that
// record every call the host makes and finish its asynchronous operations later, from this thread's messages.
#include "webview2_double.h"

#include <wrl/client.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace qirano::testing {

using Microsoft::WRL::ComPtr;
using State = WebView2Double::State;

namespace {

// Name of the message-only window class whose procedure runs the queued steps; every double
// creates its own window of this one class.
constexpr wchar_t WINDOW_CLASS[] = L"QiranoWebView2Double";
// Carries a step's id in wparam; WM_APP + 1 lies in the range set aside for an application's own
// messages, so no system message is taken for a step.
constexpr UINT STEP_MESSAGE = WM_APP + 1;

// Converts in two passes: the first call, with no buffer, returns the byte count; the second fills
// a string of exactly that size. For example, L"é" gives 2 bytes. Empty text returns at once
// because the converter reports 0 for a zero length. An explicit length is passed, so embedded
// NULs are converted and no terminator is counted.
std::string utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), size, nullptr, nullptr);
  return out;
}

// Form used in recorded call lines, such as "visible 0"; any nonzero BOOL records as "1".
std::string bit(BOOL value) { return value ? "1" : "0"; }

// A copy for the caller to free with CoTaskMemFree, as the runtime hands out strings (NULs inside kept).
HRESULT hand_out(const std::wstring& text, LPWSTR* out) {
  // A null out-pointer gives E_POINTER, as the getters below expect.
  if (!out) return E_POINTER;
  // Room for the text plus a terminator: L"double" needs 7 wide characters, or 14 bytes.
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (!copy) return E_OUTOFMEMORY;
  // Copies by iterator rather than as a C string, so a NUL inside the text does not cut the copy
  // short.
  std::copy(text.begin(), text.end(), copy);
  copy[text.size()] = L'\0';
  *out = copy;
  return S_OK;
}

// The JSON form of a string, as the runtime writes a posted string: control characters as \u00XX.
std::wstring json_string(const std::wstring& text) {
  // Only the quote, the backslash and characters below 0x20 are escaped; everything else,
  // including non-ASCII characters, passes through as it is.
  constexpr wchar_t HEX[] = L"0123456789abcdef";
  std::wstring out = L"\"";
  for (const wchar_t c : text) {
    if (c == L'"' || c == L'\\') {
      out += L'\\';
      out += c;
    } else if (c < 0x20) {
      out += L"\\u00";
      out += HEX[c >> 4];
      out += HEX[c & 0xF];
    } else {
      out += c;
    }
  }
  return out + L"\"";
}

// A reference of its own on an object handed in.
template <class T>
ComPtr<T> hold(T* object) {
  // The ComPtr constructor adds a reference. A lambda holding the result therefore keeps the
  // handler alive until the lambda runs or is destroyed, even after the caller releases its own
  // reference.
  return ComPtr<T>(object);
}

// Hands out a reference as an interface the object derives from (ComPtr::CopyTo would need __uuidof).
template <class Interface, class T>
HRESULT give(const ComPtr<T>& object, Interface** out) {
  // A null object hands out null with S_OK. The implicit conversion from T* to Interface* compiles
  // only when T derives from Interface.
  if (!out) return E_POINTER;
  *out = object.Get();
  if (*out) (*out)->AddRef();
  return S_OK;
}

// Every object in this file is built through this function. Its count starts at one, owned by the
// returned ComPtr, so dropping the ComPtr deletes the object and Detach passes that single
// reference on.
template <class T, class... Args>
ComPtr<T> make(Args&&... args) {
  ComPtr<T> object;
  // Takes over the new object's one reference (MinGW's ComPtr::Attach would add one more).
  *object.GetAddressOf() = new T(std::forward<Args>(args)...);
  return object;
}

}  // namespace

// Declared early because State keeps raw pointers to web views, in newest and web_views, before
// the class is defined.
class DoubleWebView;

// Shared through shared_ptr by the double and by every COM object it creates, so it outlives the
// double while any of them is referenced. The message window finds it through GWLP_USERDATA, and
// lambdas that may outlive the double reach it through a weak_ptr.
struct WebView2Double::State {
  // A deferred action and the number of STEP_MESSAGE deliveries it still has to wait through.
  struct Step {
    int rounds = 1;
    std::function<void()> run;
  };

  // Copied in the constructor: the failure HRESULT, how environment and controller creation
  // complete, and the script result and rounds.
  WebView2DoubleOptions options;
  // Null after the destructor, which makes later() drop any new work.
  HWND window = nullptr;
  // Ordered log of call lines such as "navigate <uri>" or "bounds 0,0,800,600"; find and count
  // search it by prefix.
  std::vector<std::string> calls;
  // One entry per environment request, busy ones included; nullopt when the host passed a null
  // folder.
  std::vector<std::optional<std::wstring>> user_data_folders;
  int busy_answers = 0;  // environment requests answered so far with ERROR_INVALID_STATE
  // Number of Object instances not yet deleted; it returns to zero only when every reference has
  // been released.
  int live = 0;
  // Registrations across all web views and events; removals with a token that is not found are not
  // counted in removed.
  int added = 0;
  int removed = 0;
  // Keyed by id, so step() can look up the wparam and ignore ids that have already run or were
  // dropped.
  std::map<WPARAM, Step> posted;
  // Starts at 1 and only grows, so ids never repeat within one double.
  WPARAM next_step = 1;
  std::vector<std::function<void()>> held;  // steps that never finish on their own
  // The most recently built web view, while it lives. When it dies this becomes null; an older
  // view is not promoted, so the raise functions then do nothing.
  DoubleWebView* newest = nullptr;
  std::vector<DoubleWebView*> web_views;  // every one alive, oldest first
  // A single value shared by all web views. It is written by Navigate, set_source and
  // start_navigation when not cancelled, and get_Source reads it.
  std::wstring source;

  void record(std::string line) { calls.push_back(std::move(line)); }

  // Runs `run` from the message loop after `rounds` messages, one after another.
  void later(std::function<void()> run, int rounds = 1) {
    // After the destructor there is no window to post to, so the work is dropped and its captured
    // handlers are released.
    if (!window) return;
    const WPARAM id = next_step++;
    posted[id] = Step{std::max(rounds, 1), std::move(run)};
    PostMessageW(window, STEP_MESSAGE, id, 0);
  }

  // Called once per delivered STEP_MESSAGE; an id that is no longer in posted is ignored.
  void step(WPARAM id) {
    const auto found = posted.find(id);
    if (found == posted.end()) return;
    // Re-posting puts the step at the back of the queue, so other messages, including other steps,
    // run between its rounds.
    if (--found->second.rounds > 0) {
      PostMessageW(window, STEP_MESSAGE, id, 0);
      return;
    }
    // Taken out and erased before it runs, so the step can post new steps, and a stray second
    // delivery of this id finds nothing.
    const auto run = std::move(found->second.run);
    posted.erase(found);
    run();
  }

  // A creation step as configured: returns what the call returns, and finishes it later as configured.
  HRESULT start(Completion completion, std::function<void()> succeed, std::function<void()> fail) {
    switch (completion) {
      case Completion::FailsAtOnce: return options.failure;
      case Completion::FailsLater: later(std::move(fail)); break;
      case Completion::Never: held.push_back(std::move(succeed)); break;
      case Completion::Succeeds: later(std::move(succeed)); break;
    }
    return S_OK;
  }

  // Static, so it can serve as the window procedure; it reaches the State through the pointer the
  // constructor stores. Until that pointer is set the value is null and the step is skipped. Step
  // messages are consumed; all others go to the default procedure.
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == STEP_MESSAGE) {
      auto* state = reinterpret_cast<State*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      if (state) state->step(wparam);
      return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }
};

// COM interfaces have no virtual destructor by design: the objects here delete themselves through their own type.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace {

// Reference counting and QueryInterface for one interface chain; counts itself among the double's live objects.
template <class Interface>
class Object : public Interface {
 public:
  // The matching decrement in the destructor lets live_objects show whether every object handed
  // out was released.
  explicit Object(std::shared_ptr<State> state) : state_(std::move(state)) { ++state_->live; }
  virtual ~Object() { --state_->live; }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // Answers IUnknown and whatever implements() accepts, always with the same pointer cast to
  // Interface. That pointer also serves as each earlier interface the chain derives from. On
  // failure the out-pointer is set to null.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == __uuidof(IUnknown) || implements(iid)) {
      *out = static_cast<Interface*>(this);
      this->AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  // The count is read into left before delete, so the object is not touched after it is freed.
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  // Each class lists the IIDs it answers, and QueryInterface consults this list.
  virtual bool implements(REFIID iid) const = 0;
  // Shared ownership keeps the State alive while this object lives, even after the WebView2Double
  // itself is gone.
  std::shared_ptr<State> state_;

 private:
  // One reference belongs to the creator; make() adopts it without adding another.
  ULONG references_ = 1;
};

// The handlers of one event, each held until it is removed or the web view goes away.
template <class Handler>
class Handlers {
 public:
  // A null handler or token gives E_INVALIDARG. Tokens count 1, 2, 3 separately within each
  // event's list, and the entry's ComPtr holds a reference to the handler.
  HRESULT add(State& state, Handler* handler, EventRegistrationToken* token) {
    if (!handler || !token) return E_INVALIDARG;
    token->value = next_token_++;
    entries_.emplace_back(token->value, handler);
    ++state.added;
    return S_OK;
  }
  // A token that is not found, such as one already removed, still returns S_OK but is not counted,
  // so a double removal counts once.
  HRESULT remove(State& state, EventRegistrationToken token) {
    const auto found =
        std::find_if(entries_.begin(), entries_.end(), [&](const auto& entry) { return entry.first == token.value; });
    if (found == entries_.end()) return S_OK;
    entries_.erase(found);
    ++state.removed;
    return S_OK;
  }
  // Calls handlers in registration order and ignores what their Invoke returns.
  template <class Args>
  void raise(ICoreWebView2* sender, Args* args) {
    // The copy also holds references, so a handler that removes itself stays alive until the loop
    // ends.
    const auto current = entries_;  // a handler may remove itself
    for (const auto& entry : current) entry.second->Invoke(sender, args);
  }

 private:
  // Kept in registration order, each with the token value add() gave it.
  std::vector<std::pair<INT64, ComPtr<Handler>>> entries_;
  INT64 next_token_ = 1;
};

// A BOOL setting: its getter, its recording setter and its value (the runtime's default, on).
#define QIRANO_DOUBLE_SETTING(Name, label)                     \
  HRESULT STDMETHODCALLTYPE get_##Name(BOOL* value) override { \
    if (!value) return E_POINTER;                              \
    *value = Name##_;                                          \
    return S_OK;                                               \
  }                                                            \
  HRESULT STDMETHODCALLTYPE put_##Name(BOOL value) override {  \
    Name##_ = value;                                           \
    state_->record(std::string(label) + " " + bit(value));     \
    return S_OK;                                               \
  }                                                            \
  BOOL Name##_ = TRUE;

// Every settings interface up to ICoreWebView2Settings6, as a current runtime offers them.
class Settings final : public Object<ICoreWebView2Settings6> {
 public:
  using Object::Object;
  // Always reports "double"; setting a user agent is accepted but neither stored nor recorded.
  HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* value) override { return hand_out(L"double", value); }
  HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR) override { return S_OK; }
  // Each setting records its label and 0 or 1. DevTools and zoom control use the short labels
  // "devtools" and "zoom-control", while the others use "setting <Name>". Getters return the last
  // value put, starting at TRUE.
  QIRANO_DOUBLE_SETTING(AreBrowserAcceleratorKeysEnabled, "setting AreBrowserAcceleratorKeysEnabled")
  QIRANO_DOUBLE_SETTING(IsPasswordAutosaveEnabled, "setting IsPasswordAutosaveEnabled")
  QIRANO_DOUBLE_SETTING(IsGeneralAutofillEnabled, "setting IsGeneralAutofillEnabled")
  QIRANO_DOUBLE_SETTING(IsPinchZoomEnabled, "setting IsPinchZoomEnabled")
  QIRANO_DOUBLE_SETTING(IsSwipeNavigationEnabled, "setting IsSwipeNavigationEnabled")
  QIRANO_DOUBLE_SETTING(IsScriptEnabled, "setting IsScriptEnabled")
  QIRANO_DOUBLE_SETTING(IsWebMessageEnabled, "setting IsWebMessageEnabled")
  QIRANO_DOUBLE_SETTING(AreDefaultScriptDialogsEnabled, "setting AreDefaultScriptDialogsEnabled")
  QIRANO_DOUBLE_SETTING(IsStatusBarEnabled, "setting IsStatusBarEnabled")
  QIRANO_DOUBLE_SETTING(AreDevToolsEnabled, "devtools")
  QIRANO_DOUBLE_SETTING(AreDefaultContextMenusEnabled, "setting AreDefaultContextMenusEnabled")
  QIRANO_DOUBLE_SETTING(AreHostObjectsAllowed, "setting AreHostObjectsAllowed")
  QIRANO_DOUBLE_SETTING(IsZoomControlEnabled, "zoom-control")
  QIRANO_DOUBLE_SETTING(IsBuiltInErrorPageEnabled, "setting IsBuiltInErrorPageEnabled")

 protected:
  // All six settings IIDs are answered with the same object, since each version derives from the
  // one before.
  bool implements(REFIID iid) const override {
    return iid == IID_ICoreWebView2Settings || iid == IID_ICoreWebView2Settings2 || iid == IID_ICoreWebView2Settings3 ||
           iid == IID_ICoreWebView2Settings4 || iid == IID_ICoreWebView2Settings5 || iid == IID_ICoreWebView2Settings6;
  }
};

#undef QIRANO_DOUBLE_SETTING

// Arguments for one posted message. post_string supplies both the JSON and the text; post_json
// supplies only the JSON.
class MessageArgs final : public Object<ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  MessageArgs(std::shared_ptr<State> state, std::wstring source, std::wstring json, std::optional<std::wstring> text)
      : Object(std::move(state)), source_(std::move(source)), json_(std::move(json)), text_(std::move(text)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override { return hand_out(source_, value); }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* value) override { return hand_out(json_, value); }
  // With no text, the out-pointer is nulled and E_INVALIDARG is returned, so a host that asks for
  // a string gets a failure for a JSON-only message.
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) override {
    if (!text_) {
      if (value) *value = nullptr;
      return E_INVALIDARG;
    }
    return hand_out(*text_, value);
  }

 protected:
  bool implements(REFIID iid) const override { return iid == IID_ICoreWebView2WebMessageReceivedEventArgs; }

 private:
  std::wstring source_;
  std::wstring json_;
  std::optional<std::wstring> text_;
};

// Frame details for a new-window request: the name is always empty and the source is the one
// given.
class FrameInfo final : public Object<ICoreWebView2FrameInfo> {
 public:
  FrameInfo(std::shared_ptr<State> state, std::wstring source) : Object(std::move(state)), source_(std::move(source)) {}
  HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* value) override { return hand_out(L"", value); }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override { return hand_out(source_, value); }

 protected:
  bool implements(REFIID iid) const override { return iid == IID_ICoreWebView2FrameInfo; }

 private:
  std::wstring source_;
};

// One request to open a window; only the URI, the user-initiated flag, the handled flag and the
// frame information have answers.
class NewWindowArgs final : public Object<ICoreWebView2NewWindowRequestedEventArgs3> {
 public:
  NewWindowArgs(std::shared_ptr<State> state, std::wstring uri, bool user_initiated,
                std::optional<std::wstring> frame_source)
      : Object(std::move(state)),
        uri_(std::move(uri)),
        user_initiated_(user_initiated),
        frame_source_(std::move(frame_source)) {}
  HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* value) override { return hand_out(L"", value); }
  // Each call builds a new FrameInfo, and Detach hands its single reference to the caller. With no
  // frame source, the reported source is empty.
  HRESULT STDMETHODCALLTYPE get_OriginalSourceFrameInfo(ICoreWebView2FrameInfo** value) override {
    if (!value) return E_POINTER;
    *value = make<FrameInfo>(state_, frame_source_.value_or(L"")).Detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return hand_out(uri_, uri); }
  // Recorded as "handled 0" or "handled 1", so tests can see whether the host claimed the request.
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    handled_ = handled;
    state_->record("handled " + bit(handled));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
    if (!handled) return E_POINTER;
    *handled = handled_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    if (!value) return E_POINTER;
    *value = user_initiated_ ? TRUE : FALSE;
    return S_OK;
  }
  // Supplying a new web view, deferrals and window features all return E_NOTIMPL.
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures**) override { return E_NOTIMPL; }

 protected:
  // Runtimes older than the frame information answer only the first interface.
  bool implements(REFIID iid) const override {
    // With a frame source, the object answers versions 2 and 3 as well; without one, a query for
    // those fails with E_NOINTERFACE.
    return iid == IID_ICoreWebView2NewWindowRequestedEventArgs ||
           (frame_source_ && (iid == IID_ICoreWebView2NewWindowRequestedEventArgs2 ||
                              iid == IID_ICoreWebView2NewWindowRequestedEventArgs3));
  }

 private:
  std::wstring uri_;
  bool user_initiated_;
  std::optional<std::wstring> frame_source_;
  BOOL handled_ = FALSE;
};

// The cancel flag a handler sets is read back by start_navigation through cancelled().
class NavigationStartingArgs final : public Object<ICoreWebView2NavigationStartingEventArgs> {
 public:
  NavigationStartingArgs(std::shared_ptr<State> state, std::wstring uri, bool user_initiated, bool redirected)
      : Object(std::move(state)), uri_(std::move(uri)), user_initiated_(user_initiated), redirected_(redirected) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return hand_out(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    if (!value) return E_POINTER;
    *value = user_initiated_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override {
    if (!value) return E_POINTER;
    *value = redirected_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override {
    if (!value) return E_POINTER;
    *value = cancel_;
    return S_OK;
  }
  // Recorded as "cancel 0" or "cancel 1" each time it is set, including repeated sets.
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    cancel_ = value;
    state_->record("cancel " + bit(value));
    return S_OK;
  }
  // Every navigation reports id 1.
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    if (!id) return E_POINTER;
    *id = 1;
    return S_OK;
  }
  bool cancelled() const { return cancel_ != FALSE; }

 protected:
  bool implements(REFIID iid) const override { return iid == IID_ICoreWebView2NavigationStartingEventArgs; }

 private:
  std::wstring uri_;
  bool user_initiated_;
  bool redirected_;
  BOOL cancel_ = FALSE;
};

// Kind and reason come from the caller. The exit code is always 1, the description is empty, and
// frame information is not supported.
class ProcessFailedArgs final : public Object<ICoreWebView2ProcessFailedEventArgs2> {
 public:
  ProcessFailedArgs(std::shared_ptr<State> state, COREWEBVIEW2_PROCESS_FAILED_KIND kind,
                    COREWEBVIEW2_PROCESS_FAILED_REASON reason)
      : Object(std::move(state)), kind_(kind), reason_(reason) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* value) override {
    if (!value) return E_POINTER;
    *value = kind_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Reason(COREWEBVIEW2_PROCESS_FAILED_REASON* reason) override {
    if (!reason) return E_POINTER;
    *reason = reason_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ExitCode(int* code) override {
    if (!code) return E_POINTER;
    *code = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ProcessDescription(LPWSTR* description) override { return hand_out(L"", description); }
  HRESULT STDMETHODCALLTYPE get_FrameInfosForFailedProcess(ICoreWebView2FrameInfoCollection**) override {
    return E_NOTIMPL;
  }

 protected:
  // Answers both versions; the raise sites cast to the first, which is what the handler's Invoke
  // takes.
  bool implements(REFIID iid) const override {
    return iid == IID_ICoreWebView2ProcessFailedEventArgs || iid == IID_ICoreWebView2ProcessFailedEventArgs2;
  }

 private:
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
  COREWEBVIEW2_PROCESS_FAILED_REASON reason_;
};

// Result of one navigation, with the success flag and error status the test chose; the id is
// always 1.
class NavigationArgs final : public Object<ICoreWebView2NavigationCompletedEventArgs> {
 public:
  NavigationArgs(std::shared_ptr<State> state, BOOL success, COREWEBVIEW2_WEB_ERROR_STATUS status)
      : Object(std::move(state)), success_(success), status_(status) {}
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* value) override {
    if (!value) return E_POINTER;
    *value = success_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* value) override {
    if (!value) return E_POINTER;
    *value = status_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override {
    if (!value) return E_POINTER;
    *value = 1;
    return S_OK;
  }

 protected:
  bool implements(REFIID iid) const override { return iid == IID_ICoreWebView2NavigationCompletedEventArgs; }

 private:
  BOOL success_;
  COREWEBVIEW2_WEB_ERROR_STATUS status_;
};

// Reports whether the loading content is an error page; the id is always 1.
class ContentLoadingArgs final : public Object<ICoreWebView2ContentLoadingEventArgs> {
 public:
  ContentLoadingArgs(std::shared_ptr<State> state, BOOL error_page)
      : Object(std::move(state)), error_page_(error_page) {}
  HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* value) override {
    if (!value) return E_POINTER;
    *value = error_page_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override {
    if (!value) return E_POINTER;
    *value = 1;
    return S_OK;
  }

 protected:
  bool implements(REFIID iid) const override { return iid == IID_ICoreWebView2ContentLoadingEventArgs; }

 private:
  BOOL error_page_;
};

}  // namespace

// Registers itself in the State on construction and unregisters on destruction, so newest and
// web_views name only live views.
class DoubleWebView final : public Object<ICoreWebView2> {
 public:
  // Uses state_ rather than the parameter, because the base has already taken the shared_ptr out
  // of state by the time this member is initialized. Settings are created once per web view, so
  // values put through them persist.
  explicit DoubleWebView(std::shared_ptr<State> state) : Object(std::move(state)), settings_(make<Settings>(state_)) {
    state_->newest = this;
    state_->web_views.push_back(this);
  }
  // Clears newest only if it still points here, and removes this view from the list the test's
  // end_browser walks.
  ~DoubleWebView() override {
    if (state_->newest == this) state_->newest = nullptr;
    std::erase(state_->web_views, this);
  }

  // Hands out the same Settings object each time, with a new reference.
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
    return give(settings_, settings);
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override { return hand_out(state_->source, uri); }
  // A null URI gives E_INVALIDARG. Otherwise it records the call and sets the shared source at
  // once; no navigation events fire.
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    if (!uri) return E_INVALIDARG;
    state_->record("navigate " + utf8(uri));
    state_->source = uri;
    return S_OK;
  }
  // A null script gives E_INVALIDARG. With a handler, completion comes after options.script_rounds
  // messages, using options.script_result, with id "script-1" on success and null on failure;
  // "add-script-completed" is recorded when it fires. Without a handler, nothing is queued.
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
    if (!script) return E_INVALIDARG;
    state_->record("add-script " + utf8(script));
    if (handler) {
      // A raw pointer is enough here: the step lives in this State's posted map and runs only from
      // its step().
      State* state = state_.get();
      const HRESULT result = state->options.script_result;
      state->later(
          [state, result, done = hold(handler)] {
            state->record("add-script-completed");
            done->Invoke(result, SUCCEEDED(result) ? L"script-1" : nullptr);
          },
          state->options.script_rounds);
    }
    return S_OK;
  }
  // Recorded without the id, so tests can only count removals.
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR) override {
    state_->record("remove-script");
    return S_OK;
  }
  // A null script gives E_INVALIDARG. Otherwise it records the script and, with a handler,
  // completes on the next message with S_OK and the JSON result "null".
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                          ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
    if (!script) return E_INVALIDARG;
    state_->record("execute-script " + utf8(script));
    if (handler) state_->later([done = hold(handler)] { done->Invoke(S_OK, L"null"); });
    return S_OK;
  }

  // The six supported events keep their own handler lists, but all of them update the State's
  // shared added and removed counters.
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    return messages.add(*state_, handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) override {
    return messages.remove(*state_, token);
  }
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    return new_windows.add(*state_, handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) override {
    return new_windows.remove(*state_, token);
  }
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                              EventRegistrationToken* token) override {
    return process_failures.add(*state_, handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) override {
    return process_failures.remove(*state_, token);
  }
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                                    EventRegistrationToken* token) override {
    return navigations.add(*state_, handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) override {
    return navigations.remove(*state_, token);
  }
  HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* handler,
                                               EventRegistrationToken* token) override {
    return content_loads.add(*state_, handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken token) override {
    return content_loads.remove(*state_, token);
  }
  // From here on, apart from NavigationStarting, every method returns E_NOTIMPL, including event
  // registrations, which then change no counters.
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    return navigation_starts.add(*state_, handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) override {
    return navigation_starts.remove(*state_, token);
  }
  HRESULT STDMETHODCALLTYPE add_SourceChanged(ICoreWebView2SourceChangedEventHandler*,
                                              EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_HistoryChanged(ICoreWebView2HistoryChangedEventHandler*,
                                               EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler*,
                                                        EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(ICoreWebView2NavigationCompletedEventHandler*,
                                                         EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler*,
                                                    EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler*,
                                                    EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*,
                                           ICoreWebView2CapturePreviewCompletedHandler*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Reload() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE
  CallDevToolsProtocolMethod(LPCWSTR, LPCWSTR, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GoBack() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GoForward() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR,
                                                             ICoreWebView2DevToolsProtocolEventReceiver**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Stop() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(ICoreWebView2DocumentTitleChangedEventHandler*,
                                                     EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR, VARIANT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(
      ICoreWebView2ContainsFullScreenElementChangedEventHandler*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler*,
                                                     EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(const LPCWSTR,
                                                          const COREWEBVIEW2_WEB_RESOURCE_CONTEXT) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(const LPCWSTR,
                                                             const COREWEBVIEW2_WEB_RESOURCE_CONTEXT) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler*,
                                                     EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken) override { return E_NOTIMPL; }

  // Public so that the WebView2Double functions below can raise events on the newest view, or on
  // every live view.
  Handlers<ICoreWebView2WebMessageReceivedEventHandler> messages;
  Handlers<ICoreWebView2NewWindowRequestedEventHandler> new_windows;
  Handlers<ICoreWebView2ProcessFailedEventHandler> process_failures;
  Handlers<ICoreWebView2NavigationCompletedEventHandler> navigations;
  Handlers<ICoreWebView2ContentLoadingEventHandler> content_loads;
  Handlers<ICoreWebView2NavigationStartingEventHandler> navigation_starts;

 protected:
  // Only the base web view interface is answered; queries for later versions fail.
  bool implements(REFIID iid) const override { return iid == IID_ICoreWebView2; }

 private:
  // Created once by the constructor and shared out by get_Settings.
  ComPtr<Settings> settings_;
};

namespace {

// Each controller builds its own DoubleWebView when constructed, which makes that view the newest.
class Controller final : public Object<ICoreWebView2Controller2> {
 public:
  Controller(std::shared_ptr<State> state, HWND parent)
      : Object(std::move(state)), parent_(parent), web_view_(make<DoubleWebView>(state_)) {}

  // The view starts visible; put_IsVisible changes it and records the change.
  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override {
    if (!visible) return E_POINTER;
    *visible = visible_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    visible_ = visible;
    state_->record("visible " + bit(visible));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override {
    if (!bounds) return E_POINTER;
    *bounds = bounds_;
    return S_OK;
  }
  // Recorded as "bounds left,top,right,bottom", for example "bounds 0,0,800,600".
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    bounds_ = bounds;
    state_->record("bounds " + std::to_string(bounds.left) + "," + std::to_string(bounds.top) + "," +
                   std::to_string(bounds.right) + "," + std::to_string(bounds.bottom));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override {
    if (!parent) return E_POINTER;
    *parent = parent_;
    return S_OK;
  }
  // Recorded as just "parent", so tests see that the parent was set but not which window it was.
  HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) override {
    parent_ = parent;
    state_->record("parent");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return S_OK; }
  // Only recorded; the controller and its web view stay alive until their references are released.
  HRESULT STDMETHODCALLTYPE Close() override {
    state_->record("close");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** web_view) override { return give(web_view_, web_view); }
  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* color) override {
    if (!color) return E_POINTER;
    *color = background_;
    return S_OK;
  }
  // Recorded in the structure's A,R,G,B order, for example "background 0,255,255,255" for a
  // transparent white; the default is opaque white.
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) override {
    background_ = color;
    state_->record("background " + std::to_string(color.A) + "," + std::to_string(color.R) + "," +
                   std::to_string(color.G) + "," + std::to_string(color.B));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler*,
                                                  EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT, double) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(ICoreWebView2MoveFocusRequestedEventHandler*,
                                                   EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_GotFocus(ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_LostFocus(ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler*,
                                                      EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken) override { return E_NOTIMPL; }

 protected:
  // Answers both controller versions with the same object.
  bool implements(REFIID iid) const override {
    return iid == IID_ICoreWebView2Controller || iid == IID_ICoreWebView2Controller2;
  }

 private:
  HWND parent_;
  BOOL visible_ = TRUE;
  RECT bounds_{};
  COREWEBVIEW2_COLOR background_{255, 255, 255, 255};
  ComPtr<DoubleWebView> web_view_;
};

// Created only by a successful environment request; its one working method creates controllers as
// the options direct.
class Environment final : public Object<ICoreWebView2Environment> {
 public:
  using Object::Object;

  // A null handler returns E_INVALIDARG before anything is recorded; any other request is
  // recorded, even one that then fails at once. The failure code is captured when the request is
  // made. The controller passed to Invoke is released when the temporary ComPtr ends, so it
  // survives only if the handler takes a reference. If the State is gone when the step runs, the
  // handler is not called.
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    if (!handler) return E_INVALIDARG;
    state_->record("create-controller");
    std::weak_ptr<State> weak = state_;
    const HRESULT failure = state_->options.failure;
    return state_->start(
        state_->options.controller,
        [weak, parent, done = hold(handler)] {
          if (auto state = weak.lock()) done->Invoke(S_OK, make<Controller>(state, parent).Get());
        },
        [failure, done = hold(handler)] { done->Invoke(failure, nullptr); });
  }
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream*, int, LPCWSTR, LPCWSTR,
                                                      ICoreWebView2WebResourceResponse**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(ICoreWebView2NewBrowserVersionAvailableEventHandler*,
                                                           EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override { return E_NOTIMPL; }

 protected:
  bool implements(REFIID iid) const override { return iid == IID_ICoreWebView2Environment; }
};

}  // namespace

// Builds a message-only (HWND_MESSAGE) window, so nothing appears on screen. Queued completions
// run only while the thread that built the double pumps its messages.
WebView2Double::WebView2Double(WebView2DoubleOptions options) : state_(std::make_shared<State>()) {
  state_->options = options;
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = &State::procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = WINDOW_CLASS;
  RegisterClassExW(&window_class);  // fails harmlessly when an earlier double registered it
  state_->window =
      CreateWindowExW(0, WINDOW_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
  // Set after creation, which is why procedure tolerates a null pointer for messages that arrive
  // earlier.
  SetWindowLongPtrW(state_->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state_.get()));
}

WebView2Double::~WebView2Double() {
  // The window goes first, so nothing queued runs any more, and a null window makes later() drop
  // any new work.
  DestroyWindow(state_->window);
  state_->window = nullptr;
  // Handlers still waiting are let go, as a runtime that ends lets go of them.
  auto posted = std::move(state_->posted);
  // Moved into locals rather than cleared in place, so the captured handlers are released when the
  // destructor ends, even though the State lives on inside any COM objects still referenced.
  auto held = std::move(state_->held);
}

// The returned function holds only a weak reference; after the double is gone, or with a null
// handler, it returns E_UNEXPECTED without recording anything.
win32::CreateWebView2Environment WebView2Double::environment_function() {
  std::weak_ptr<State> weak = state_;
  return [weak](const wchar_t* user_data_folder, ICoreWebView2EnvironmentOptions* options,
                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) -> HRESULT {
    const auto state = weak.lock();
    if (!state || !handler) return E_UNEXPECTED;
    state->user_data_folders.push_back(user_data_folder ? std::optional<std::wstring>(user_data_folder) : std::nullopt);
    std::string line = "create-environment args=";
    LPWSTR arguments = nullptr;
    // Takes the browser arguments from the options when they are present; otherwise the line ends
    // with "args=" followed by nothing.
    if (options && SUCCEEDED(options->get_AdditionalBrowserArguments(&arguments)) && arguments) {
      line += utf8(arguments);
    }
    CoTaskMemFree(arguments);
    state->record(std::move(line));
    // The first busy_environments requests fail on the next message with ERROR_INVALID_STATE,
    // whatever options.environment says. With busy_environments 2, requests 1 and 2 are busy and
    // request 3 completes as configured. The empty success function is never run.
    if (state->busy_answers < state->options.busy_environments) {
      ++state->busy_answers;
      return state->start(
          Completion::FailsLater, [] {},
          [done = hold(handler)] { done->Invoke(HRESULT_FROM_WIN32(ERROR_INVALID_STATE), nullptr); });
    }
    const HRESULT failure = state->options.failure;
    return state->start(
        state->options.environment,
        [weak, done = hold(handler)] {
          if (auto alive = weak.lock()) done->Invoke(S_OK, make<Environment>(alive).Get());
        },
        [failure, done = hold(handler)] { done->Invoke(failure, nullptr); });
  };
}

// Returns a copy, so later calls do not change a log the test already holds.
std::vector<std::string> WebView2Double::calls() const { return state_->calls; }

// Returns the first index at or after from whose line starts with prefix, or npos. For the log
// {"navigate a", "visible 1", "navigate b"}, find("navigate", 1) gives 2; a from past the end
// gives npos.
std::size_t WebView2Double::find(std::string_view prefix, std::size_t from) const {
  for (std::size_t i = from; i < state_->calls.size(); ++i) {
    if (std::string_view(state_->calls[i]).substr(0, prefix.size()) == prefix) return i;
  }
  return std::string::npos;
}

// Uses the same prefix rule as find: "setting" counts every setting labelled "setting <Name>" but
// not "devtools" or "zoom-control".
std::size_t WebView2Double::count(std::string_view prefix) const {
  return static_cast<std::size_t>(std::count_if(state_->calls.begin(), state_->calls.end(), [&](const auto& line) {
    return std::string_view(line).substr(0, prefix.size()) == prefix;
  }));
}

// One entry per environment request, in order, with nullopt where the host passed null.
std::vector<std::optional<std::wstring>> WebView2Double::user_data_folders() const { return state_->user_data_folders; }

// A nonzero value after the host has released everything means a reference was kept.
int WebView2Double::live_objects() const { return state_->live; }
int WebView2Double::handlers_added() const { return state_->added; }
int WebView2Double::handlers_removed() const { return state_->removed; }

// Moves the parked successes out, then queues each as an ordinary step, so they complete on later
// messages rather than during this call. Requests made after this with Never are parked again.
void WebView2Double::complete_late() {
  auto held = std::move(state_->held);
  // A moved-from vector is valid but its contents are unspecified, so it is cleared to leave it
  // empty.
  state_->held.clear();
  for (auto& run : held) state_->later(std::move(run));
}

void WebView2Double::set_source(const std::wstring& url) { state_->source = url; }

// Delivered only to the newest live view, and only if one exists. The JSON form is built from the
// text: a"b arrives as the JSON string "a\"b", and the text is also available through
// TryGetWebMessageAsString.
void WebView2Double::post_string(const std::wstring& text, const std::wstring& source) {
  if (!state_->newest) return;
  auto args = make<MessageArgs>(state_, source, json_string(text), text);
  state_->newest->messages.raise(state_->newest, args.Get());
}

// Carries no string form, so TryGetWebMessageAsString fails for this message.
void WebView2Double::post_json(const std::wstring& json, const std::wstring& source) {
  if (!state_->newest) return;
  auto args = make<MessageArgs>(state_, source, json, std::nullopt);
  state_->newest->messages.raise(state_->newest, args.Get());
}

// Goes to the newest view only. Whether the arguments answer versions 2 and 3 depends on whether
// frame_source is given.
void WebView2Double::request_new_window(const std::wstring& uri, bool user_initiated,
                                        std::optional<std::wstring> frame_source) {
  if (!state_->newest) return;
  auto args = make<NewWindowArgs>(state_, uri, user_initiated, std::move(frame_source));
  state_->newest->new_windows.raise(state_->newest, static_cast<ICoreWebView2NewWindowRequestedEventArgs*>(args.Get()));
}

// Returns false when no view is alive; otherwise it returns true unless some handler set Cancel.
// The shared source moves to the URI only when the navigation is not cancelled.
bool WebView2Double::start_navigation(const std::wstring& uri, bool user_initiated, bool redirected) {
  if (!state_->newest) return false;
  auto args = make<NavigationStartingArgs>(state_, uri, user_initiated, redirected);
  state_->newest->navigation_starts.raise(state_->newest, args.Get());
  if (!args->cancelled()) state_->source = uri;  // the document the navigation commits
  return !args->cancelled();
}

// Raises one process failure with the given kind and reason on the newest view only.
void WebView2Double::fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND kind, COREWEBVIEW2_PROCESS_FAILED_REASON reason) {
  if (!state_->newest) return;
  auto args = make<ProcessFailedArgs>(state_, kind, reason);
  state_->newest->process_failures.raise(state_->newest, static_cast<ICoreWebView2ProcessFailedEventArgs*>(args.Get()));
}

// Reaches every live view, oldest first, each with its own arguments reporting that the browser
// process exited unexpectedly. It walks a copy because a handler may release a view, and the
// view's destructor then removes it from web_views.
void WebView2Double::end_browser() {
  const auto web_views = state_->web_views;
  for (DoubleWebView* web_view : web_views) {
    auto args = make<ProcessFailedArgs>(state_, COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED,
                                        COREWEBVIEW2_PROCESS_FAILED_REASON_UNEXPECTED);
    web_view->process_failures.raise(web_view, static_cast<ICoreWebView2ProcessFailedEventArgs*>(args.Get()));
  }
}

// Raised on the newest view only, with the chosen success flag and error status.
void WebView2Double::complete_navigation(bool success, COREWEBVIEW2_WEB_ERROR_STATUS status) {
  if (!state_->newest) return;
  auto args = make<NavigationArgs>(state_, success ? TRUE : FALSE, status);
  state_->newest->navigations.raise(state_->newest, args.Get());
}

// Raised on the newest view only; error_page decides what IsErrorPage reports.
void WebView2Double::load_content(bool error_page) {
  if (!state_->newest) return;
  auto args = make<ContentLoadingArgs>(state_, error_page ? TRUE : FALSE);
  state_->newest->content_loads.raise(state_->newest, args.Get());
}

}  // namespace qirano::testing
