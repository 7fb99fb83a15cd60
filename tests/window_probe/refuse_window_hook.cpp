// The hook of window_probe refuse-window, loaded by the system into every
// process that makes a window while it is installed: the making of the
// text window of quelvanew fails, as it fails where no desktop takes it;
// every other window is made.
#include <windows.h>

extern "C" __attribute__((dllexport)) LRESULT CALLBACK
refuseWindowHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND) {
    const auto* create = reinterpret_cast<const CBT_CREATEWNDW*>(lParam);
    const wchar_t* name = create->lpcs->lpszClass;
    if (!IS_INTRESOURCE(name) && lstrcmpW(name, L"QuelvaneTextWindow") == 0)
      return 1;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
