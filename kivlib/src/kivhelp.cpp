// Help handling for the dialogs of initialised threads: the message-filter
// hook that each thread installs (F1 and popup help), and the popup window
// class "spopup" with its frame and half-tone shadow.
#include "kivstate.h"

const char kPopupClassName[] = "spopup";

namespace {

constexpr UINT kRasterDestAndPattern = 0x00A000C9;

// The shadow's checkerboard pattern, shared by the live popup windows of the
// process; made with the first and deleted with the last (under the lock).
struct ShadowPattern {
    int popups = 0;
    HBITMAP bitmap = nullptr;
    HBRUSH brush = nullptr;
};
ShadowPattern g_shadow;

void TakeShadowPattern()
{
    LibraryLock lock;
    if (g_shadow.popups++ == 0) {
        static const WORD kRows[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
        g_shadow.bitmap = CreateBitmap(8, 8, 1, 1, kRows);
        g_shadow.brush = CreatePatternBrush(g_shadow.bitmap);
    }
}

void DropShadowPattern()
{
    LibraryLock lock;
    if (g_shadow.popups > 0 && --g_shadow.popups == 0) {
        DeleteObject(g_shadow.brush);
        DeleteObject(g_shadow.bitmap);
        g_shadow.brush = nullptr;
        g_shadow.bitmap = nullptr;
    }
}

// Frame and shadow: the window's right and bottom 8 pixels are the screen
// behind it darkened through the checkerboard.
void PaintPopupFrame(HWND popup)
{
    HDC dc = GetWindowDC(popup);
    RECT r;
    GetWindowRect(popup, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    {
        LibraryLock lock;
        if (g_shadow.brush) {
            SetBrushOrgEx(dc, 0, 0, nullptr);
            HGDIOBJ old = SelectObject(dc, g_shadow.brush);
            PatBlt(dc, kiv::kPopupShadow, h - kiv::kPopupShadow, w - kiv::kPopupShadow,
                   kiv::kPopupShadow, kRasterDestAndPattern);
            PatBlt(dc, w - kiv::kPopupShadow, kiv::kPopupShadow, kiv::kPopupShadow, h,
                   kRasterDestAndPattern);
            SelectObject(dc, old);
        }
    }
    RECT frame = {0, 0, w - kiv::kPopupShadow, h - kiv::kPopupShadow};
    HBRUSH frameBrush = CreateSolidBrush(GetSysColor(COLOR_WINDOWFRAME));
    FrameRect(dc, &frame, frameBrush);
    DeleteObject(frameBrush);
    ReleaseDC(popup, dc);
}

void ClosePopup(ThreadRecord& record, HWND under)
{
    if (!record.popup)
        return;
    ReleaseCapture();
    DestroyWindow(record.popup);
    record.popup = nullptr;
    if (under)
        UpdateWindow(under);
}

// The help text a dialog gives for one of its controls, cut to the buffer.
bool FetchHelpText(HWND dialog, HWND control, char* buffer, size_t capacity)
{
    buffer[0] = 0;
    auto reply = static_cast<uintptr_t>(
        SendMessageA(dialog, KIVM_GETHELPTEXT, static_cast<WPARAM>(GetDlgCtrlID(control)), 0));
    switch (kiv::ClassifyHelpReply(reply)) {
    case kiv::HelpReply::None:
        return false;
    case kiv::HelpReply::StringResource: {
        auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog, GWLP_HINSTANCE));
        LoadStringA(instance, static_cast<UINT>(reply), buffer, static_cast<int>(capacity));
        break;
    }
    case kiv::HelpReply::TextAddress:
        kiv::CopyHelpText(reinterpret_cast<const char*>(reply), buffer, capacity);
        break;
    }
    return buffer[0] != 0;
}

RECT MeasureHelpText(const char* text)
{
    RECT r = {0, 0, kiv::kPopupMeasureWidth, 0};
    HDC dc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    {
        SelectedLibraryFont font(dc, SelectedLibraryFont::kNormal);
        DrawTextA(dc, text, -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    }
    DeleteDC(dc);
    return r;
}

// The text is painted once, when the popup opens; it is gone at the first
// release of the button, so it never needs painting again.
void PaintHelpText(HWND popup, const char* text, RECT textRect)
{
    HDC dc = GetDC(popup);
    {
        SelectedLibraryFont font(dc, SelectedLibraryFont::kNormal);
        OffsetRect(&textRect, kiv::kPopupMargin, kiv::kPopupMargin);
        COLORREF oldBack = SetBkColor(dc, g_kiv.helpBackColour);
        COLORREF oldText = SetTextColor(dc, g_kiv.helpTextColour);
        RECT client;
        GetClientRect(popup, &client);
        HBRUSH back = CreateSolidBrush(GetNearestColor(dc, g_kiv.helpBackColour));
        FillRect(dc, &client, back);
        DeleteObject(back);
        DrawTextA(dc, text, -1, &textRect, DT_WORDBREAK | DT_NOPREFIX);
        SetBkColor(dc, oldBack);
        SetTextColor(dc, oldText);
    }
    ReleaseDC(popup, dc);
}

void OpenPopupHelp(ThreadRecord& record, const MSG& msg)
{
    HWND control = msg.hwnd;
    HWND dialog = GetParent(control);
    if (!dialog)
        return;
    char text[kiv::kHelpTextChars];
    if (!FetchHelpText(dialog, control, text, sizeof text))
        return;
    RECT textRect = MeasureHelpText(text);
    POINT click = {LOWORD(msg.lParam), HIWORD(msg.lParam)};
    ClientToScreen(control, &click);
    kiv::PopupPlacement at = kiv::PlacePopup(click.x, click.y, textRect.right - textRect.left,
                                             textRect.bottom - textRect.top,
                                             GetSystemMetrics(SM_CXSCREEN),
                                             GetSystemMetrics(SM_CYSCREEN));
    textRect.right += 4;
    ClosePopup(record, dialog);
    HWND popup = CreateWindowExA(0, kPopupClassName, nullptr, WS_POPUP, at.x, at.y, at.width,
                                 at.height, nullptr, nullptr, g_kiv.popupInstance, nullptr);
    if (!popup)
        return;
    record.popup = popup;
    ShowWindow(popup, SW_SHOWNOACTIVATE);
    UpdateWindow(popup);
    EnableWindow(popup, FALSE);
    PaintHelpText(popup, text, textRect);
    // The release of the button comes back through this hook wherever the
    // pointer is by then.
    SetCapture(control);
}

// The dialog a key or click belongs to: the window itself when it is a
// dialog (one without controls has the focus itself), else its parent.
HWND DialogOf(HWND window)
{
    if (GetClassLongPtrA(window, GCW_ATOM) == kDialogClassAtom)
        return window;
    return GetParent(window);
}

// Handles a message of a dialog's loop; returns true with the hook's result
// where the message is not passed on.
bool FilterDialogMessage(ThreadRecord& record, const MSG& msg, LRESULT& result)
{
    switch (msg.message) {
    case WM_KEYDOWN:
        if (msg.wParam != VK_F1)
            return false;
        if (HWND dialog = DialogOf(msg.hwnd))
            PostMessageA(dialog, KIVM_HELP, 0, 0);
        result = 1;
        return true;
    case WM_LBUTTONDOWN:
        ClosePopup(record, GetParent(msg.hwnd));
        record.leftButtonDown = true;
        return false;
    case WM_LBUTTONUP:
        record.leftButtonDown = false;
        return false;
    case WM_RBUTTONDOWN:
        if (record.leftButtonDown)
            return false;
        OpenPopupHelp(record, msg);
        result = 0;
        return true;
    case WM_RBUTTONUP:
        ClosePopup(record, GetParent(msg.hwnd));
        result = 1;
        return true;
    default:
        return false;
    }
}

} // namespace

LRESULT CALLBACK KivMessageFilterProc(int code, WPARAM wParam, LPARAM lParam)
{
    ThreadRecord* record = FindThreadRecord(GetCurrentThreadId());
    if (!record)
        return 0;
    auto msg = reinterpret_cast<const MSG*>(lParam);
    LRESULT result = 0;
    if (code == MSGF_DIALOGBOX && msg && FilterDialogMessage(*record, *msg, result))
        return result;
    return CallNextHookEx(record->msgFilterHook, code, wParam, lParam);
}

LRESULT CALLBACK KivPopupWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCCREATE:
        TakeShadowPattern();
        break;
    case WM_NCDESTROY:
        DropShadowPattern();
        break;
    case WM_NCCALCSIZE:
        if (lParam) {
            // wParam false: a plain rectangle; true: the first of three.
            auto client = reinterpret_cast<RECT*>(lParam);
            LRESULT result = DefWindowProcA(hwnd, message, wParam, lParam);
            client->left += 1;
            client->top += 1;
            client->right -= 1 + kiv::kPopupShadow;
            client->bottom -= 1 + kiv::kPopupShadow;
            return result;
        }
        break;
    case WM_NCPAINT: {
        LRESULT result = DefWindowProcA(hwnd, message, wParam, lParam);
        PaintPopupFrame(hwnd);
        return result;
    }
    default:
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
