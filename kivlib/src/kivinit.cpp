// Library lifecycle: the thread table, the per-thread hooks, the automatic
// subclassing of dialogs, placement, the help command, face colouring and the
// shared fonts, brush and atom.
#include "kivstate.h"

KivState g_kiv;
ThreadRecord g_threads[kThreadSlots];

namespace {

// Guards the thread table and the creation, use and release of the shared
// objects against threads that initialise, draw or end at the same time.
CRITICAL_SECTION g_lock;

// Whether the fonts, brush and atom exist for the initialised threads.
bool g_sharedAlive = false;

// Instances registered with the three-dimensional controls library; they are
// unregistered when the last initialised thread ends.
HINSTANCE g_ctl3dInstances[kThreadSlots];

// Instances under which the popup window class was registered; the class is
// unregistered when the library is unloaded, as its window procedure goes
// with the library.
HINSTANCE g_popupClassInstances[kThreadSlots];

const char kProcPropertyName[] = "kivlowproc";

LRESULT CALLBACK KivCbtProc(int code, WPARAM wParam, LPARAM lParam);

int ThreadsInUse()
{
    int n = 0;
    for (const auto& r : g_threads)
        if (r.threadId != 0)
            ++n;
    return n;
}

void DeleteFonts()
{
    if (g_kiv.boldFont) {
        DeleteObject(g_kiv.boldFont);
        g_kiv.boldFont = nullptr;
    }
    if (g_kiv.normalFont) {
        DeleteObject(g_kiv.normalFont);
        g_kiv.normalFont = nullptr;
    }
}

HFONT CreateLibraryFont(int points, int weight)
{
    HDC screen = GetDC(nullptr);
    int logPixelsY = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return CreateFontA(kiv::FontHeight(points, logPixelsY), 0, 0, 0, weight, FALSE, FALSE, FALSE,
                       ANSI_CHARSET, OUT_CHARACTER_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY,
                       VARIABLE_PITCH | FF_SWISS, "Helv");
}

void CreateFonts()
{
    int points = kiv::LibraryFontPoints(g_kiv.dialogMode);
    g_kiv.normalFont = CreateLibraryFont(points, FW_NORMAL);
    g_kiv.boldFont = CreateLibraryFont(points, FW_BOLD);
}

// Makes the atom, face brush and fonts. Only when none exist: the dialogs of
// every initialised thread paint with the ones there are, so they are never
// replaced under them.
void CreateSharedObjects()
{
    if (g_sharedAlive)
        return;
    if (g_kiv.windowsVersion == 0)
        g_kiv.windowsVersion = QuerySystemVersion();
    if (g_kiv.procAtom == 0)
        g_kiv.procAtom = GlobalAddAtomA(kProcPropertyName);
    g_kiv.faceColour = kiv::FaceColour(g_kiv.windowsVersion, GetSysColor(COLOR_BTNFACE));
    g_kiv.faceBrush = CreateSolidBrush(g_kiv.faceColour);
    CreateFonts();
    g_sharedAlive = true;
}

// The settings a full initialisation starts the process with.
void ResetSettings(HINSTANCE instance)
{
    g_kiv.dialogMode = KIV_MODE_NORMAL;
    g_kiv.frameWindow = nullptr;
    g_kiv.popupInstance = instance;
    g_kiv.helpBackColour = 0x0000FFFF;
    g_kiv.helpTextColour = 0;
}

void ReleaseSharedObjects()
{
    for (auto& instance : g_ctl3dInstances) {
        if (instance) {
            ctl3d::Unregister(instance);
            instance = nullptr;
        }
    }
    g_kiv.useCtl3d = false;
    if (g_kiv.procAtom) {
        GlobalDeleteAtom(g_kiv.procAtom);
        g_kiv.procAtom = 0;
    }
    if (g_kiv.faceBrush) {
        DeleteObject(g_kiv.faceBrush);
        g_kiv.faceBrush = nullptr;
    }
    DeleteFonts();
    g_sharedAlive = false;
}

void RememberCtl3dInstance(HINSTANCE instance)
{
    for (auto& slot : g_ctl3dInstances)
        if (slot == instance)
            return;
    for (auto& slot : g_ctl3dInstances) {
        if (!slot) {
            slot = instance;
            return;
        }
    }
}

void FreeRecord(ThreadRecord& record)
{
    if (record.msgFilterHook)
        UnhookWindowsHookEx(record.msgFilterHook);
    if (record.cbtHook)
        UnhookWindowsHookEx(record.cbtHook);
    record = ThreadRecord();
}

// Takes the calling thread's entry (the one it has, or the first free one)
// and installs its two hooks. On failure nothing of it is left.
int TakeThreadRecord(DWORD threadId, ThreadRecord*& taken)
{
    taken = FindThreadRecord(threadId);
    if (taken)
        return KIV_OK; // initialised before: one entry and one pair of hooks
    taken = FindThreadRecord(0);
    if (!taken)
        return KIV_ERR_INIT;
    taken->threadId = threadId;
    taken->msgFilterHook = SetWindowsHookExA(WH_MSGFILTER, KivMessageFilterProc, nullptr, threadId);
    taken->cbtHook = taken->msgFilterHook
        ? SetWindowsHookExA(WH_CBT, KivCbtProc, nullptr, threadId)
        : nullptr;
    if (!taken->msgFilterHook || !taken->cbtHook) {
        FreeRecord(*taken);
        taken = nullptr;
        return KIV_ERR_HOOK;
    }
    return KIV_OK;
}

bool RegisterPopupClass(HINSTANCE instance)
{
    WNDCLASSA popupClass = {};
    popupClass.style = CS_VREDRAW | CS_HREDRAW | CS_SAVEBITS;
    popupClass.lpfnWndProc = KivPopupWndProc;
    popupClass.hInstance = instance;
    popupClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    popupClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    popupClass.lpszClassName = kPopupClassName;
    if (!RegisterClassA(&popupClass))
        return false;
    for (auto& slot : g_popupClassInstances) {
        if (!slot) {
            slot = instance;
            break;
        }
    }
    return true;
}

// The library is unloaded from a running process: nothing it made may stay
// behind pointing into its code.
void UnloadLibrary()
{
    for (auto& record : g_threads)
        if (record.threadId)
            FreeRecord(record);
    for (auto& instance : g_popupClassInstances) {
        if (instance)
            UnregisterClassA(kPopupClassName, instance);
        instance = nullptr;
    }
    ReleaseSharedObjects();
}

void PlaceDialogWindow(HWND dialog)
{
    // A dialog that lives inside another window (a page of a sheet, a dialog
    // used as a control) keeps the place its parent gave it.
    if (GetWindowLongPtrA(dialog, GWL_STYLE) & WS_CHILD)
        return;
    // A minimised frame lies far off the screen, and a dialog centred on it
    // could never be seen; such a dialog, like one whose frame is gone, goes
    // on the screen.
    RECT ref;
    if (!g_kiv.frameWindow || IsIconic(g_kiv.frameWindow)
        || !GetWindowRect(g_kiv.frameWindow, &ref)) {
        ref.left = 0;
        ref.top = 0;
        ref.right = GetSystemMetrics(SM_CXSCREEN);
        ref.bottom = GetSystemMetrics(SM_CYSCREEN);
    }
    RECT own;
    GetWindowRect(dialog, &own);
    kiv::Point at = kiv::PlaceDialog(ref.left, ref.top, ref.right, ref.bottom,
                                     own.right - own.left, own.bottom - own.top);
    SetWindowPos(dialog, HWND_TOP, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
}

// Whether the dialog's procedure belongs to the system's window library, as
// the procedure of the system's message box does.
bool HasSystemProcedure(HWND dialog, bool unicode)
{
    LONG_PTR procedure = unicode ? GetWindowLongPtrW(dialog, DWLP_DLGPROC)
                                 : GetWindowLongPtrA(dialog, DWLP_DLGPROC);
    HMODULE owner = nullptr;
    if (!procedure
        || !GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS
                                   | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               reinterpret_cast<LPCSTR>(procedure), &owner))
        return false;
    return owner == GetModuleHandleA("user32.dll");
}

LRESULT SubclassedDialog(bool unicode, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto previous = reinterpret_cast<WNDPROC>(
        g_kiv.procAtom ? GetPropA(hwnd, MAKEINTATOM(g_kiv.procAtom)) : nullptr);
    auto pass = [&]() -> LRESULT {
        if (previous)
            return unicode ? CallWindowProcW(previous, hwnd, message, wParam, lParam)
                           : CallWindowProcA(previous, hwnd, message, wParam, lParam);
        // The property is gone only if the library was ended under a living
        // dialog; the dialog manager's own procedure is the safe fallback.
        return unicode ? DefDlgProcW(hwnd, message, wParam, lParam)
                       : DefDlgProcA(hwnd, message, wParam, lParam);
    };

    switch (message) {
    case WM_INITDIALOG: {
        // Placed before the dialog's own initialisation sees it, so that a
        // program's dialog procedure may still put its dialog elsewhere. The
        // system's own dialogs (its message box) size and move themselves
        // while they initialise; they are placed again at their final size.
        PlaceDialogWindow(hwnd);
        LRESULT result = pass();
        if (HasSystemProcedure(hwnd, unicode))
            PlaceDialogWindow(hwnd);
        return result;
    }
    case WM_COMMAND:
        if (wParam == kiv::kHelpCommandId) {
            PostMessageA(hwnd, KIVM_HELP, 0, 0);
            return 0;
        }
        break;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
        bool answered = false;
        LRESULT brush = FaceColouring(message, wParam, lParam, answered);
        if (answered)
            return brush;
        break;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
        if (g_kiv.useCtl3d) {
            if (HBRUSH brush = ctl3d::CtlColor(message, wParam, lParam))
                return reinterpret_cast<LRESULT>(brush);
        }
        break;
    case WM_NCDESTROY:
        if (previous) {
            RemovePropA(hwnd, MAKEINTATOM(g_kiv.procAtom));
            if (unicode)
                SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
            else
                SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        }
        break;
    default:
        break;
    }
    return pass();
}

LRESULT CALLBACK SubclassedDialogA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return SubclassedDialog(false, hwnd, message, wParam, lParam);
}

