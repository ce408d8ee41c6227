// Behaviour of kiv32.dll on a real window system (run under Wine).
//
//   kivtest.exe <group>
//
// Each group runs in its own process, because the library's state is
// process-wide. Wine reports an older system version to copies of this
// program named kivtest_nt351.exe and kivtest_nt40.exe; the stand-in for the
// three-dimensional controls library (ctl3d32.dll beside the program) records
// the ordinals the library calls.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "kiv32.h"
#include "kivtest_ids.h"

namespace {

// ---------------------------------------------------------------- checking

int g_failures = 0;
const char* g_context = "";

void Report(bool ok, const char* what, int line, const char* detail = "")
{
    if (!ok) {
        ++g_failures;
        std::printf("FAIL line %d [%s]: %s %s\n", line, g_context, what, detail);
        std::fflush(stdout);
    }
}

void ReportEq(long long actual, long long expected, const char* what, int line)
{
    char detail[96];
    std::snprintf(detail, sizeof detail, "(got %lld / 0x%llx, want %lld / 0x%llx)", actual,
                  actual, expected, expected);
    Report(actual == expected, what, line, detail);
}

#define CHECK(cond) Report((cond), #cond, __LINE__)
#define CHECK_EQ(actual, expected) \
    ReportEq(static_cast<long long>(actual), static_cast<long long>(expected), #actual, __LINE__)

// ------------------------------------------------- watching the library's calls

// Replaces one imported function of a module by rewriting its import table.
void* PatchImport(HMODULE module, const char* dllName, const char* function, void* replacement)
{
    auto base = reinterpret_cast<BYTE*>(module);
    auto dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    IMAGE_DATA_DIRECTORY dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); imp->Name;
         ++imp) {
        if (lstrcmpiA(reinterpret_cast<char*>(base + imp->Name), dllName) != 0)
            continue;
        DWORD namesRva = imp->OriginalFirstThunk ? imp->OriginalFirstThunk : imp->FirstThunk;
        auto names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + namesRva);
        auto slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            auto byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<char*>(byName->Name), function) != 0)
                continue;
            DWORD old;
            VirtualProtect(&slots->u1.Function, sizeof(void*), PAGE_READWRITE, &old);
            void* original = reinterpret_cast<void*>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof(void*), old, &old);
            return original;
        }
    }
    return nullptr;
}

enum EventKind { kFontMade, kBrushMade, kDeleted, kAtomAdded, kAtomDeleted, kHookSet, kUnhooked };

struct Event {
    EventKind kind;
    ULONG_PTR handle;
    DWORD thread;
    int height, weight;
    DWORD charset, outPrecision, clipPrecision, quality, pitchFamily;
    char face[LF_FACESIZE];
    COLORREF colour;
};

CRITICAL_SECTION g_logLock;
std::vector<Event> g_log;

void Log(const Event& e)
{
    EnterCriticalSection(&g_logLock);
    g_log.push_back(e);
    LeaveCriticalSection(&g_logLock);
}

std::vector<Event> Take(EventKind kind)
{
    std::vector<Event> out;
    EnterCriticalSection(&g_logLock);
    for (const auto& e : g_log)
        if (e.kind == kind)
            out.push_back(e);
    LeaveCriticalSection(&g_logLock);
    return out;
}

void ClearLog()
{
    EnterCriticalSection(&g_logLock);
    g_log.clear();
    LeaveCriticalSection(&g_logLock);
}

using CreateFontFn = HFONT(WINAPI*)(int, int, int, int, int, DWORD, DWORD, DWORD, DWORD, DWORD,
                                     DWORD, DWORD, DWORD, LPCSTR);
using CreateSolidBrushFn = HBRUSH(WINAPI*)(COLORREF);
using DeleteObjectFn = BOOL(WINAPI*)(HGDIOBJ);
using GlobalAddAtomFn = ATOM(WINAPI*)(LPCSTR);
using GlobalDeleteAtomFn = ATOM(WINAPI*)(ATOM);
using SetHookFn = HHOOK(WINAPI*)(int, HOOKPROC, HINSTANCE, DWORD);
using UnhookFn = BOOL(WINAPI*)(HHOOK);

CreateFontFn g_createFont;
CreateSolidBrushFn g_createBrush;
DeleteObjectFn g_deleteObject;
GlobalAddAtomFn g_addAtom;
GlobalDeleteAtomFn g_deleteAtom;
SetHookFn g_setHook;
UnhookFn g_unhook;
// The library's next hook request with this type is refused (0: none).
int g_refuseHookType = 0;

HFONT WINAPI WatchCreateFont(int height, int width, int escapement, int orientation, int weight,
                             DWORD italic, DWORD underline, DWORD strike, DWORD charset,
                             DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                             DWORD pitchFamily, LPCSTR face)
{
    HFONT font = g_createFont(height, width, escapement, orientation, weight, italic, underline,
                              strike, charset, outPrecision, clipPrecision, quality, pitchFamily,
                              face);
    Event e = {};
    e.kind = kFontMade;
    e.handle = reinterpret_cast<ULONG_PTR>(font);
    e.height = height;
    e.weight = weight;
    e.charset = charset;
    e.outPrecision = outPrecision;
    e.clipPrecision = clipPrecision;
    e.quality = quality;
    e.pitchFamily = pitchFamily;
    lstrcpynA(e.face, face ? face : "", LF_FACESIZE);
    Log(e);
    return font;
}

HBRUSH WINAPI WatchCreateBrush(COLORREF colour)
{
    HBRUSH brush = g_createBrush(colour);
    Event e = {};
    e.kind = kBrushMade;
    e.handle = reinterpret_cast<ULONG_PTR>(brush);
    e.colour = colour;
    Log(e);
    return brush;
}

BOOL WINAPI WatchDeleteObject(HGDIOBJ object)
{
    Event e = {};
    e.kind = kDeleted;
    e.handle = reinterpret_cast<ULONG_PTR>(object);
    Log(e);
    return g_deleteObject(object);
}

ATOM WINAPI WatchAddAtom(LPCSTR name)
{
    ATOM atom = g_addAtom(name);
    Event e = {};
    e.kind = kAtomAdded;
    e.handle = atom;
    Log(e);
    return atom;
}

ATOM WINAPI WatchDeleteAtom(ATOM atom)
{
    Event e = {};
    e.kind = kAtomDeleted;
    e.handle = atom;
    Log(e);
    return g_deleteAtom(atom);
}

HHOOK WINAPI WatchSetHook(int type, HOOKPROC proc, HINSTANCE instance, DWORD thread)
{
    Event e = {};
    if (g_refuseHookType && type == g_refuseHookType) {
        g_refuseHookType = 0;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    HHOOK hook = g_setHook(type, proc, instance, thread);
    e.kind = kHookSet;
    e.handle = reinterpret_cast<ULONG_PTR>(hook);
    e.thread = thread;
    Log(e);
    return hook;
}

BOOL WINAPI WatchUnhook(HHOOK hook)
{
    Event e = {};
    e.kind = kUnhooked;
    e.handle = reinterpret_cast<ULONG_PTR>(hook);
    Log(e);
    return g_unhook(hook);
}

void WatchLibrary()
{
    InitializeCriticalSection(&g_logLock);
    HMODULE kiv = GetModuleHandleA("kiv32.dll");
    g_createFont = reinterpret_cast<CreateFontFn>(
        PatchImport(kiv, "gdi32.dll", "CreateFontA", reinterpret_cast<void*>(WatchCreateFont)));
    g_createBrush = reinterpret_cast<CreateSolidBrushFn>(PatchImport(
        kiv, "gdi32.dll", "CreateSolidBrush", reinterpret_cast<void*>(WatchCreateBrush)));
    g_deleteObject = reinterpret_cast<DeleteObjectFn>(
        PatchImport(kiv, "gdi32.dll", "DeleteObject", reinterpret_cast<void*>(WatchDeleteObject)));
    g_addAtom = reinterpret_cast<GlobalAddAtomFn>(
        PatchImport(kiv, "kernel32.dll", "GlobalAddAtomA", reinterpret_cast<void*>(WatchAddAtom)));
    g_deleteAtom = reinterpret_cast<GlobalDeleteAtomFn>(PatchImport(
        kiv, "kernel32.dll", "GlobalDeleteAtom", reinterpret_cast<void*>(WatchDeleteAtom)));
    g_setHook = reinterpret_cast<SetHookFn>(
        PatchImport(kiv, "user32.dll", "SetWindowsHookExA", reinterpret_cast<void*>(WatchSetHook)));
    g_unhook = reinterpret_cast<UnhookFn>(
        PatchImport(kiv, "user32.dll", "UnhookWindowsHookEx", reinterpret_cast<void*>(WatchUnhook)));
    if (!g_createFont || !g_createBrush || !g_deleteObject || !g_addAtom || !g_deleteAtom || !g_setHook
        || !g_unhook) {
        std::printf("cannot watch the library's imports\n");
        ExitProcess(2);
    }
}

int HooksSetFor(DWORD thread)
{
    int n = 0;
    for (const auto& e : Take(kHookSet))
        if (e.thread == thread)
            ++n;
    return n;
}

bool WasDeleted(ULONG_PTR handle)
{
    for (const auto& e : Take(kDeleted))
        if (e.handle == handle)
            return true;
    return false;
}

// ------------------------------------------------------- the CTL3D stand-in

struct Double {
    void(WINAPI* setUp)(WORD, BOOL) = nullptr;
    int(WINAPI* calls)(int*, int) = nullptr;
    ULONG_PTR(WINAPI* lastArgument)(int) = nullptr;
    HBRUSH(WINAPI* brush)() = nullptr;

    bool Load()
    {
        HMODULE m = LoadLibraryA("ctl3d32.dll");
        if (!m)
            return false;
        setUp = reinterpret_cast<decltype(setUp)>(reinterpret_cast<void*>(GetProcAddress(m, "DoubleSetUp")));
        calls = reinterpret_cast<decltype(calls)>(reinterpret_cast<void*>(GetProcAddress(m, "DoubleCalls")));
        lastArgument = reinterpret_cast<decltype(lastArgument)>(
            reinterpret_cast<void*>(GetProcAddress(m, "DoubleLastArgument")));
        brush = reinterpret_cast<decltype(brush)>(reinterpret_cast<void*>(GetProcAddress(m, "DoubleBrush")));
        return setUp && calls && lastArgument && brush;
    }
    std::vector<int> Calls()
    {
        int buffer[256];
        int n = calls(buffer, 256);
        return std::vector<int>(buffer, buffer + (n < 256 ? n : 256));
    }
};

Double g_double;

bool SameCalls(const std::vector<int>& actual, std::initializer_list<int> expected)
{
    std::vector<int> want(expected);
    if (actual != want) {
        std::printf("  ordinals called:");
        for (int o : actual)
            std::printf(" %d", o);
        std::printf("\n");
        return false;
    }
    return true;
}

// ------------------------------------------------------------ dialog helpers

HINSTANCE g_app;

struct Seen {
    int helpRequests = 0;
    std::vector<WPARAM> commands;
};
Seen g_seen;

INT_PTR CALLBACK RecordingProc(HWND, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case KIVM_HELP:
        ++g_seen.helpRequests;
        return TRUE;
    case WM_COMMAND:
        g_seen.commands.push_back(wParam);
        return TRUE;
    default:
        return FALSE;
    }
}

