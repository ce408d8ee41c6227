// Help handling for the dialogs of initialised threads: the message-filter
// hook that each thread installs, and the popup window class.
#include "kivstate.h"

const char kPopupClassName[] = "spopup";

LRESULT CALLBACK KivMessageFilterProc(int code, WPARAM wParam, LPARAM lParam)
{
    ThreadRecord* record = FindThreadRecord(GetCurrentThreadId());
    if (!record)
        return 0;
    return CallNextHookEx(record->msgFilterHook, code, wParam, lParam);
}

LRESULT CALLBACK KivPopupWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