LRESULT CALLBACK SubclassedDialogW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return SubclassedDialog(true, hwnd, message, wParam, lParam);
}

void SubclassDialog(HWND dialog)
{
    if (!g_kiv.procAtom || !IsWindow(dialog))
        return;
    // A Unicode dialog stays Unicode, so its texts pass through unchanged.
    if (IsWindowUnicode(dialog)) {
        LONG_PTR previous = GetWindowLongPtrW(dialog, GWLP_WNDPROC);
        SetPropA(dialog, MAKEINTATOM(g_kiv.procAtom), reinterpret_cast<HANDLE>(previous));
        SetWindowLongPtrW(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassedDialogW));
    } else {
        LONG_PTR previous = GetWindowLongPtrA(dialog, GWLP_WNDPROC);
        SetPropA(dialog, MAKEINTATOM(g_kiv.procAtom), reinterpret_cast<HANDLE>(previous));
        SetWindowLongPtrA(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassedDialogA));
    }
}

LRESULT CALLBACK KivCbtProc(int code, WPARAM wParam, LPARAM lParam)
{
    ThreadRecord* record = FindThreadRecord(GetCurrentThreadId());
    if (!record)
        return 0;
    if (code == HCBT_CREATEWND) {
        // A dialog is subclassed when the next window of another class is
        // created on the thread: normally its first control, before the
        // dialog sees WM_INITDIALOG.
        HWND created = reinterpret_cast<HWND>(wParam);
        if (GetClassLongPtrA(created, GCW_ATOM) == kDialogClassAtom) {
            record->pendingDialog = created;
        } else if (record->pendingDialog) {
            HWND dialog = record->pendingDialog;
            record->pendingDialog = nullptr;
            SubclassDialog(dialog);
        }
    }
    return CallNextHookEx(record->cbtHook, code, wParam, lParam);
}

} // namespace