// A dialog procedure that chooses its dialog's place while it initialises.
const POINT kOwnPlace = {37, 41};
INT_PTR CALLBACK PlacesItselfProc(HWND dialog, UINT message, WPARAM, LPARAM)
{
    if (message != WM_INITDIALOG)
        return FALSE;
    SetWindowPos(dialog, nullptr, kOwnPlace.x, kOwnPlace.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

void Pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

bool Subclassed(HWND dialog)
{
    return GetPropA(dialog, "kivlowproc") != nullptr;
}

HWND OwnDialog()
{
    return CreateDialogParamA(g_app, "PLAIN", nullptr, RecordingProc, 0);
}

// The brush and background colour a dialog answers for a colour message.
struct ColourAnswer {
    HBRUSH brush;
    COLORREF background;
};

ColourAnswer AskColour(HWND dialog, UINT message)
{
    HDC dc = CreateCompatibleDC(nullptr);
    SetBkColor(dc, RGB(1, 2, 3));
    HWND control = GetDlgItem(dialog, IDC_T_EDIT);
    auto brush = reinterpret_cast<HBRUSH>(
        SendMessageA(dialog, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
    ColourAnswer answer = {brush, GetBkColor(dc)};
    DeleteDC(dc);
    return answer;
}

COLORREF BrushColour(HBRUSH brush)
{
    LOGBRUSH lb = {};
    if (GetObjectType(brush) != OBJ_BRUSH || !GetObjectA(brush, sizeof lb, &lb))
        return 0xFFFFFFFF;
    return lb.lbColor;
}

const UINT kFaceMessages[] = {WM_CTLCOLORMSGBOX, WM_CTLCOLORBTN, WM_CTLCOLORDLG,
                              WM_CTLCOLORSCROLLBAR, WM_CTLCOLORSTATIC};
const UINT kFieldMessages[] = {WM_CTLCOLOREDIT, WM_CTLCOLORLISTBOX};

void CheckFaceColours(HWND dialog, COLORREF face)
{
    for (UINT message : kFaceMessages) {
        ColourAnswer a = AskColour(dialog, message);
        g_context = "face colour message";
        CHECK_EQ(BrushColour(a.brush), face);
        CHECK_EQ(a.background, face);
    }
    for (UINT message : kFieldMessages) {
        ColourAnswer a = AskColour(dialog, message);
        g_context = "field colour message";
        CHECK(BrushColour(a.brush) != face || a.background != face);
    }
}

int LogPixelsY()
{
    HDC dc = GetDC(nullptr);
    int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return dpi;
}

// A test CBT hook that gives every dialog the outer size 200 x 100 when its
// first control is made (before it is shown or initialised), so that
// placement can be checked against exact figures.
HHOOK g_sizeHook;
LRESULT CALLBACK SizeDialogs(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND) {
        HWND parent = reinterpret_cast<CBT_CREATEWNDA*>(lParam)->lpcs->hwndParent;
        if (parent && GetClassLongPtrA(parent, GCW_ATOM) == 0x8002)
            SetWindowPos(parent, nullptr, 0, 0, 200, 100, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return CallNextHookEx(g_sizeHook, code, wParam, lParam);
}

// The system's message box, inspected from a timer while it is open.
struct BoxSeen {
    bool found = false;
    bool subclassed = false;
    RECT rect = {};
    int ticks = 0;
};
BoxSeen g_box;

void CALLBACK InspectBox(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND box = FindWindowA("#32770", "kivtest box");
    if (!box) {
        if (++g_box.ticks > 200) {
            KillTimer(nullptr, timer);
            std::printf("the message box never appeared\n");
            ExitProcess(3);
        }
        return;
    }
    KillTimer(nullptr, timer);
    g_box.found = true;
    g_box.subclassed = Subclassed(box);
    GetWindowRect(box, &g_box.rect);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
}

void CheckCentredOnScreen(HWND window, const char* what)
{
    g_context = what;
    RECT r;
    GetWindowRect(window, &r);
    int w = r.right - r.left, h = r.bottom - r.top;
    CHECK_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - w) / 2);
    CHECK_EQ(r.top, (GetSystemMetrics(SM_CYSCREEN) - h) / 3);
}

// ------------------------------------------------------------------- groups

// Initialisation, subclassing of every kind of dialog, placement, the help
// command, face colours, the dialog mode and ending and starting again.
void Lifecycle()
{
    WatchLibrary();
    g_context = "InitKiv";
    CHECK_EQ(InitKiv(g_app), KIV_OK);

    // Both library fonts: "Helv" at 8 points, normal then bold.
    {
        g_context = "library fonts";
        auto fonts = Take(kFontMade);
        CHECK_EQ(fonts.size(), 2);
        const int weights[] = {FW_NORMAL, FW_BOLD};
        for (size_t i = 0; i < fonts.size() && i < 2; ++i) {
            CHECK_EQ(fonts[i].height, -MulDiv(8, LogPixelsY(), 72));
            CHECK_EQ(fonts[i].weight, weights[i]);
            CHECK(std::strcmp(fonts[i].face, "Helv") == 0);
            CHECK_EQ(fonts[i].charset, 0);
            CHECK_EQ(fonts[i].outPrecision, 2);
            CHECK_EQ(fonts[i].clipPrecision, 0);
            CHECK_EQ(fonts[i].quality, 2);
            CHECK_EQ(fonts[i].pitchFamily, 0x22);
        }
        CHECK_EQ(Take(kAtomAdded).size(), 1);
        CHECK_EQ(HooksSetFor(GetCurrentThreadId()), 2);
    }

    // The program's own dialog and a library dialog: subclassed and placed.
    HWND own = OwnDialog();
    g_context = "own dialog";
    CHECK(Subclassed(own));
    CheckCentredOnScreen(own, "own dialog placement");
    HWND library = KivCreateDialog(g_app, nullptr, "PLAIN", RecordingProc, 0);
    g_context = "library dialog";
    CHECK(Subclassed(library));
    CheckCentredOnScreen(library, "library dialog placement");
    DestroyWindow(library);

    // The system's message box, on the screen and on a frame window at
    // (100, 100): it sizes itself while it initialises, and is placed by its
    // final size.
    {
        HWND frame = CreateWindowExA(0, "STATIC", "frame", WS_POPUP, 100, 100, 800, 600, nullptr,
                                     nullptr, g_app, nullptr);
        struct Case {
            const char* what;
            HWND frame;
            RECT reference;
        };
        const Case cases[] = {
            {"system message box on the screen", nullptr,
             {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}},
            {"system message box on the frame", frame, {100, 100, 900, 700}},
        };
        for (const Case& c : cases) {
            KivSetFrameWindow(c.frame);
            g_box = BoxSeen();
            SetTimer(nullptr, 0, 20, InspectBox);
            int answer = MessageBoxA(nullptr, "Subclassed?", "kivtest box", MB_OK);
            g_context = c.what;
            CHECK_EQ(answer, IDOK);
            CHECK(g_box.found);
            CHECK(g_box.subclassed);
            int w = g_box.rect.right - g_box.rect.left, h = g_box.rect.bottom - g_box.rect.top;
            const RECT& ref = c.reference;
            CHECK_EQ(g_box.rect.left, ref.left + (ref.right - ref.left - w) / 2);
            CHECK_EQ(g_box.rect.top, ref.top + (ref.bottom - ref.top - h) / 3);
        }
        KivSetFrameWindow(nullptr);
        DestroyWindow(frame);
    }

    // Placement by figures: a 200 x 100 dialog on the screen, and on an
    // 800 x 600 frame window at (100, 100).
    {
        HWND frame = CreateWindowExA(0, "STATIC", "frame", WS_POPUP, 100, 100, 800, 600, nullptr,
                                     nullptr, g_app, nullptr);
        struct Case {
            const char* what;
            HWND frame;
            int x, y;
        };
        // A minimised frame, or one that is gone, is no place for a dialog:
        // it goes on the screen instead.
        HWND minimised = CreateWindowExA(0, "STATIC", "minimised", WS_OVERLAPPEDWINDOW, 100, 100,
                                         800, 600, nullptr, nullptr, g_app, nullptr);
        ShowWindow(minimised, SW_MINIMIZE);
        HWND gone = CreateWindowExA(0, "STATIC", "gone", WS_POPUP, 100, 100, 800, 600, nullptr,
                                    nullptr, g_app, nullptr);
        DestroyWindow(gone);
        const int screenX = (GetSystemMetrics(SM_CXSCREEN) - 200) / 2;
        const int screenY = (GetSystemMetrics(SM_CYSCREEN) - 100) / 3;
        const Case cases[] = {
            {"no frame window", nullptr, screenX, screenY},
            {"frame window at (100, 100)", frame, 400, 266},
            {"minimised frame window", minimised, screenX, screenY},
            {"frame window destroyed", gone, screenX, screenY},
        };
        g_sizeHook = SetWindowsHookExA(WH_CBT, SizeDialogs, nullptr, GetCurrentThreadId());
        for (const Case& c : cases) {
            KivSetFrameWindow(c.frame);
            HWND dialog = OwnDialog();
            RECT r;
            GetWindowRect(dialog, &r);
            g_context = c.what;
            CHECK_EQ(r.right - r.left, 200);
            CHECK_EQ(r.bottom - r.top, 100);
            CHECK_EQ(r.left, c.x);
            CHECK_EQ(r.top, c.y);
            DestroyWindow(dialog);
        }
        UnhookWindowsHookEx(g_sizeHook);

        // A dialog procedure that puts its dialog somewhere itself while it
        // initialises has the last word, as the library places the dialog
        // before the procedure sees WM_INITDIALOG.
        for (HWND reference : {static_cast<HWND>(nullptr), frame}) {
            KivSetFrameWindow(reference);
            for (bool library : {false, true}) {
                HWND dialog = library
                    ? KivCreateDialog(g_app, nullptr, "PLAIN", PlacesItselfProc, 0)
                    : CreateDialogParamA(g_app, "PLAIN", nullptr, PlacesItselfProc, 0);
                RECT r;
                GetWindowRect(dialog, &r);
                g_context = library ? "library dialog that places itself"
                                    : "own dialog that places itself";
                CHECK(Subclassed(dialog));
                CHECK_EQ(r.left, kOwnPlace.x);
                CHECK_EQ(r.top, kOwnPlace.y);
                DestroyWindow(dialog);
            }
        }
        KivSetFrameWindow(nullptr);
        DestroyWindow(frame);
        DestroyWindow(minimised);
    }

    // The Help button's command becomes a help request; other notifications
    // from it, and other commands, pass through.
    {
        struct Case {
            const char* what;
            WPARAM command;
            int helpRequests;
            bool passed;
        };
        const Case cases[] = {
            {"help click", MAKEWPARAM(IDC_KIVHELP, BN_CLICKED), 1, false},
            {"help double click", MAKEWPARAM(IDC_KIVHELP, BN_DOUBLECLICKED), 0, true},
            {"ok click", MAKEWPARAM(IDOK, BN_CLICKED), 0, true},
        };
        for (const Case& c : cases) {
            g_seen = Seen();
            SendMessageA(own, WM_COMMAND, c.command,
                         reinterpret_cast<LPARAM>(GetDlgItem(own, LOWORD(c.command))));
            Pump();
            g_context = c.what;
            CHECK_EQ(g_seen.helpRequests, c.helpRequests);
            CHECK_EQ(g_seen.commands.size(), c.passed ? 1 : 0);
        }
    }

    CheckFaceColours(own, GetSysColor(COLOR_BTNFACE));

    // The dialog mode re-creates both fonts only when it changes.
    {
        struct Case {
            int mode;
            int fontsMade;
            int points;
        };
        const Case cases[] = {{0, 0, 8}, {1, 2, 10}, {2, 2, 10}, {2, 0, 10}, {0, 2, 8}};
        for (const Case& c : cases) {
            ClearLog();
            KivSetDialogMode(c.mode);
            auto made = Take(kFontMade);
            auto deleted = Take(kDeleted);
            char context[64];
            std::snprintf(context, sizeof context, "dialog mode %d", c.mode);
            g_context = context;
            CHECK_EQ(made.size(), c.fontsMade);
            CHECK_EQ(deleted.size(), c.fontsMade);
            for (const auto& f : made)
                CHECK_EQ(f.height, -MulDiv(c.points, LogPixelsY(), 72));
        }
    }

    // In large mode a library dialog is laid out at 10 points; back in
    // normal mode the same template gives 8 points again.
    {
        const int modes[] = {KIV_MODE_LARGE, KIV_MODE_NORMAL};
        for (int mode : modes) {
            KivSetDialogMode(mode);
            HWND dialog = KivCreateDialog(g_app, nullptr, "PLAIN", RecordingProc, 0);
            LOGFONTA lf = {};
            GetObjectA(reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0)), sizeof lf, &lf);
            g_context = mode ? "large mode dialog font" : "normal mode dialog font";
            CHECK_EQ(lf.lfHeight, -MulDiv(mode ? 10 : 8, LogPixelsY(), 72));
            DestroyWindow(dialog);
        }
    }
    DestroyWindow(own);

    // Ending the library deletes the shared objects; starting it again with
    // the same instance still answers -4 but makes them anew, so dialogs
    // keep working with live objects.
    ClearLog();
    g_context = "ExitKiv";
    CHECK_EQ(ExitKiv(g_app), TRUE);
    CHECK_EQ(Take(kDeleted).size(), 3);
    CHECK_EQ(Take(kAtomDeleted).size(), 1);
    ClearLog();
    g_context = "InitKiv again";
    CHECK_EQ(InitKiv(g_app), KIV_ERR_INIT);
    CHECK_EQ(Take(kFontMade).size(), 2);
    CHECK_EQ(Take(kBrushMade).size(), 1);
    CHECK_EQ(Take(kAtomAdded).size(), 1);
    HWND again = OwnDialog();
    g_context = "dialog after InitKiv again";
    CHECK(Subclassed(again));
    CheckFaceColours(again, GetSysColor(COLOR_BTNFACE));
    DestroyWindow(again);
    ExitKiv(g_app);
}

// The thread table: twenty threads, the twenty-first refused; ending one
// thread leaves the others their shared objects.
struct Worker {
    HINSTANCE instance = nullptr;
    HANDLE ready = nullptr;
    HANDLE release = nullptr;
    HANDLE thread = nullptr;
    DWORD threadId = 0;
    int result = 99;
    bool subclassed = false;
    COLORREF face = 0;
    bool callExit = true;
};

DWORD WINAPI WorkerMain(void* argument)
{
    auto w = static_cast<Worker*>(argument);
    w->result = InitKiv(w->instance);
    HWND dialog = OwnDialog();
    w->subclassed = Subclassed(dialog);
    w->face = BrushColour(AskColour(dialog, WM_CTLCOLORDLG).brush);
    SetEvent(w->ready);
    WaitForSingleObject(w->release, INFINITE);
    DestroyWindow(dialog);
    if (w->callExit)
        ExitKiv(w->instance);
    return 0;
}

void Start(Worker& w)
{
    w.ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    w.release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    w.thread = CreateThread(nullptr, 0, WorkerMain, &w, 0, &w.threadId);
    WaitForSingleObject(w.ready, INFINITE);
}

void Finish(Worker& w)
{
    SetEvent(w.release);
    WaitForSingleObject(w.thread, INFINITE);
    CloseHandle(w.thread);
    CloseHandle(w.ready);
    CloseHandle(w.release);
}

void Threads()
{
    WatchLibrary();
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    HINSTANCE otherInstance = GetModuleHandleA("kiv32.dll");
    g_context = "main thread";
    CHECK_EQ(InitKiv(g_app), KIV_OK);
    HWND mine = OwnDialog();
    HBRUSH mainBrush = AskColour(mine, WM_CTLCOLORDLG).brush;

    // Nineteen more threads with the same instance: the popup class exists
    // already, so they hear -4, yet their dialogs are subclassed and coloured.
    static Worker workers[19];
    for (auto& w : workers) {
        w.instance = g_app;
        Start(w);
        g_context = "further thread";
        CHECK_EQ(w.result, KIV_ERR_INIT);
        CHECK(w.subclassed);
        CHECK_EQ(w.face, face);
        CHECK_EQ(HooksSetFor(w.threadId), 2);
    }

    // The twenty-first thread gets -4 and no hooks, even with an instance of
    // its own, and ending it disturbs nobody.
    Worker extra;
    extra.instance = otherInstance;
    Start(extra);
    g_context = "twenty-first thread";
    CHECK_EQ(extra.result, KIV_ERR_INIT);
    CHECK(!extra.subclassed);
    CHECK_EQ(HooksSetFor(extra.threadId), 0);
    ClearLog();
    Finish(extra);
    CHECK(Take(kDeleted).empty());

    // One thread ends without ExitKiv: the others keep the brush, fonts and
    // atom, and its entry is given back.
    workers[0].callExit = false;
    Finish(workers[0]);
    g_context = "after one thread ended";
    CHECK(!WasDeleted(reinterpret_cast<ULONG_PTR>(mainBrush)));
    CHECK(Take(kAtomDeleted).empty());
    CHECK_EQ(BrushColour(AskColour(mine, WM_CTLCOLORDLG).brush), face);
    HWND later = OwnDialog();
    CHECK(Subclassed(later));
    DestroyWindow(later);

    // Its entry is free again for a new thread.
    Worker late;
    late.instance = otherInstance;
    Start(late);
    g_context = "thread taking the freed entry";
    CHECK_EQ(late.result, KIV_OK);
    CHECK(late.subclassed);
    CHECK_EQ(HooksSetFor(late.threadId), 2);
    // A full initialisation with another instance leaves the shared objects
    // that the other threads' dialogs paint with.
    CHECK(!WasDeleted(reinterpret_cast<ULONG_PTR>(mainBrush)));
    CHECK_EQ(GetObjectType(mainBrush), OBJ_BRUSH);
    CHECK_EQ(BrushColour(AskColour(mine, WM_CTLCOLORDLG).brush), face);
    late.callExit = false;
    Finish(late);
    // Twice more: the entry of a thread that ended without ExitKiv is free.
    for (int i = 0; i < 2; ++i) {
        Worker again;
        again.instance = g_app;
        again.callExit = false;
        Start(again);
        g_context = "thread after one that never called ExitKiv";
        CHECK_EQ(again.result, KIV_ERR_INIT);
        CHECK(again.subclassed);
        CHECK_EQ(HooksSetFor(again.threadId), 2);
        Finish(again);
    }

    for (size_t i = 1; i < 19; ++i)
        Finish(workers[i]);
    g_context = "main thread alone";
    CHECK(Take(kAtomDeleted).empty());
    CHECK_EQ(BrushColour(AskColour(mine, WM_CTLCOLORDLG).brush), face);
    DestroyWindow(mine);
    ClearLog();
    ExitKiv(g_app);
    g_context = "last thread ended";
    CHECK_EQ(Take(kAtomDeleted).size(), 1);
    CHECK_EQ(Take(kDeleted).size(), 3);
}

// --- KivDrawDialog

struct HostSeen {
    std::vector<WPARAM> defaultIds;
};
HostSeen g_host;

LRESULT CALLBACK HostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == DM_SETDEFID)
        g_host.defaultIds.push_back(wParam);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

