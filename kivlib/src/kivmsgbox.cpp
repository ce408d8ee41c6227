// KivMsgBox: the library's message box, laid out from the measured text into
// an in-memory dialog template and run as a modal dialog.
#include "kivstate.h"

namespace {

const char kBoxStateProperty[] = "kiv_msgbox";

// What one open box needs while it runs. It lives on the stack of its
// KivMsgBox call and hangs on its window, so a box opened from another box's
// hook (or on another thread) has its own.
struct BoxState {
    DLGPROC hook = nullptr;
    HICON icon = nullptr;
    const kiv::MessageBoxLayout* layout = nullptr;
};

// The box being created on this thread, until its window first calls the box
// procedure and takes it.
thread_local BoxState* t_boxBeingCreated = nullptr;

BoxState* StateOf(HWND box)
{
    auto state = static_cast<BoxState*>(GetPropA(box, kBoxStateProperty));
    if (!state && t_boxBeingCreated) {
        state = t_boxBeingCreated;
        t_boxBeingCreated = nullptr;
        SetPropA(box, kBoxStateProperty, state);
    }
    return state;
}

LRESULT CALLBACK IconPainter(HWND control, UINT message, WPARAM, LPARAM)
{
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(control, &ps);
        if (BoxState* state = static_cast<BoxState*>(GetPropA(GetParent(control), kBoxStateProperty)))
            DrawIcon(dc, 0, 0, state->icon);
        EndPaint(control, &ps);
    }
    return 0;
}

void InitialiseBox(HWND box, const BoxState& state)
{
    if (state.icon) {
        if (HWND iconControl = GetDlgItem(box, kiv::kMbIconItemId))
            SetWindowLongPtrW(iconControl, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(IconPainter));
    }
    RECT r;
    GetWindowRect(box, &r);
    kiv::Point at = kiv::PlaceDialog(0, 0, GetSystemMetrics(SM_CXSCREEN),
                                     GetSystemMetrics(SM_CYSCREEN), r.right - r.left,
                                     r.bottom - r.top);
    SetWindowPos(box, HWND_TOP, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    // Without Cancel the box ends only by a button: Alt+F4 and the close box
    // go with the Close command.
    const kiv::MessageBoxLayout& layout = *state.layout;
    if (!layout.hasCancel)
        DeleteMenu(GetSystemMenu(box, FALSE), SC_CLOSE, MF_BYCOMMAND);
    // With no button marked default (the default position lies beyond the
    // last button) the first button takes the focus.
    UINT focusId = layout.defaultId ? layout.defaultId : layout.firstButtonId;
    if (HWND focus = GetDlgItem(box, static_cast<int>(focusId)))
        SetFocus(focus);
}

INT_PTR CALLBACK BoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam)
{
    BoxState* state = StateOf(box);
    if (!state)
        return FALSE;
    if (state->hook) {
        INT_PTR answer = state->hook(box, message, wParam, lParam);
        if (answer && message != WM_INITDIALOG)
            return answer;
    }
    switch (message) {
    case WM_INITDIALOG:
        InitialiseBox(box, *state);
        return FALSE;
    case WM_COMMAND: {
        // Only the box's own buttons end it, Help aside (its hook may act on
        // it): Esc and the close command send Cancel, and Enter with no
        // default button sends OK, to boxes that may have neither. Enter then
        // does nothing; Space presses the focused button.
        const auto id = static_cast<uint16_t>(LOWORD(wParam));
        if (HIWORD(wParam) == BN_CLICKED && kiv::CommandEndsBox(*state->layout, id))
            EndDialog(box, id);
        return FALSE;
    }
    case WM_NCDESTROY:
        RemovePropA(box, kBoxStateProperty);
        return FALSE;
    default:
        return FALSE;
    }
}

// The ANSI text as UTF-16, in memory of the heap (freed by the caller).
WCHAR* Widen(const char* text)
{
    int units = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text, -1, nullptr, 0);
    if (units <= 0)
        return nullptr;
    auto wide = static_cast<WCHAR*>(HeapAlloc(GetProcessHeap(), 0, units * sizeof(WCHAR)));
    if (wide)
        MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text, -1, wide, units);
    return wide;
}

struct WideText {
    WCHAR* units;
    explicit WideText(const char* text) : units(Widen(text)) {}
    ~WideText()
    {
        if (units)
            HeapFree(GetProcessHeap(), 0, units);
    }
    WideText(const WideText&) = delete;
    WideText& operator=(const WideText&) = delete;
    const char16_t* get() const { return units ? reinterpret_cast<const char16_t*>(units) : u""; }
};

// The text's extent and the font's metrics, with the library's bold font.
void MeasureBox(const char* text, kiv::MessageBoxInput& in)
{
    HDC dc = GetDC(nullptr);
    {
        SelectedLibraryFont font(dc, SelectedLibraryFont::kBold);
        RECT r = {0, 0, GetSystemMetrics(SM_CXSCREEN) / 2, 0};
        DrawTextA(dc, text, -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        in.textWidth = r.right - r.left;
        in.textHeight = r.bottom - r.top;
        MeasureSelectedFont(dc, in.averageWidth, in.charHeight);
    }
    ReleaseDC(nullptr, dc);
}

} // namespace

extern "C" int WINAPI KivMsgBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style, UINT options,
                                DLGPROC hook)
{
    if (kiv::HandToSystemBox(style, options))
        return MessageBoxA(owner, text, caption, style);
    if (!text)
        text = "";

    kiv::MessageBoxInput in;
    MeasureBox(text, in);
    WideText wideText(text);
    WideText wideCaption(caption ? caption : "Error");
    in.text = wideText.get();
    in.caption = wideCaption.get();
    in.style = style;
    in.options = options;
    in.dialogMode = g_kiv.dialogMode;

    BoxState state;
    state.hook = hook;
    if (uint16_t iconId = kiv::MessageBoxIconId(style)) {
        state.icon = LoadIconA(nullptr, MAKEINTRESOURCEA(iconId));
        in.iconWidth = GetSystemMetrics(SM_CXICON);
        in.iconHeight = GetSystemMetrics(SM_CYICON);
    }
    const kiv::MessageBoxLayout layout = kiv::LayOutMessageBox(in);
    state.layout = &layout;

    const size_t size = kiv::MessageBoxTemplateSize(layout, in.caption);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (!memory)
        return 0;
    auto bytes = static_cast<uint8_t*>(GlobalLock(memory));
    if (!bytes) {
        GlobalFree(memory);
        return 0;
    }
    kiv::WriteMessageBoxTemplate(layout, in.caption, in.dialogMode, bytes, size);

    HINSTANCE instance = owner
        ? reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(owner, GWLP_HINSTANCE))
        : GetModuleHandleA(nullptr);
    BoxState* outer = t_boxBeingCreated;
    t_boxBeingCreated = &state;
    INT_PTR result = DialogBoxIndirectParamW(instance, reinterpret_cast<LPCDLGTEMPLATEW>(bytes),
                                             owner, BoxProc, 0);
    t_boxBeingCreated = outer;
    GlobalUnlock(memory);
    GlobalFree(memory);
    return static_cast<int>(result);
}
