// Demonstration of kiv32: an MDI frame window with an MDI dialog, a window
// whose controls the library draws from a template, a library dialog placed
// on the frame with popup help on its controls, and the library's message
// box with Help and "&All".
//
//   kivdemo.exe [--show=msgbox|--show=popup]   opens the box or a popup at once
//                                              (for screenshots)
#include <windows.h>

#include "kiv32.h"
#include "kivdemo_ids.h"

namespace {

// Set first thing in WinMain. RegisterWindowClass, the frame's WM_CREATE and OpenNote read it
// afterwards.
HINSTANCE g_instance;
HWND g_frame;
// Stays null until the frame's WM_CREATE makes the MDI client. DefFrameProcA gets it for every
// frame message, so those that arrive earlier are passed a null client.
HWND g_mdiClient;

// Posted by WinMain for --show=msgbox, so the box opens only once the message loop runs and not
// while start-up is still under way.
const UINT kShowMessageBox = WM_APP + 1;

// Its address is handed back through DWLP_MSGRESULT, so the text needs static storage to outlive
// the dialog procedure's return.
const char kOkHelp[] = "Closes this box. Hold the right mouse button on a control of a library "
                       "dialog to read what it does.";

// The library's box: Yes, No, All and Cancel, a Help button that leaves the
// box open, and a hook that answers Help with a second box.
INT_PTR CALLBACK MessageBoxHook(HWND box, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_COMMAND && LOWORD(wParam) == KIV_IDHELP) {
        // The help box is owned by the first box, which stays open underneath it.
        KivMsgBox(box, "Yes replaces this file, All replaces every file without asking again.",
                  "Help", MB_OK | MB_ICONINFORMATION, 0, nullptr);
        // TRUE marks the Help command as handled by the hook. Every other message returns FALSE.
        return TRUE;
    }
    return FALSE;
}

void ShowReplaceBox(HWND owner)
{
    KivMsgBox(owner, "The file \"order.txt\" exists already.\rReplace it?", "Saving orders",
              KIVMB_YESNOALLCANCEL | MB_ICONQUESTION, KIVMB_HELP, MessageBoxHook);
}

INT_PTR CALLBACK AboutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    // The library's help request on this dialog opens the same replace box the frame shows.
    case KIVM_HELP:
        ShowReplaceBox(dialog);
        return TRUE;
    case KIVM_GETHELPTEXT:
        // A text by address for OK; none for the other controls.
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT,
                          LOWORD(wParam) == IDOK ? reinterpret_cast<LONG_PTR>(kOkHelp) : 0);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            // This dialog is modeless, so it ends with DestroyWindow. The message loop checks
            // IsWindow because this handle goes stale.
            DestroyWindow(dialog);
            return TRUE;
        }
        break;
    default:
        break;
    }
    return FALSE;
}

LRESULT CALLBACK FormProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
        case IDCANCEL:
            DestroyWindow(hwnd);
            return 0;
        case IDC_KIVHELP:
            MessageBoxA(hwnd, "Fill in the order and press OK.", "Order form", MB_OK);
            return 0;
        default:
            break;
        }
        break;
    // Statics and buttons get the button-face background, matching the class brush. The returned
    // system brush belongs to the system and must not be deleted.
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    default:
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The MDI child that the library turns into a dialog: its notes grow and
// shrink with the window.
LRESULT CALLBACK NoteProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: {
        // For an MDI child, lpCreateParams of the CREATESTRUCT points to the MDICREATESTRUCT sent
        // with WM_MDICREATE. Returning -1 cancels the child's creation.
        auto create = static_cast<MDICREATESTRUCTA*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        if (!KivMDIDialog(hwnd, "NOTEFORM", create))
            return -1;
        SetDlgItemTextA(hwnd, IDC_DEMO_TITLE, "Delivery");
        SetDlgItemTextA(hwnd, IDC_DEMO_NOTES, "Leave the parcel with the neighbour.");
        return 0;
    }
    case KIVM_SIZECHANGED: {
        HWND notes = GetDlgItem(hwnd, IDC_DEMO_NOTES);
        RECT r;
        GetWindowRect(notes, &r);
        // The low and high words are read as signed changes. For a shrink of 10 pixels the low
        // word is 0xFFF6, which the short cast turns into -10 rather than 65526.
        SetWindowPos(notes, nullptr, 0, 0, r.right - r.left + static_cast<short>(LOWORD(lParam)),
                     r.bottom - r.top + static_cast<short>(HIWORD(lParam)), SWP_NOMOVE | SWP_NOZORDER);
        return 0;
    }
    default:
        break;
    }
    // Every message this procedure does not answer goes to the library's MDI dialog procedure
    // instead of DefMDIChildProc.
    return DefKivMDIDlgProc(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: {
        // The zeroed structure gives the client no window menu and child identifiers from 0.
        CLIENTCREATESTRUCT ccs = {};
        g_mdiClient = CreateWindowExA(0, "MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                                      0, 0, 0, 0, hwnd, nullptr, g_instance, &ccs);
        // break rather than return, so DefFrameProcA also sees WM_CREATE.
        break;
    }
    case kShowMessageBox:
        ShowReplaceBox(hwnd);
        return 0;
    case WM_SYSCOLORCHANGE:
        KivSysColorChange();
        break;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefFrameProcA(hwnd, g_mdiClient, message, wParam, lParam);
}

void OpenNote()
{
    MDICREATESTRUCTA mcs = {};
    mcs.szClass = "kivdemo_note";
    mcs.szTitle = "";
    mcs.hOwner = g_instance;
    mcs.x = 480;
    mcs.y = 20;
    mcs.cx = 360; // wider than the template: the notes are widened to match
    // Sending WM_MDICREATE to the client creates a NoteProc child, whose WM_CREATE turns it into
    // the NOTEFORM dialog.
    SendMessageA(g_mdiClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs));
}