HWND MakeHost()
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = HostProc;
        wc.hInstance = g_app;
        wc.lpszClassName = "kivtest_host";
        RegisterClassA(&wc);
        registered = true;
    }
    return CreateWindowExA(0, "kivtest_host", "Host title", WS_OVERLAPPEDWINDOW, 10, 10, 300, 300,
                           nullptr, nullptr, g_app, nullptr);
}

void Measure(HFONT font, int& averageWidth, int& charHeight)
{
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA tm;
    GetTextMetricsA(dc, &tm);
    SIZE extent;
    GetTextExtentPoint32A(dc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &extent);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    averageWidth = extent.cx / 52;
    charHeight = tm.tmHeight;
}

// Draws the DRAWN template and checks every control against it. The edit
// and list controls have the client edge only on the newer systems.
void CheckDrawnTemplate(bool newLook, int expectedWeight)
{
    HWND host = MakeHost();
    g_host = HostSeen();
    DWORD size = KivDrawDialog(host, "DRAWN");
    g_context = "drawn window";
    char title[64];
    GetWindowTextA(host, title, sizeof title);
    CHECK(std::strcmp(title, "Drawn title") == 0);

    HWND button = GetDlgItem(host, IDC_T_BUTTON);
    CHECK(button != nullptr);
    auto font = reinterpret_cast<HFONT>(SendMessageA(button, WM_GETFONT, 0, 0));
    LOGFONTA lf = {};
    GetObjectA(font, sizeof lf, &lf);
    CHECK(std::strcmp(lf.lfFaceName, "Tahoma") == 0);
    CHECK_EQ(lf.lfHeight, -MulDiv(8, LogPixelsY(), 72));
    CHECK_EQ(lf.lfWeight, expectedWeight);
    int averageWidth = 0, charHeight = 0;
    Measure(font, averageWidth, charHeight);
    CHECK_EQ(LOWORD(size), MulDiv(200, averageWidth, 4) + 2 * GetSystemMetrics(SM_CXFRAME));
    CHECK_EQ(HIWORD(size), MulDiv(120, charHeight, 8) + 2 * GetSystemMetrics(SM_CYFRAME)
                               + GetSystemMetrics(SM_CYCAPTION));

    struct Control {
        int id;
        const char* cls;
        DWORD exStyle; // expected among the extended styles
        bool clientEdge;
        int x, y, cx, cy;
        bool checkHeight;
        bool takesFont;
    };
    const Control controls[] = {
        {IDC_T_BUTTON, "Button", 0, false, 10, 100, 50, 14, true, true},
        {IDC_T_EDIT2, "Edit", 0, newLook, 10, 10, 80, 12, true, true},
        {IDC_T_LIST, "ListBox", 0, newLook, 100, 10, 90, 40, true, true},
        {IDC_T_BIGEDIT, "Edit", 0, newLook, 10, 30, 80, 30, true, true},
        {IDC_T_LABEL, "Static", WS_EX_STATICEDGE, false, 100, 60, 50, 8, true, true},
        // A closed drop-down list is shorter than its template height.
        {IDC_T_COMBO, "ComboBox", 0, false, 100, 80, 90, 50, false, true},
        // Scroll bars draw no text and keep no font.
        {IDC_T_SCROLL, "ScrollBar", 0, false, 10, 64, 80, 9, true, false},
        {IDC_T_CHECK, "Button", 0, false, 10, 80, 60, 10, true, true},
    };
    for (const Control& c : controls) {
        char context[64];
        std::snprintf(context, sizeof context, "drawn control %d", c.id);
        g_context = context;
        HWND control = GetDlgItem(host, c.id);
        CHECK(control != nullptr);
        if (!control)
            continue;
        char cls[64];
        GetClassNameA(control, cls, sizeof cls);
        CHECK(lstrcmpiA(cls, c.cls) == 0);
        LONG_PTR ex = GetWindowLongPtrA(control, GWL_EXSTYLE);
        CHECK_EQ((ex & WS_EX_CLIENTEDGE) != 0, c.clientEdge);
        CHECK_EQ(ex & c.exStyle, c.exStyle);
        if (c.takesFont)
            CHECK(SendMessageA(control, WM_GETFONT, 0, 0) == reinterpret_cast<LRESULT>(font));
        RECT r;
        GetWindowRect(control, &r);
        MapWindowPoints(nullptr, host, reinterpret_cast<POINT*>(&r), 2);
        CHECK_EQ(r.left, MulDiv(c.x, averageWidth, 4));
        CHECK_EQ(r.top, MulDiv(c.y, charHeight, 8));
        CHECK_EQ(r.right - r.left, MulDiv(c.cx, averageWidth, 4));
        if (c.checkHeight)
            CHECK_EQ(r.bottom - r.top, MulDiv(c.cy, charHeight, 8));
    }
    g_context = "drawn window";
    CHECK(GetDlgItem(host, IDC_T_MISSING) == nullptr);
    // Every item with bit 0 of its style announces itself; the last one wins.
    const WPARAM announced[] = {IDC_T_BUTTON, IDC_T_LIST, IDC_T_COMBO, IDC_T_CHECK};
    CHECK(g_host.defaultIds == std::vector<WPARAM>(std::begin(announced), std::end(announced)));
    DestroyWindow(host);
    DeleteObject(font);
}