ThreadRecord* FindThreadRecord(DWORD threadId)
{
    for (auto& r : g_threads)
        if (r.threadId == threadId)
            return &r;
    return nullptr;
}

WORD QuerySystemVersion()
{
    DWORD version = GetVersion();
    return kiv::WindowsVersion(LOBYTE(LOWORD(version)), HIBYTE(LOWORD(version)));
}

LRESULT FaceColouring(UINT message, WPARAM wParam, LPARAM lParam, bool& answered)
{
    answered = true;
    if (g_kiv.useCtl3d) {
        if (HBRUSH brush = ctl3d::CtlColor(message, wParam, lParam))
            return reinterpret_cast<LRESULT>(brush);
    }
    if (g_kiv.faceBrush) {
        SetBkColor(reinterpret_cast<HDC>(wParam), g_kiv.faceColour);
        return reinterpret_cast<LRESULT>(g_kiv.faceBrush);
    }
    answered = false;
    return 0;
}

void LockLibrary()
{
    EnterCriticalSection(&g_lock);
}

void UnlockLibrary()
{
    LeaveCriticalSection(&g_lock);
}

SelectedLibraryFont::SelectedLibraryFont(HDC dc, Which which) : dc_(dc)
{
    HFONT font = which == kBold ? g_kiv.boldFont : g_kiv.normalFont;
    if (font)
        previous_ = SelectObject(dc, font);
}

