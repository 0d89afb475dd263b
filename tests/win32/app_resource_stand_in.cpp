// Stands in for QIRANO-AI-OS.exe until every native port links: the same resource script and GUI flags, and an
// exit code that tells what the manifest did to the process: 100 x DPI awareness (3: per-monitor version 2) plus
// 6 when the process's activation context redirects comctl32.dll to the common controls 6 assembly.
#include <windows.h>

int main() {
  const DPI_AWARENESS_CONTEXT context = GetThreadDpiAwarenessContext();
  int awareness = GetAwarenessFromDpiAwarenessContext(context);
  if (AreDpiAwarenessContextsEqual(context, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) awareness = 3;
  ACTCTX_SECTION_KEYED_DATA redirection{};
  redirection.cbSize = sizeof(redirection);
  const bool common_controls_6 =
      FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, L"comctl32.dll", &redirection);
  return awareness * 100 + (common_controls_6 ? 6 : 0);
}