void Drawing()
{
    CHECK_EQ(InitKiv(g_app), KIV_OK);
    CheckDrawnTemplate(true, 0);

    // An empty template title leaves the window's own; a missing template
    // returns 0 and changes nothing.
    {
        struct Case {
            const char* name;
            bool found;
        };
        const Case cases[] = {{"UNTITLED", true}, {"NOSUCHTEMPLATE", false}};
        for (const Case& c : cases) {
            HWND host = MakeHost();
            DWORD size = KivDrawDialog(host, c.name);
            char title[64];
            GetWindowTextA(host, title, sizeof title);
            g_context = c.name;
            CHECK_EQ(size != 0, c.found);
            CHECK(std::strcmp(title, "Host title") == 0);
            CHECK_EQ(GetWindow(host, GW_CHILD) != nullptr, c.found);
            DestroyWindow(host);
        }
    }

    // An extended template is walked as well.
    {
        HWND host = MakeHost();
        g_context = "extended template";
        CHECK(KivDrawDialog(host, "DRAWNEX") != 0);
        char cls[32] = "";
        GetClassNameA(GetDlgItem(host, IDC_T_EXBUTTON), cls, sizeof cls);
        CHECK(lstrcmpiA(cls, "Button") == 0);
        GetClassNameA(GetDlgItem(host, IDC_T_EXEDIT), cls, sizeof cls);
        CHECK(lstrcmpiA(cls, "Edit") == 0);
        DestroyWindow(host);
    }

    // In large mode the controls use the system font.
    {
        KivSetDialogMode(KIV_MODE_LARGE);
        HWND host = MakeHost();
        KivDrawDialog(host, "DRAWN");
        g_context = "large mode drawing";
        CHECK(SendMessageA(GetDlgItem(host, IDC_T_EDIT2), WM_GETFONT, 0, 0)
              == reinterpret_cast<LRESULT>(GetStockObject(SYSTEM_FONT)));
        DestroyWindow(host);
        KivSetDialogMode(KIV_MODE_NORMAL);
    }
    ExitKiv(g_app);
}

// --- the three-dimensional controls library on older systems

bool LoadDouble()
{
    if (!g_double.Load()) {
        std::printf("the stand-in ctl3d32.dll is not loaded\n");
        ++g_failures;
        return false;
    }
    return true;
}

// Version 3.51 and a library that accepts the program.
void OldSystem()
{
    if (!LoadDouble())
        return;
    WatchLibrary();
    g_double.setUp(0x0231, TRUE);
    g_context = "InitKiv on 3.51";
    CHECK_EQ(InitKiv(g_app), KIV_OK);
    CHECK(SameCalls(g_double.Calls(), {1, 12, 16}));
    // The face brush is the light grey of the older systems even though the
    // three-dimensional library answers the colour messages.
    {
        auto brushes = Take(kBrushMade);
        CHECK_EQ(brushes.size(), 1);
        if (!brushes.empty())
            CHECK_EQ(brushes[0].colour, 0x00C0C0C0);
    }
    CHECK_EQ(g_double.lastArgument(12), reinterpret_cast<ULONG_PTR>(g_app));
    CHECK_EQ(g_double.lastArgument(16), reinterpret_cast<ULONG_PTR>(g_app));

    HWND dialog = OwnDialog();
    CHECK(Subclassed(dialog));
    const UINT colourMessages[] = {WM_CTLCOLORDLG, WM_CTLCOLORSTATIC, WM_CTLCOLOREDIT, WM_CTLCOLORLISTBOX};
    for (UINT message : colourMessages) {
        g_double.setUp(0x0231, TRUE);
        HBRUSH brush = AskColour(dialog, message).brush;
        g_context = "colours from the three-dimensional library";
        CHECK(brush == g_double.brush());
        CHECK(SameCalls(g_double.Calls(), {18}));
        CHECK_EQ(g_double.lastArgument(18), message);
    }
    DestroyWindow(dialog);

    g_double.setUp(0x0231, TRUE);
    KivSysColorChange();
    g_context = "colour change";
    CHECK(SameCalls(g_double.Calls(), {6}));

    g_double.setUp(0x0231, TRUE);
    g_context = "drawing on 3.51";
    CheckDrawnTemplate(false, FW_BOLD);
    g_context = "drawing on 3.51";
    CHECK(SameCalls(g_double.Calls(), {21}));
    CHECK_EQ(g_double.lastArgument(21), 0xFFFF);

    g_double.setUp(0x0231, TRUE);
    ExitKiv(g_app);
    g_context = "ExitKiv on 3.51";
    CHECK(SameCalls(g_double.Calls(), {13}));
    CHECK_EQ(g_double.lastArgument(13), reinterpret_cast<ULONG_PTR>(g_app));
}

// Version 3.51 and a library that refuses the program: the library runs on
// its own with the light grey face.
void OldSystemRefused()
{
    if (!LoadDouble())
        return;
    g_double.setUp(0x0231, FALSE);
    g_context = "InitKiv refused";
    CHECK_EQ(InitKiv(g_app), KIV_OK);
    CHECK(SameCalls(g_double.Calls(), {1, 12}));
    HWND dialog = OwnDialog();
    CHECK(Subclassed(dialog));
    CheckFaceColours(dialog, 0x00C0C0C0);
    DestroyWindow(dialog);
    KivSysColorChange();
    ExitKiv(g_app);
    g_context = "refused: nothing more called";
    CHECK(SameCalls(g_double.Calls(), {1, 12}));
}