SelectedLibraryFont::~SelectedLibraryFont()
{
    if (previous_)
        SelectObject(dc_, previous_);
}

void MeasureSelectedFont(HDC dc, int& averageWidth, int& charHeight)
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    TEXTMETRICA metrics = {};
    GetTextMetricsA(dc, &metrics);
    SIZE extent = {};
    GetTextExtentPoint32A(dc, kLetters, 52, &extent);
    charHeight = metrics.tmHeight;
    averageWidth = kiv::AverageCharWidth(extent.cx);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        InitializeCriticalSection(&g_lock);
        for (auto& r : g_threads)
            r = ThreadRecord();
        break;
    case DLL_THREAD_DETACH: {
        // A thread that ends without ExitKiv gives its entry back, so that the
        // table does not fill up and a new thread with the same id does not
        // find it.
        LibraryLock lock;
        if (ThreadRecord* record = FindThreadRecord(GetCurrentThreadId()))
            FreeRecord(*record);
        break;
    }
    case DLL_PROCESS_DETACH:
        // At process exit (reserved set) the other threads are gone without
        // notice and the system takes everything back; only a FreeLibrary in
        // a running process needs the cleaning.
        if (!reserved) {
            UnloadLibrary();
            DeleteCriticalSection(&g_lock);
        }
        break;
    default:
        break;
    }
    return TRUE;
}

extern "C" int WINAPI InitKiv(HINSTANCE instance)
{
    LibraryLock lock;
    ThreadRecord* record = nullptr;
    int status = TakeThreadRecord(GetCurrentThreadId(), record);
    if (status != KIV_OK)
        return status;

    if (!RegisterPopupClass(instance)) {
        // The class stays registered from an earlier call with this instance.
        // The thread keeps its hooks, so its dialogs need the shared objects:
        // make them again if the last ExitKiv removed them.
        CreateSharedObjects();
        return KIV_ERR_INIT;
    }

    if (ctl3d::Available() && ctl3d::Version() < 0x0200) {
        FreeRecord(*record);
        return KIV_ERR_CTL3D;
    }

    g_kiv.windowsVersion = QuerySystemVersion();
    if (g_kiv.windowsVersion < kiv::kVersion395 && ctl3d::Available() && ctl3d::Register(instance)) {
        ctl3d::AutoSubclass(instance);
        RememberCtl3dInstance(instance);
        g_kiv.useCtl3d = true;
    }

    // A further instance joins a library that already serves other threads:
    // their settings and shared objects stay as they are.
    if (!g_sharedAlive) {
        ResetSettings(instance);
        CreateSharedObjects();
    }
    return KIV_OK;
}

extern "C" BOOL WINAPI ExitKiv(HINSTANCE)
{
    LibraryLock lock;
    if (ThreadRecord* record = FindThreadRecord(GetCurrentThreadId()))
        FreeRecord(*record);
    // The fonts, brush and atom serve every initialised thread; they go with
    // the last one.
    if (ThreadsInUse() == 0)
        ReleaseSharedObjects();
    return TRUE;
}

extern "C" void WINAPI KivSetDialogMode(int mode)
{
    LibraryLock lock;
    if (mode == g_kiv.dialogMode)
        return;
    g_kiv.dialogMode = mode;
    if (!g_sharedAlive)
        return;
    DeleteFonts();
    CreateFonts();
}

extern "C" void WINAPI KivSetFrameWindow(HWND frame)
{
    g_kiv.frameWindow = frame;
}

extern "C" void WINAPI KivSetPopupHelpColours(COLORREF background, COLORREF text)
{
    g_kiv.helpBackColour = background;
    g_kiv.helpTextColour = text;
}

extern "C" void WINAPI KivSysColorChange(void)
{
    if (g_kiv.useCtl3d)
        ctl3d::ColorChange();
}
