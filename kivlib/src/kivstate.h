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
    // Popup help of this thread's dialogs: a popup window belongs to the
    // thread that made it, so each thread keeps its own.
    HWND popup = nullptr;
    bool leftButtonDown = false;
};

extern KivState g_kiv;
extern ThreadRecord g_threads[kThreadSlots];

ThreadRecord* FindThreadRecord(DWORD threadId);

// The library's lock: the thread table, and the shared fonts, brush and atom
// while they are made, used for drawing, or deleted.
void LockLibrary();
void UnlockLibrary();
struct LibraryLock {
    LibraryLock() { LockLibrary(); }
    ~LibraryLock() { UnlockLibrary(); }
    LibraryLock(const LibraryLock&) = delete;
    LibraryLock& operator=(const LibraryLock&) = delete;
};

// One of the library fonts selected into a device context for as long as the
// object lives. It holds the library's lock, so no other thread can delete
// the font (KivSetDialogMode, ExitKiv) while it is drawn or measured with.
// Without the font (library ended) the device context keeps its own.
class SelectedLibraryFont {
public:
    enum Which { kNormal, kBold };
    SelectedLibraryFont(HDC dc, Which which);
    ~SelectedLibraryFont();
    SelectedLibraryFont(const SelectedLibraryFont&) = delete;
    SelectedLibraryFont& operator=(const SelectedLibraryFont&) = delete;

private:
    LibraryLock lock_;
    HDC dc_;
    HGDIOBJ previous_ = nullptr;
};

// Text metrics of the font selected into a device context: the character
// height and the average width of the 52 letters A-Z a-z.
void MeasureSelectedFont(HDC dc, int& averageWidth, int& charHeight);

// KivDrawDialog's work: also hands back the font made for the controls (the
// caller's to delete; the stock system font in large mode).
DWORD DrawTemplate(HWND hwnd, LPCSTR lpTemplate, HFONT& font);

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