// A three-dimensional library older than 2.0: -1 and no hooks left.
void OldLibrary()
{
    if (!LoadDouble())
        return;
    g_double.setUp(0x0100, TRUE);
    g_context = "InitKiv with an old library";
    CHECK_EQ(InitKiv(g_app), KIV_ERR_CTL3D);
    CHECK(SameCalls(g_double.Calls(), {1}));
    HWND dialog = OwnDialog();
    CHECK(!Subclassed(dialog));
    DestroyWindow(dialog);
}

// Version 4.0: the library is only asked its version.
void NewerSystem()
{
    if (!LoadDouble())
        return;
    g_double.setUp(0x0231, TRUE);
    g_context = "InitKiv on 4.0";
    CHECK_EQ(InitKiv(g_app), KIV_OK);
    HWND dialog = OwnDialog();
    CheckFaceColours(dialog, GetSysColor(COLOR_BTNFACE));
    DestroyWindow(dialog);
    KivSysColorChange();
    CheckDrawnTemplate(true, 0);
    ExitKiv(g_app);
    g_context = "4.0: only the version asked";
    CHECK(SameCalls(g_double.Calls(), {1}));
}

// No three-dimensional library at all on an old system.
void NoCtl3d()
{
    g_context = "no ctl3d32";
    CHECK(LoadLibraryA("ctl3d32.dll") == nullptr);
    CHECK_EQ(InitKiv(g_app), KIV_OK);
    HWND dialog = OwnDialog();
    CHECK(Subclassed(dialog));
    CheckFaceColours(dialog, 0x00C0C0C0);
    DestroyWindow(dialog);
    ExitKiv(g_app);
}

// --- faults of initialisation: refused hooks

// The system refuses the first or the second hook: InitKiv says so and keeps
// nothing (no hook, no entry, no popup class, no shared objects); a later
// call succeeds.
void HookFailure()
{
    WatchLibrary();
    const int refused[] = {WH_MSGFILTER, WH_CBT};
    for (int type : refused) {
        ClearLog();
        g_refuseHookType = type;
        g_context = type == WH_CBT ? "CBT hook refused" : "message-filter hook refused";
        CHECK_EQ(InitKiv(g_app), KIV_ERR_HOOK);
        auto set = Take(kHookSet);
        auto unhooked = Take(kUnhooked);
        CHECK_EQ(set.size(), type == WH_CBT ? 1 : 0);
        CHECK_EQ(unhooked.size(), set.size());
        if (!set.empty() && !unhooked.empty())
            CHECK_EQ(unhooked[0].handle, set[0].handle);
        CHECK(Take(kFontMade).empty());
        WNDCLASSA wc;
        CHECK(!GetClassInfoA(g_app, "spopup", &wc));
        HWND dialog = OwnDialog();
        CHECK(!Subclassed(dialog));
        DestroyWindow(dialog);
    }
    g_context = "InitKiv after the refusals";
    ClearLog();
    CHECK_EQ(InitKiv(g_app), KIV_OK);
    CHECK_EQ(HooksSetFor(GetCurrentThreadId()), 2);
    // A second call on the same thread keeps its one entry and its hooks.
    CHECK_EQ(InitKiv(g_app), KIV_ERR_INIT);
    CHECK_EQ(HooksSetFor(GetCurrentThreadId()), 2);
    ExitKiv(g_app);
    CHECK_EQ(Take(kUnhooked).size(), 2);
}

// --- dialogs from templates

int FontPoints(HFONT font);

struct DialogSeen {
    HWND dialog = nullptr;
    LPARAM value = 0;
    bool systemFont = false;
    int points = 0;
};
DialogSeen g_dialog;

// Ends a modal dialog with its initialisation value once its loop runs.
INT_PTR CALLBACK EndsWithValueProc(HWND dialog, UINT message, WPARAM, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        g_dialog.dialog = dialog;
        g_dialog.value = lParam;
    {
        // The dialog's font goes with the dialog, so it is read now.
        auto font = reinterpret_cast<HFONT>(SendDlgItemMessageA(dialog, IDOK, WM_GETFONT, 0, 0));
        g_dialog.systemFont = !font || font == GetStockObject(SYSTEM_FONT);
        g_dialog.points = FontPoints(font);
    }
        PostMessageA(dialog, WM_APP, 0, 0);
        return TRUE;
    case WM_APP:
        EndDialog(dialog, g_dialog.value);
        return TRUE;
    default:
        return FALSE;
    }
}

int FontPoints(HFONT font)
{
    LOGFONTA lf = {};
    if (!font || !GetObjectA(font, sizeof lf, &lf))
        return 0;
    return MulDiv(-lf.lfHeight, 72, LogPixelsY());
}

// The point-size byte of a template resource of the program.
int ResourcePointSize(const char* name)
{
    HRSRC found = FindResourceA(g_app, name, reinterpret_cast<LPCSTR>(RT_DIALOG));
    auto bytes = static_cast<const BYTE*>(LockResource(LoadResource(g_app, found)));
    // PLAIN: header 18 bytes, menu 0, class 0, "Plain" and its zero.
    return bytes ? bytes[18 + 2 + 2 + 12] : -1;
}

void Dialogs()
{
    CHECK_EQ(InitKiv(g_app), KIV_OK);

    // Modal dialogs in both modes: the value reaches the procedure and comes
    // back; large mode lays the template out at 10 points without changing
    // the resource, and normal mode after it is at 8 again.
    struct ModalCase {
        const char* what;
        int mode;
        const char* name;
        INT_PTR result;
        int points;
    };
    const ModalCase modal[] = {
        {"normal mode", KIV_MODE_NORMAL, "PLAIN", 4242, 8},
        {"large mode", KIV_MODE_LARGE, "PLAIN", 4242, 10},
        {"normal mode again", KIV_MODE_NORMAL, "PLAIN", 4242, 8},
        {"normal mode, no template", KIV_MODE_NORMAL, "NOSUCH", -1, 0},
        {"large mode, no template", KIV_MODE_LARGE, "NOSUCH", 0, 0},
        // A template without a font is used as it is: the system font, which
        // is also what large mode gives drawn dialogs.
        {"large mode, template without a font", KIV_MODE_LARGE, "NOFONT", 4242, -1},
    };
    for (const ModalCase& c : modal) {
        KivSetDialogMode(c.mode);
        g_dialog = DialogSeen();
        INT_PTR result = KivDialog(g_app, nullptr, c.name, EndsWithValueProc, 4242);
        g_context = c.what;
        CHECK_EQ(result, c.result);
        if (c.points > 0)
            CHECK_EQ(g_dialog.points, c.points);
        if (c.points < 0)
            CHECK(g_dialog.systemFont);
        CHECK_EQ(ResourcePointSize("PLAIN"), 8);
    }

    // Modeless dialogs in large mode, and missing templates.
    {
        HWND dialog = KivCreateDialog(g_app, nullptr, "PLAIN", RecordingProc, 0);
        g_context = "modeless dialog in large mode";
        CHECK(dialog != nullptr);
        CHECK(Subclassed(dialog));
        CHECK_EQ(FontPoints(reinterpret_cast<HFONT>(SendDlgItemMessageA(dialog, IDOK, WM_GETFONT, 0, 0))), 10);
        DestroyWindow(dialog);
        CHECK(KivCreateDialog(g_app, nullptr, "NOSUCH", RecordingProc, 0) == nullptr);
        KivSetDialogMode(KIV_MODE_NORMAL);
        CHECK(KivCreateDialog(g_app, nullptr, "NOSUCH", RecordingProc, 0) == nullptr);
    }

    // Dialogs that do not take the focus, and those that do.
    {
        HWND owner = CreateWindowExA(0, "EDIT", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200,
                                     100, nullptr, nullptr, g_app, nullptr);
        SetForegroundWindow(owner);
        SetFocus(owner);
        Pump();
        struct Case {
            const char* what;
            int takeFocus;
            bool frameMinimised;
            bool visible, focused;
        };
        HWND frame = CreateWindowExA(0, "STATIC", "frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300,
                                     300, nullptr, nullptr, g_app, nullptr);
        const Case cases[] = {
            {"no focus", 0, false, true, false},
            {"taking the focus", 1, false, true, true},
            {"frame minimised", 1, true, false, false},
        };
        for (const Case& c : cases) {
            ShowWindow(frame, c.frameMinimised ? SW_MINIMIZE : SW_SHOWNOACTIVATE);
            KivSetFrameWindow(frame);
            SetFocus(owner);
            HWND dialog = KivCreateNofocusDialog(g_app, nullptr, "PLAIN", RecordingProc, 0, c.takeFocus);
            Pump();
            HWND focus = GetFocus();
            g_context = c.what;
            CHECK(dialog != nullptr);
            CHECK_EQ(IsWindowVisible(dialog) != 0, c.visible);
            CHECK_EQ(focus && (focus == dialog || IsChild(dialog, focus)), c.focused);
            if (!c.focused)
                CHECK(focus == owner);
            DestroyWindow(dialog);
        }
        KivSetFrameWindow(nullptr);
        DestroyWindow(frame);
        g_context = "no-focus dialog without a template";
        CHECK(KivCreateNofocusDialog(g_app, nullptr, "NOSUCH", RecordingProc, 0, 0) == nullptr);
        DestroyWindow(owner);
    }

    // Billboards are shown at once and answer nothing themselves.
    {
        HWND board = KivBillboard(g_app, nullptr, "PLAIN");
        g_context = "billboard";
        CHECK(board != nullptr);
        CHECK(IsWindowVisible(board));
        CHECK(Subclassed(board));
        SendMessageA(board, WM_COMMAND, IDOK, 0);
        CHECK(IsWindow(board));
        DestroyWindow(board);
        CHECK(KivBillboard(g_app, nullptr, "NOSUCH") == nullptr);
    }

    // Drawing into something that is not a window makes nothing.
    g_context = "KivDrawDialog on no window";
    CHECK_EQ(KivDrawDialog(reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0x4321)), "DRAWN"), 0);
    CHECK_EQ(KivDrawDialog(nullptr, "DRAWN"), 0);
    ExitKiv(g_app);
}

