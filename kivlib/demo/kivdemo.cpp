// Demonstration of kiv32: a frame window, a window whose controls the library
// draws from a template, and a library dialog placed on the frame.
#include <windows.h>

#include "kiv32.h"
#include "kivdemo_ids.h"

namespace {

HINSTANCE g_instance;
HWND g_frame;

INT_PTR CALLBACK AboutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case KIVM_HELP:
        MessageBoxA(dialog, "The Help button of a library dialog asks for help with KIVM_HELP.",
                    "Help", MB_OK | MB_ICONINFORMATION);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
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
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    default:
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SYSCOLORCHANGE:
        KivSysColorChange();
        break;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

ATOM RegisterWindowClass(const char* name, WNDPROC proc, int background)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = proc;
    wc.hInstance = g_instance;
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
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
    SendDlgItemMessageA(form, IDC_DEMO_ITEMS, LB_SETCURSEL, 1, 0);
    static const char* const kShipping[] = {"Post", "Courier", "Collect"};
    for (const char* way : kShipping)
        SendDlgItemMessageA(form, IDC_DEMO_SHIPPING, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(way));
    SendDlgItemMessageA(form, IDC_DEMO_SHIPPING, CB_SETCURSEL, 0, 0);
    CheckDlgButton(form, IDC_DEMO_GIFT, BST_CHECKED);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show)
{
    g_instance = instance;
    int status = InitKiv(instance);
    if (status != KIV_OK) {
        MessageBoxA(nullptr, "The dialog library could not be initialised.", "kiv32 demonstration",
                    MB_OK | MB_ICONSTOP);
        return 1;
    }

    RegisterWindowClass("kivdemo_frame", FrameProc, COLOR_APPWORKSPACE);
    RegisterWindowClass("kivdemo_form", FormProc, COLOR_BTNFACE);

    g_frame = CreateWindowA("kivdemo_frame", "kiv32 demonstration", WS_OVERLAPPEDWINDOW, 40, 40, 900,
                            640, nullptr, nullptr, instance, nullptr);
    KivSetFrameWindow(g_frame);
    ShowWindow(g_frame, show);

    // A plain window of the program; the library lays the template out in it
    // and says how large the window must be.
    HWND form = CreateWindowExA(0, "kivdemo_form", "", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 80, 370,
                                100, 100, g_frame, nullptr, instance, nullptr);
    DWORD size = KivDrawDialog(form, "ORDERFORM");
    SetWindowPos(form, nullptr, 0, 0, LOWORD(size), HIWORD(size), SWP_NOMOVE | SWP_NOZORDER);
    FillForm(form);
    ShowWindow(form, SW_SHOW);

    HWND about = KivCreateDialog(instance, g_frame, "ABOUTBOX", AboutProc, 0);
    ShowWindow(about, SW_SHOW);

    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (about && IsWindow(about) && IsDialogMessageA(about, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    ExitKiv(instance);
    return 0;
}
