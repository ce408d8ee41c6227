// Process-wide state of kiv32 and the helpers its parts share. Internal.
#pragma once

#include <windows.h>

#include "kiv32.h"
#include "kivpure.h"

constexpr int kThreadSlots = 20;
constexpr ATOM kDialogClassAtom = 0x8002;

struct KivState {
    bool useCtl3d = false;
    ATOM procAtom = 0;
    int dialogMode = 0;
    HWND frameWindow = nullptr;
    HINSTANCE popupInstance = nullptr;
    COLORREF helpBackColour = 0x0000FFFF;
    COLORREF helpTextColour = 0;
    WORD windowsVersion = 0;
    COLORREF faceColour = 0;
    HBRUSH faceBrush = nullptr;
    HFONT normalFont = nullptr;
    HFONT boldFont = nullptr;
};

struct ThreadRecord {
    DWORD threadId = 0;
    HHOOK msgFilterHook = nullptr;
    HHOOK cbtHook = nullptr;
    // Dialog created on this thread and not yet subclassed. Kept per thread so
    // that two threads opening dialogs at once do not take each other's.
    HWND pendingDialog = nullptr;
};

extern KivState g_kiv;
extern ThreadRecord g_threads[kThreadSlots];
// Font that the most recent KivDrawDialog made for its controls.
extern HFONT g_lastDrawFont;

ThreadRecord* FindThreadRecord(DWORD threadId);

// Brush for a control-colour message by the face colouring rule; answered is
// false where the rule leaves the message to default handling.
LRESULT FaceColouring(UINT message, WPARAM wParam, LPARAM lParam, bool& answered);

// The system's version as major * 256 + minor.
WORD QuerySystemVersion();

// The three-dimensional controls library, bound by ordinal when first needed.
// Every call is harmless when the library is not there.
namespace ctl3d {
bool Available();
WORD Version();
BOOL Register(HINSTANCE instance);
void AutoSubclass(HINSTANCE instance);
void Unregister(HINSTANCE instance);
void ColorChange();
HBRUSH CtlColor(UINT message, WPARAM wParam, LPARAM lParam);
void SubclassControls(HWND window);
} // namespace ctl3d

// Help handling: the thread's message-filter hook and the popup window class.
extern const char kPopupClassName[];
LRESULT CALLBACK KivMessageFilterProc(int code, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK KivPopupWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