// --- the message box, driven through its hook

struct BoxRun {
    void (*act)(HWND box) = nullptr;   // what the hook does once the box runs
    bool endOnHelp = false;            // the hook ends the box itself on Help
    int initCalls = 0;
    int helpCommands = 0;
    int appMessages = 0;
    std::vector<int> buttonIds;
    int defaultId = 0;                 // the button with BS_DEFPUSHBUTTON, 0 none
    int focusId = 0;
    bool closeCommand = false;         // Close in the system menu
    char title[64] = "";
};
BoxRun g_run;

BOOL CALLBACK NoteButton(HWND control, LPARAM)
{
    char cls[32];
    GetClassNameA(control, cls, sizeof cls);
    if (lstrcmpiA(cls, "Button") == 0) {
        int id = GetDlgCtrlID(control);
        g_run.buttonIds.push_back(id);
        if ((GetWindowLongPtrA(control, GWL_STYLE) & 0xF) == BS_DEFPUSHBUTTON)
            g_run.defaultId = id;
    }
    return TRUE;
}

INT_PTR CALLBACK BoxHook(HWND box, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        ++g_run.initCalls;
        GetWindowTextA(box, g_run.title, sizeof g_run.title);
        EnumChildWindows(box, NoteButton, 0);
        PostMessageA(box, WM_APP, 0, 0);
        return TRUE; // the library still initialises the box
    case WM_APP:
        ++g_run.appMessages;
        g_run.focusId = GetDlgCtrlID(GetFocus());
        g_run.closeCommand = GetMenuState(GetSystemMenu(box, FALSE), SC_CLOSE, MF_BYCOMMAND) != 0xFFFFFFFF;
        if (g_run.act)
            g_run.act(box);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == KIV_IDHELP) {
            ++g_run.helpCommands;
            if (g_run.endOnHelp) {
                EndDialog(box, 77);
                return TRUE;
            }
        }
        return FALSE;
    default:
        return FALSE;
    }
}

void Click(HWND box, int id)
{
    PostMessageA(GetDlgItem(box, id), BM_CLICK, 0, 0);
}

int g_clickId = 0;
// A box without the chosen button is ended by the hook with this value, so
// that a box nobody could dismiss fails its check instead of hanging.
const int kNoSuchButton = -100;
void ClickChosen(HWND box)
{
    if (!GetDlgItem(box, g_clickId))
        EndDialog(box, kNoSuchButton);
    else
        Click(box, g_clickId);
}

// Esc, then (should the box still be open) its first button.
void EscapeThenFirst(HWND box)
{
    PostMessageA(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0);
    PostMessageA(GetFocus(), WM_KEYUP, VK_ESCAPE, 0);
    PostMessageA(box, WM_SYSCOMMAND, SC_CLOSE, 0);
    g_run.act = ClickChosen;
    PostMessageA(box, WM_APP, 0, 0);
}

// Enter, then (should the box still be open) the chosen button.
void EnterThenChosen(HWND box)
{
    PostMessageA(GetFocus(), WM_KEYDOWN, VK_RETURN, 0);
    PostMessageA(GetFocus(), WM_KEYUP, VK_RETURN, 0);
    g_run.act = ClickChosen;
    PostMessageA(box, WM_APP, 0, 0);
}

// A command for every identifier of a button the box does not show, then
// the chosen button.
void StrayCommandsThenChosen(HWND box)
{
    for (int id = IDOK; id <= KIV_IDALL; ++id) {
        if (!GetDlgItem(box, id))
            PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    }
    g_run.act = ClickChosen;
    PostMessageA(box, WM_APP, 0, 0);
}

void HelpThenOk(HWND box)
{
    Click(box, KIV_IDHELP);
    g_run.act = ClickChosen;
    PostMessageA(box, WM_APP, 0, 0);
}

int RunBox(const char* text, const char* caption, UINT style, UINT options,
           void (*act)(HWND), int clickId = 0)
{
    g_run = BoxRun();
    g_run.act = act;
    g_clickId = clickId;
    return KivMsgBox(nullptr, text, caption, style, options, BoxHook);
}

// A box opened from the hook of another box: each keeps its own hook.
int g_innerResult = 0;
int g_outerAppMessagesAfterInner = 0;
INT_PTR CALLBACK InnerHook(HWND box, UINT message, WPARAM, LPARAM)
{
    if (message == WM_INITDIALOG)
        PostMessageA(box, WM_APP + 1, 0, 0);
    if (message == WM_APP + 1)
        Click(box, IDNO);
    return FALSE;
}

void OpenInnerBox(HWND box)
{
    int before = g_run.appMessages;
    g_innerResult = KivMsgBox(box, "Inner", "Inner", MB_YESNO, 0, InnerHook);
    g_outerAppMessagesAfterInner = before;
    g_run.act = EscapeThenFirst;
    g_clickId = IDOK;
    PostMessageA(box, WM_APP, 0, 0);
}

void MessageBoxes()
{
    CHECK_EQ(InitKiv(g_app), KIV_OK);

    // Every button of every set ends the box with its identifier.
    struct SetCase {
        UINT style;
        std::vector<int> ids;
        int escapeResult; // Esc or the close command, then the first button
    };
    const SetCase sets[] = {
        {MB_OK, {IDOK}, IDOK},
        {MB_OKCANCEL, {IDOK, IDCANCEL}, IDCANCEL},
        {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}, IDABORT},
        {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}, IDCANCEL},
        {MB_YESNO, {IDYES, IDNO}, IDYES},
        {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, IDCANCEL},
        {KIVMB_YESNOALL, {IDYES, IDNO, KIV_IDALL}, IDYES},
        {KIVMB_YESNOALLCANCEL, {IDYES, IDNO, KIV_IDALL, IDCANCEL}, IDCANCEL},
        // Sets 8 to 15 name no buttons: they show OK, so the box can be
        // dismissed.
        {8, {IDOK}, IDOK},
        {15, {IDOK}, IDOK},
    };
    for (const SetCase& c : sets) {
        char context[64];
        std::snprintf(context, sizeof context, "button set %u", c.style);
        for (int id : c.ids) {
            int result = RunBox("Which one?", "Set", c.style, 0, ClickChosen, id);
            g_context = context;
            CHECK_EQ(result, id);
            CHECK(g_run.buttonIds == c.ids);
            CHECK_EQ(g_run.defaultId, c.ids[0]);
            CHECK_EQ(g_run.focusId, c.ids[0]);
        }
        bool hasCancel = c.escapeResult == IDCANCEL;
        int result = RunBox("Escape?", "Set", c.style, 0, EscapeThenFirst, c.ids[0]);
        CHECK_EQ(result, c.escapeResult);
        CHECK_EQ(g_run.closeCommand, hasCancel);
        // Commands for buttons the box does not show leave it open.
        result = RunBox("Stray?", "Set", c.style, 0, StrayCommandsThenChosen, c.ids.back());
        CHECK_EQ(result, c.ids.back());
    }

    // Default buttons, counted across the Help button; none beyond the last.
    // Enter presses the default button; without one it does nothing, even
    // though the system then sends OK's identifier, so the box ends with the
    // button clicked after it.
    {
        struct DefaultCase {
            const char* what;
            UINT style, options;
            int defaultId, focusId, endWith;
            int enterResult; // Enter, then endWith
        };
        const DefaultCase cases[] = {
            {"second of OK Cancel", MB_OKCANCEL | MB_DEFBUTTON2, 0, IDCANCEL, IDCANCEL, IDOK,
             IDCANCEL},
            {"third of Yes No", MB_YESNO | MB_DEFBUTTON3, 0, 0, IDYES, IDNO, IDNO},
            {"fourth of Abort Retry Ignore", MB_ABORTRETRYIGNORE, KIVMB_DEFBUTTON4, 0, IDABORT,
             IDRETRY, IDRETRY},
            {"second of OK alone", MB_OK | MB_DEFBUTTON2, 0, 0, IDOK, IDOK, IDOK},
            {"fourth is Help", MB_ABORTRETRYIGNORE, KIVMB_HELP | KIVMB_DEFBUTTON4, KIV_IDHELP,
             KIV_IDHELP, IDABORT, IDABORT},
        };
        for (const DefaultCase& c : cases) {
            RunBox("Default?", "Default", c.style, c.options, ClickChosen, c.endWith);
            g_context = c.what;
            CHECK_EQ(g_run.defaultId, c.defaultId);
            CHECK_EQ(g_run.focusId, c.focusId);
            int result = RunBox("Enter?", "Default", c.style, c.options, EnterThenChosen, c.endWith);
            g_context = c.what;
            CHECK_EQ(result, c.enterResult);
        }
    }

    // Help does not end the box; a hook may end it on Help itself.
    {
        int result = RunBox("Help?", "Help", MB_OKCANCEL, KIVMB_HELP, HelpThenOk, IDOK);
        g_context = "Help leaves the box open";
        CHECK_EQ(result, IDOK);
        CHECK_EQ(g_run.helpCommands, 1);
        CHECK(g_run.buttonIds == std::vector<int>({IDOK, IDCANCEL, KIV_IDHELP}));
        g_run = BoxRun();
        g_run.endOnHelp = true;
        g_run.act = [](HWND box) { Click(box, KIV_IDHELP); };
        result = KivMsgBox(nullptr, "Help?", "Help", KIVMB_YESNOALLCANCEL, KIVMB_HELP, BoxHook);
        g_context = "a hook acting on Help";
        CHECK_EQ(result, 77);
    }

    // No caption: "Error".
    RunBox("No caption", nullptr, MB_OK, 0, ClickChosen, IDOK);
    g_context = "caption";
    CHECK(std::strcmp(g_run.title, "Error") == 0);

    // A system-modal stop box without options goes to the system's box; with
    // the Help option it is the library's.
    {
        g_box = BoxSeen();
        SetTimer(nullptr, 0, 20, InspectBox);
        int result = RunBox("System box", "kivtest box", MB_SYSTEMMODAL | MB_ICONHAND, 0, nullptr);
        g_context = "system-modal stop box";
        CHECK_EQ(result, IDOK);
        CHECK(g_box.found);
        CHECK_EQ(g_run.initCalls, 0);
        result = RunBox("Library box", "kivtest box", MB_SYSTEMMODAL | MB_ICONHAND, KIVMB_HELP,
                        ClickChosen, IDOK);
        g_context = "system-modal stop box with Help";
        CHECK_EQ(result, IDOK);
        CHECK_EQ(g_run.initCalls, 1);
        CHECK(g_run.buttonIds == std::vector<int>({IDOK, KIV_IDHELP}));
    }

    // A box opened from another box's hook keeps its own state, and the
    // outer box goes on with its own hook and Cancel afterwards.
    {
        int result = RunBox("Outer", "Outer", MB_OKCANCEL, 0, OpenInnerBox);
        g_context = "box inside a box";
        CHECK_EQ(g_innerResult, IDNO);
        CHECK_EQ(result, IDCANCEL);
        // The outer hook, not the inner one, heard the message posted after
        // the inner box ended.
        CHECK_EQ(g_run.appMessages, g_outerAppMessagesAfterInner + 1);
    }
    ExitKiv(g_app);
}

