// Dialogs inside MDI child windows: KivMDIDialog lays a template out in the
// window and keeps its KivWindInfo record; DefKivMDIDlgProc reports client
// size changes, keeps the window from being dragged below its natural size
// and colours it like a dialog.
#include "kivstate.h"

namespace {

const char kWindInfoProperty[] = "kiv_windinfo";

// Runs with the window's record locked, when it has one.
template <class Step>
bool WithRecord(HWND window, Step step)
{
    auto memory = static_cast<HGLOBAL>(GetPropA(window, kWindInfoProperty));
    if (!memory)
        return false;
    auto info = static_cast<KivWindInfo*>(GlobalLock(memory));
    if (!info)
        return false;
    step(*info);
    GlobalUnlock(memory);
    return true;
}

// Tells the window how far its client area moved from the size its controls
// were last laid out for. Nothing is sent when it did not change, so a
// window restored to the size it was made with hears nothing.
void ReportClientSize(HWND window, KivWindInfo& info, int width, int height)
{
    const int dx = width - info.currentWidth;
    const int dy = height - info.currentHeight;
    if (dx == 0 && dy == 0)
        return;
    info.currentWidth = width;
    info.currentHeight = height;
    SendMessageA(window, KIVM_SIZECHANGED, 0,
                 static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(static_cast<WORD>(dx),
                                                                 static_cast<WORD>(dy)))));
}

// Client size of a window of this style whose outer size is given.
SIZE ClientSizeFor(HWND window, int outerWidth, int outerHeight)
{
    RECT frame = {0, 0, 0, 0};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrA(window, GWL_EXSTYLE)));
    SIZE client = {outerWidth - (frame.right - frame.left), outerHeight - (frame.bottom - frame.top)};
    return client;
}

// The outer extent asked for in the creation record, or the template's
// natural one when none is asked for: 0, or CW_USEDEFAULT as programs
// conventionally pass for MDI children.
int ExtentAskedFor(int asked, int natural)
{
    return asked > 0 ? asked : natural;
}

void ColourErase(HWND window, HDC dc)
{
    RECT clip;
    GetClipBox(dc, &clip);
    HBRUSH brush = ctl3d::CtlColor(WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc),
                                   reinterpret_cast<LPARAM>(window));
    if (brush)
        FillRect(dc, &clip, brush);
}

} // namespace

extern "C" HWND WINAPI KivMDIDialog(HWND window, LPCSTR lpTemplate, LPMDICREATESTRUCTA create)
{
    HFONT font = nullptr;
    const DWORD natural = DrawTemplate(window, lpTemplate, font);
    if (!natural)
        return nullptr;
    const int naturalWidth = LOWORD(natural), naturalHeight = HIWORD(natural);

    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(KivWindInfo));
    auto info = memory ? static_cast<KivWindInfo*>(GlobalLock(memory)) : nullptr;
    if (!info) {
        if (memory)
            GlobalFree(memory);
        if (font && font != GetStockObject(SYSTEM_FONT))
            DeleteObject(font);
        return nullptr;
    }
    // The stock font of large mode is not the window's to delete.
    info->font = font != GetStockObject(SYSTEM_FONT) ? font : nullptr;
    info->minWidth = naturalWidth;
    info->minHeight = naturalHeight;
    // The controls are laid out for the template's client area.
    const SIZE drawn = ClientSizeFor(window, naturalWidth, naturalHeight);
    info->currentWidth = drawn.cx;
    info->currentHeight = drawn.cy;

    // A window made minimised comes back at a size its MDI client chooses
    // later; it is then reported against the layout drawn, like any change.
    const bool minimised = IsIconic(window) || (create && (create->style & WS_MINIMIZE));
    if (!minimised) {
        const int width = ExtentAskedFor(create ? create->cx : 0, naturalWidth);
        const int height = ExtentAskedFor(create ? create->cy : 0, naturalHeight);
        // The record is attached after the resize: the controls are told of
        // the final size once, below, not of the resize's steps.
        SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        RECT client;
        GetClientRect(window, &client);
        ReportClientSize(window, *info, client.right, client.bottom);
    }
    GlobalUnlock(memory);
    SetPropA(window, kWindInfoProperty, memory);
    return window;
}

extern "C" LRESULT WINAPI DefKivMDIDlgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DESTROY:
        if (auto memory = static_cast<HGLOBAL>(RemovePropA(hwnd, kWindInfoProperty))) {
            if (auto info = static_cast<KivWindInfo*>(GlobalLock(memory))) {
                if (info->font)
                    DeleteObject(info->font);
                GlobalUnlock(memory);
            }
            GlobalFree(memory);
        }
        return 0;
    case WM_SIZE:
        // A minimised window's client area is no size for its controls; the
        // system also tells a window made minimised a size of 0 x 0.
        if (wParam != SIZE_MINIMIZED && !IsIconic(hwnd)) {
            const int width = static_cast<short>(LOWORD(lParam));
            const int height = static_cast<short>(HIWORD(lParam));
            WithRecord(hwnd, [&](KivWindInfo& info) { ReportClientSize(hwnd, info, width, height); });
        }
        DefMDIChildProcA(hwnd, message, wParam, lParam);
        return 0;
    case WM_SETFOCUS: {
        HWND focus = nullptr;
        WithRecord(hwnd, [&](KivWindInfo& info) { focus = info.focus; });
        if (focus)
            SetFocus(focus);
        return 0;
    }
    case WM_ERASEBKGND:
        if (g_kiv.useCtl3d)
            ColourErase(hwnd, reinterpret_cast<HDC>(wParam));
        else
            DefMDIChildProcA(hwnd, message, wParam, 0);
        return 1;
    case WM_GETMINMAXINFO: {
        auto minmax = reinterpret_cast<MINMAXINFO*>(lParam);
        LRESULT result = DefMDIChildProcA(hwnd, message, 0, lParam);
        WithRecord(hwnd, [&](KivWindInfo& info) {
            minmax->ptMinTrackSize.x = info.minWidth;
            minmax->ptMinTrackSize.y = info.minHeight;
        });
        return result;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
        bool answered = false;
        LRESULT brush = FaceColouring(message, wParam, lParam, answered);
        return answered ? brush : DefMDIChildProcA(hwnd, message, wParam, lParam);
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
        if (g_kiv.useCtl3d) {
            if (HBRUSH brush = ctl3d::CtlColor(message, wParam, lParam))
                return reinterpret_cast<LRESULT>(brush);
        }
        return DefMDIChildProcA(hwnd, message, wParam, lParam);
    case DM_GETDEFID:
    case DM_SETDEFID:
        return DefDlgProcA(hwnd, message, wParam, lParam);
    default:
        return DefMDIChildProcA(hwnd, message, wParam, lParam);
    }
}