ATOM RegisterWindowClass(const char* name, WNDPROC proc, int background)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = proc;
    wc.hInstance = g_instance;
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    // Win32 takes a system colour index plus one as a class background brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(background + 1));
    wc.lpszClassName = name;
    return RegisterClassA(&wc);
}

void FillForm(HWND form)
{
    SetDlgItemTextA(form, IDC_DEMO_NAME, "Ada Example");
    SetDlgItemTextA(form, IDC_DEMO_ADDRESS, "12 Long Lane\r\nLittle Hamlet");
    static const char* const kItems[] = {"Lamp", "Kettle", "Teapot", "Umbrella"};
    for (const char* item : kItems)
        SendDlgItemMessageA(form, IDC_DEMO_ITEMS, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    // Selects the second item, "Kettle".
    SendDlgItemMessageA(form, IDC_DEMO_ITEMS, LB_SETCURSEL, 1, 0);
    static const char* const kShipping[] = {"Post", "Courier", "Collect"};
    for (const char* way : kShipping)
        SendDlgItemMessageA(form, IDC_DEMO_SHIPPING, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(way));
    SendDlgItemMessageA(form, IDC_DEMO_SHIPPING, CB_SETCURSEL, 0, 0);
    CheckDlgButton(form, IDC_DEMO_GIFT, BST_CHECKED);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int show)
{
    g_instance = instance;
    // No other library call comes before this succeeds. ExitKiv is called only on this success
    // path, after the loop.
    int status = InitKiv(instance);
    if (status != KIV_OK) {
        MessageBoxA(nullptr, "The dialog library could not be initialised.", "kiv32 demonstration",
                    MB_OK | MB_ICONSTOP);
        return 1;
    }

    RegisterWindowClass("kivdemo_frame", FrameProc, COLOR_APPWORKSPACE);
    RegisterWindowClass("kivdemo_form", FormProc, COLOR_BTNFACE);
    RegisterWindowClass("kivdemo_note", NoteProc, COLOR_BTNFACE);

    g_frame = CreateWindowA("kivdemo_frame", "kiv32 demonstration", WS_OVERLAPPEDWINDOW, 40, 40, 900,
                            640, nullptr, nullptr, instance, nullptr);
    // The frame is handed to the library before the note, the form and the about dialog are made.
    KivSetFrameWindow(g_frame);
    ShowWindow(g_frame, show);

    // A plain window of the program; the library lays the template out in it
    // and says how large the window must be.
    OpenNote();
    HWND form = CreateWindowExA(0, "kivdemo_form", "", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 80, 370,
                                100, 100, g_frame, nullptr, instance, nullptr);
    // The needed width comes back in the low word and the height in the high word.
    DWORD size = KivDrawDialog(form, "ORDERFORM");
    SetWindowPos(form, nullptr, 0, 0, LOWORD(size), HIWORD(size), SWP_NOMOVE | SWP_NOZORDER);
    FillForm(form);
    ShowWindow(form, SW_SHOW);

    // The handle may be null. The popup post and the message loop test it before use.
    HWND about = KivCreateDialog(instance, g_frame, "ABOUTBOX", AboutProc, 0);
    ShowWindow(about, SW_SHOW);

    // lstrcmpA compares the whole command line, so an option works only when it is given alone.
    if (lstrcmpA(commandLine, "--show=msgbox") == 0)
        PostMessageA(g_frame, kShowMessageBox, 0, 0);
    if (lstrcmpA(commandLine, "--show=popup") == 0 && about)
        PostMessageA(GetDlgItem(about, IDOK), WM_RBUTTONDOWN, 0, MAKELPARAM(20, 8));

    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        // The about dialog gets its keyboard messages first, while its window still exists.
        if (about && IsWindow(about) && IsDialogMessageA(about, &msg))
            continue;
        // MDI system keys go to the client before ordinary translation.
        if (TranslateMDISysAccel(g_mdiClient, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    ExitKiv(instance);
    return 0;
}