// --- help keys and popup help

// The program's own hooks, installed before the library's: they must still
// be called through the library's.
struct ProgramHooks {
    HHOOK cbt = nullptr, filter = nullptr;
    int cbtCalls = 0, filterCalls = 0;
};
ProgramHooks g_programHooks;

LRESULT CALLBACK ProgramCbt(int code, WPARAM wParam, LPARAM lParam)
{
    ++g_programHooks.cbtCalls;
    return CallNextHookEx(g_programHooks.cbt, code, wParam, lParam);
}

LRESULT CALLBACK ProgramFilter(int code, WPARAM wParam, LPARAM lParam)
{
    ++g_programHooks.filterCalls;
    return CallNextHookEx(g_programHooks.filter, code, wParam, lParam);
}

struct HelpRun {
    int helpRequests = 0;
    int editF1 = 0;
    WNDPROC editProc = nullptr;
    int step = 0;
    std::vector<int> failuresAtStep;
};
HelpRun g_help;
char g_longHelp[700];
const char g_shortHelp[] = "Help given by address.";

LRESULT CALLBACK EditWatcher(HWND edit, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYDOWN && wParam == VK_F1)
        ++g_help.editF1;
    return CallWindowProcA(g_help.editProc, edit, message, wParam, lParam);
}

// F1 in the edit control of a modal dialog.
INT_PTR CALLBACK F1Proc(HWND dialog, UINT message, WPARAM, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        HWND edit = GetDlgItem(dialog, IDC_T_EDIT);
        g_help.editProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditWatcher)));
        SetFocus(edit);
        PostMessageA(edit, WM_KEYDOWN, VK_F1, 0);
        PostMessageA(edit, WM_KEYUP, VK_F1, 0);
        PostMessageA(dialog, WM_APP, 0, 0);
        return FALSE;
    }
    case KIVM_HELP:
        ++g_help.helpRequests;
        return TRUE;
    case WM_APP:
        // Posted once more: the help request, posted while the key was
        // filtered, is then ahead of it.
        PostMessageA(dialog, WM_APP + 1, 0, 0);
        return TRUE;
    case WM_APP + 1:
        EndDialog(dialog, 1);
        return TRUE;
    default:
        return FALSE;
    }
}

HWND FindPopup()
{
    return FindWindowA("spopup", nullptr);
}

// What a popup for this text must measure, by the library's rule.
SIZE PopupSizeFor(const char* text)
{
    HDC dc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    HFONT font = CreateFontA(-MulDiv(8, LogPixelsY(), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                             ANSI_CHARSET, OUT_CHARACTER_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY,
                             VARIABLE_PITCH | FF_SWISS, "Helv");
    HGDIOBJ old = SelectObject(dc, font);
    RECT r = {0, 0, 160, 0};
    DrawTextA(dc, text, -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    SIZE size = {r.right - r.left + 4 + 24, r.bottom - r.top + 24};
    return size;
}

void CheckPopupRect(HWND popup, int x, int y, SIZE size)
{
    RECT r = {};
    GetWindowRect(popup, &r);
    CHECK_EQ(r.left, x);
    CHECK_EQ(r.top, y);
    CHECK_EQ(r.right - r.left, size.cx);
    CHECK_EQ(r.bottom - r.top, size.cy);
}

void Post(HWND dialog, int id, UINT message, int x = 5, int y = 5)
{
    PostMessageA(GetDlgItem(dialog, id), message, 0, MAKELPARAM(x, y));
}

POINT ScreenPointOf(HWND dialog, int id, int x, int y)
{
    POINT p = {x, y};
    ClientToScreen(GetDlgItem(dialog, id), &p);
    return p;
}

// Whether any pixel of the popup's client area has the colour.
bool PopupShows(HWND popup, COLORREF colour)
{
    RECT client;
    GetClientRect(popup, &client);
    HDC dc = GetDC(popup);
    bool found = false;
    for (int y = 0; y < client.bottom && !found; ++y)
        for (int x = 0; x < client.right && !found; ++x)
            found = GetPixel(dc, x, y) == colour;
    ReleaseDC(popup, dc);
    return found;
}

// Each step checks what the last one did and posts the next clicks; posted
// messages keep their order, so the hook has seen the clicks before the
// next step runs.
void PopupStep(HWND dialog)
{
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    HWND popup = FindPopup();
    char context[48];
    std::snprintf(context, sizeof context, "popup help step %d", g_help.step);
    g_context = context;
    switch (g_help.step) {
    case 0:
        Post(dialog, IDC_T_HELPRES, WM_RBUTTONDOWN);
        break;
    case 1: {
        // From the string table, next to the pointer, with the capture.
        CHECK(popup != nullptr);
        POINT at = ScreenPointOf(dialog, IDC_T_HELPRES, 5 + 2, 5 + 2);
        if (popup) {
            CheckPopupRect(popup, at.x, at.y, PopupSizeFor("Help from the string table of the program."));
            CHECK(!IsWindowEnabled(popup));
            CHECK(PopupShows(popup, 0x0000FFFF));
            RECT client;
            GetClientRect(popup, &client);
            RECT window;
            GetWindowRect(popup, &window);
            CHECK_EQ(client.right, window.right - window.left - 10);
            CHECK_EQ(client.bottom, window.bottom - window.top - 10);
        }
        CHECK(GetCapture() == GetDlgItem(dialog, IDC_T_HELPRES));
        Post(dialog, IDC_T_HELPRES, WM_RBUTTONUP);
        break;
    }
    case 2: {
        CHECK(popup == nullptr);
        // The pointer at the screen's bottom right corner.
        POINT origin = ScreenPointOf(dialog, IDC_T_HELPADDR, 0, 0);
        Post(dialog, IDC_T_HELPADDR, WM_RBUTTONDOWN, sw - 1 - origin.x, sh - 1 - origin.y);
        break;
    }
    case 3: {
        CHECK(popup != nullptr);
        SIZE size = PopupSizeFor(g_shortHelp);
        if (popup)
            CheckPopupRect(popup, sw - size.cx, sh - size.cy, size);
        // The release is swallowed wherever it happens; a second release
        // with no popup open is swallowed as well.
        Post(dialog, IDC_T_HELPADDR, WM_RBUTTONUP);
        Post(dialog, IDC_T_HELPADDR, WM_RBUTTONUP);
        break;
    }
    case 4:
        CHECK(popup == nullptr);
        // The left button held: no popup.
        Post(dialog, IDC_T_HELDLABEL, WM_LBUTTONDOWN);
        Post(dialog, IDC_T_HELPRES, WM_RBUTTONDOWN);
        break;
    case 5:
        CHECK(popup == nullptr);
        Post(dialog, IDC_T_HELDLABEL, WM_LBUTTONUP);
        Post(dialog, IDC_T_HELPRES, WM_RBUTTONUP);
        // No help for this control.
        Post(dialog, IDC_T_NOHELP, WM_RBUTTONDOWN);
        break;
    case 6:
        CHECK(popup == nullptr);
        Post(dialog, IDC_T_NOHELP, WM_RBUTTONUP);
        // A text longer than the buffer is cut to 511 characters.
        Post(dialog, IDC_T_HELPLONG, WM_RBUTTONDOWN, 0, 0);
        break;
    case 7: {
        CHECK(popup != nullptr);
        char cut[512];
        lstrcpynA(cut, g_longHelp, sizeof cut);
        SIZE size = PopupSizeFor(cut);
        POINT at = ScreenPointOf(dialog, IDC_T_HELPLONG, 2, 2);
        if (popup)
            CheckPopupRect(popup, at.x, at.y > sh - size.cy ? sh - size.cy : at.y, size);
        Post(dialog, IDC_T_HELPLONG, WM_RBUTTONUP);
        KivSetPopupHelpColours(RGB(255, 255, 255), RGB(0, 0, 128));
        Post(dialog, IDC_T_HELPRES, WM_RBUTTONDOWN);
        break;
    }
    case 8:
        CHECK(popup != nullptr);
        if (popup) {
            CHECK(PopupShows(popup, RGB(255, 255, 255)));
            CHECK(PopupShows(popup, RGB(0, 0, 128)));
            CHECK(!PopupShows(popup, 0x0000FFFF));
        }
        // A left click closes it too.
        Post(dialog, IDC_T_HELDLABEL, WM_LBUTTONDOWN);
        Post(dialog, IDC_T_HELDLABEL, WM_LBUTTONUP);
        break;
    default:
        CHECK(popup == nullptr);
        EndDialog(dialog, 1);
        return;
    }
    ++g_help.step;
    PostMessageA(dialog, WM_APP, 0, 0);
}

INT_PTR CALLBACK PopupProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        PostMessageA(dialog, WM_APP, 0, 0);
        return TRUE;
    case WM_APP:
        PopupStep(dialog);
        return TRUE;
    case KIVM_GETHELPTEXT: {
        LONG_PTR reply = 0;
        switch (wParam) {
        case IDC_T_HELPRES:
            reply = IDS_T_HELP;
            break;
        case IDC_T_HELPADDR:
            reply = reinterpret_cast<LONG_PTR>(g_shortHelp);
            break;
        case IDC_T_HELPLONG:
            reply = reinterpret_cast<LONG_PTR>(g_longHelp);
            break;
        default:
            break;
        }
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, reply);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

void Help()
{
    g_programHooks.cbt = SetWindowsHookExA(WH_CBT, ProgramCbt, nullptr, GetCurrentThreadId());
    g_programHooks.filter = SetWindowsHookExA(WH_MSGFILTER, ProgramFilter, nullptr, GetCurrentThreadId());
    CHECK_EQ(InitKiv(g_app), KIV_OK);

    g_help = HelpRun();
    KivDialog(g_app, nullptr, "PLAIN", F1Proc, 0);
    g_context = "F1 in an edit control";
    CHECK_EQ(g_help.helpRequests, 1);
    CHECK_EQ(g_help.editF1, 0);

    for (size_t i = 0; i + 1 < sizeof g_longHelp; ++i)
        g_longHelp[i] = (i % 7 == 6) ? ' ' : static_cast<char>('a' + i % 26);
    g_help = HelpRun();
    KivDialog(g_app, nullptr, "HELPDLG", PopupProc, 0);
    g_context = "popup help";
    CHECK_EQ(g_help.step, 9);

    g_context = "the program's earlier hooks";
    CHECK(g_programHooks.cbtCalls > 0);
    CHECK(g_programHooks.filterCalls > 0);
    ExitKiv(g_app);
    UnhookWindowsHookEx(g_programHooks.cbt);
    UnhookWindowsHookEx(g_programHooks.filter);
}

// --- MDI dialogs

struct MdiSeen {
    HWND made = nullptr;
    std::vector<LPARAM> reports;
};
MdiSeen g_mdi;

LRESULT CALLBACK MdiChildProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: {
        auto create = static_cast<MDICREATESTRUCTA*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        g_mdi.made = KivMDIDialog(hwnd, "MDIFORM", create);
        break;
    }
    case KIVM_SIZECHANGED:
        g_mdi.reports.push_back(lParam);
        return 0;
    default:
        break;
    }
    return DefKivMDIDlgProc(hwnd, message, wParam, lParam);
}

