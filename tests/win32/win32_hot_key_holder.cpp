// Another program holding Alt+Shift+M: registers it, tells the test through an event, and keeps it until the
// test sets a second event. Usage: win32_hot_key_holder READY_EVENT RELEASE_EVENT. Exit 0 once released, 2 when
// the keys could not be registered, 3 on bad use.
#include <windows.h>

#include <shellapi.h>

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc != 3) return 3;
  HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[1]);
  HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, argv[2]);
  if (!ready || !release) return 3;
  const bool held = RegisterHotKey(nullptr, 7, MOD_ALT | MOD_SHIFT | MOD_NOREPEAT, 'M');
  SetEvent(ready);
  if (!held) return 2;
  WaitForSingleObject(release, INFINITE);
  UnregisterHotKey(nullptr, 7);
  return 0;
}