HWND MakeMdiChild(HWND client, DWORD style, int cx = 0, int cy = 0)
{
    MDICREATESTRUCTA mcs = {};
    mcs.szClass = "kivtest_mdichild";
    mcs.szTitle = "child";
    mcs.hOwner = g_app;
    mcs.x = 10;
    mcs.y = 10;
    mcs.cx = cx;
    mcs.cy = cy;
    mcs.style = style;
    return reinterpret_cast<HWND>(SendMessageA(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
}

KivWindInfo ReadWindInfo(HWND window)
{
    KivWindInfo info = {};
    auto memory = static_cast<HGLOBAL>(GetPropA(window, "kiv_windinfo"));
    if (auto p = static_cast<KivWindInfo*>(memory ? GlobalLock(memory) : nullptr)) {
        info = *p;
        GlobalUnlock(memory);
    }
    return info;
}

void Resize(HWND window, int dx, int dy)
{
    RECT r;
    GetWindowRect(window, &r);
    SetWindowPos(window, nullptr, 0, 0, r.right - r.left + dx, r.bottom - r.top + dy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MdiDialogs()
{
    CHECK_EQ(InitKiv(g_app), KIV_OK);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = MdiChildProc;
    wc.hInstance = g_app;
    wc.lpszClassName = "kivtest_mdichild";
    RegisterClassA(&wc);
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "kivtest_mdiframe";
    RegisterClassA(&wc);
    HWND frame = CreateWindowExA(0, "kivtest_mdiframe", "frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                 900, 700, nullptr, nullptr, g_app, nullptr);
    CLIENTCREATESTRUCT ccs = {};
    HWND client = CreateWindowExA(0, "MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                                  880, 650, frame, nullptr, g_app, &ccs);

    // Made at its natural size, which is also the smallest it can be dragged to.
    g_mdi = MdiSeen();
    HWND child = MakeMdiChild(client, 0);
    g_context = "MDI dialog";
    CHECK(child != nullptr);
    CHECK(g_mdi.made == child);
    CHECK(GetDlgItem(child, IDC_T_MDIEDIT) != nullptr);
    KivWindInfo info = ReadWindInfo(child);
    RECT r;
    GetWindowRect(child, &r);
    CHECK_EQ(r.right - r.left, info.minWidth);
    CHECK_EQ(r.bottom - r.top, info.minHeight);
    CHECK(info.font != nullptr);
    RECT c;
    GetClientRect(child, &c);
    CHECK_EQ(info.currentWidth, c.right);
    CHECK_EQ(info.currentHeight, c.bottom);
    MINMAXINFO mmi = {};
    SendMessageA(child, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    CHECK_EQ(mmi.ptMinTrackSize.x, info.minWidth);
    CHECK_EQ(mmi.ptMinTrackSize.y, info.minHeight);

    // Size changes are reported as signed differences of the client size.
    struct Case {
        const char* what;
        int dx, dy;
        LPARAM report;
    };
    const Case cases[] = {
        {"30 pixels wider", 30, 0, 0x0000001E},
        {"10 pixels higher", 0, 10, 0x000A0000},
        {"2 pixels lower", 0, -2, static_cast<LPARAM>(0xFFFE0000u)},
        // Not below the natural size: 8 pixels of the 13 asked for.
        {"back to the natural size and beyond", -30, -13, static_cast<LPARAM>(0xFFF8FFE2u)},
    };
    for (const Case& k : cases) {
        g_mdi.reports.clear();
        Resize(child, k.dx, k.dy);
        g_context = k.what;
        CHECK_EQ(g_mdi.reports.size(), 1);
        if (!g_mdi.reports.empty())
            CHECK_EQ(g_mdi.reports[0], k.report);
    }

    // The size asked for in the creation record; 0 and CW_USEDEFAULT take
    // the natural size. The controls hear once how far the window is from
    // the layout drawn, and nothing when it is the natural size.
    {
        const int naturalWidth = info.minWidth, naturalHeight = info.minHeight;
        struct SizeCase {
            const char* what;
            int cx, cy;
            int width, height;   // outer size expected
        };
        const SizeCase sizes[] = {
            {"CW_USEDEFAULT for both", CW_USEDEFAULT, CW_USEDEFAULT, naturalWidth, naturalHeight},
            {"CW_USEDEFAULT width", CW_USEDEFAULT, naturalHeight + 40, naturalWidth, naturalHeight + 40},
            {"CW_USEDEFAULT height", naturalWidth + 60, CW_USEDEFAULT, naturalWidth + 60, naturalHeight},
            {"0 height", naturalWidth + 60, 0, naturalWidth + 60, naturalHeight},
        };
        for (const SizeCase& k : sizes) {
            g_mdi = MdiSeen();
            HWND sized = MakeMdiChild(client, 0, k.cx, k.cy);
            g_context = k.what;
            CHECK(sized != nullptr && g_mdi.made == sized);
            RECT outer;
            GetWindowRect(sized, &outer);
            CHECK_EQ(outer.right - outer.left, k.width);
            CHECK_EQ(outer.bottom - outer.top, k.height);
            KivWindInfo made = ReadWindInfo(sized);
            CHECK_EQ(made.minWidth, naturalWidth);
            CHECK_EQ(made.minHeight, naturalHeight);
            const bool natural = k.width == naturalWidth && k.height == naturalHeight;
            CHECK_EQ(g_mdi.reports.size(), natural ? 0 : 1);
            if (!natural && !g_mdi.reports.empty())
                CHECK_EQ(g_mdi.reports[0], MAKELPARAM(k.width - naturalWidth, k.height - naturalHeight));
            SendMessageA(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(sized), 0);
        }
    }

    // The record and its font go with the window.
    HFONT font = info.font;
    SendMessageA(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(child), 0);
    g_context = "MDI dialog destroyed";
    CHECK_EQ(GetObjectType(font), 0);

    // Made minimised: nothing is reported while it is made, nor while it is
    // minimised.
    g_mdi = MdiSeen();
    child = MakeMdiChild(client, WS_MINIMIZE);
    g_context = "minimised MDI dialog";
    CHECK(child != nullptr && IsIconic(child));
    CHECK_EQ(g_mdi.reports.size(), 0);
    g_mdi.reports.clear();
    SendMessageA(client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(child), 0);
    CHECK(!IsIconic(child));
    // It comes back at the size its MDI client chose: the controls hear once
    // how far that is from the layout drawn.
    GetClientRect(child, &c);
    CHECK_EQ(g_mdi.reports.size(), 1);
    if (!g_mdi.reports.empty())
        CHECK_EQ(g_mdi.reports[0], MAKELPARAM(c.right - info.currentWidth, c.bottom - info.currentHeight));
    g_mdi.reports.clear();
    Resize(child, 30, 0);
    CHECK_EQ(g_mdi.reports.size(), 1);
    if (!g_mdi.reports.empty())
        CHECK_EQ(g_mdi.reports[0], 0x0000001E);

    g_context = "MDI dialog without a template";
    HWND plain = CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 10, 10, frame, nullptr, g_app, nullptr);
    CHECK(KivMDIDialog(plain, "NOSUCH", nullptr) == nullptr);
    DestroyWindow(frame);
    ExitKiv(g_app);
}

struct Group {
    const char* name;
    void (*run)();
};

const Group kGroups[] = {
    {"lifecycle", Lifecycle},
    {"threads", Threads},
    {"drawing", Drawing},
    {"oldsystem", OldSystem},
    {"oldsystem-refused", OldSystemRefused},
    {"oldlibrary", OldLibrary},
    {"newersystem", NewerSystem},
    {"noctl3d", NoCtl3d},
    {"hookfailure", HookFailure},
    {"dialogs", Dialogs},
    {"msgbox", MessageBoxes},
    {"help", Help},
    {"mdi", MdiDialogs},
};

} // namespace

int main(int argc, char** argv)
{
    g_app = GetModuleHandleA(nullptr);
    if (argc < 2) {
        std::printf("usage: kivtest <group>\n");
        return 2;
    }
    for (const Group& g : kGroups) {
        if (std::strcmp(g.name, argv[1]) == 0) {
            g.run();
            std::printf("%s: %s\n", g.name, g_failures ? "FAILED" : "passed");
            return g_failures ? 1 : 0;
        }
    }
    std::printf("unknown group %s\n", argv[1]);
    return 2;
}
