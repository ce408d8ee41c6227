// Dialogs from template resources that follow the library's dialog mode.
#include "kivstate.h"

namespace {

// A private copy of a template with its point size raised to 10, for large
// mode. The resource itself is never written.
struct LargeTemplate {
    // Owned by the copy and freed when it leaves scope, on every return path of the callers.
    BYTE* bytes = nullptr;
    ~LargeTemplate()
    {
        if (bytes)
            HeapFree(GetProcessHeap(), 0, bytes);
    }
};

// False when the resource is missing, empty or cannot be copied; nothing allocated is left behind.
bool LoadLargeTemplate(HINSTANCE instance, LPCSTR name, LargeTemplate& copy)
{
    HRSRC found = FindResourceA(instance, name, reinterpret_cast<LPCSTR>(RT_DIALOG));
    if (!found)
        return false;
    const void* source = LockResource(LoadResource(instance, found));
    DWORD size = SizeofResource(instance, found);
    if (!source || size == 0)
        return false;
    copy.bytes = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, size));
    if (!copy.bytes)
        return false;
    CopyMemory(copy.bytes, source, size);
    // An offset of 0 means no point-size field, and the copy is used unchanged; otherwise 10 is
    // stored little-endian.
    if (size_t at = kiv::PointSizeOffset(copy.bytes, size)) {
        copy.bytes[at] = 10;
        copy.bytes[at + 1] = 0;
    }
    return true;
}

// Returns 0 for every message, so the system's default dialog handling does all the work.
INT_PTR CALLBACK BillboardProc(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

} // namespace

extern "C" INT_PTR WINAPI KivDialog(HINSTANCE instance, HWND owner, LPCSTR lpTemplate,
                                    DLGPROC proc, LPARAM value)
{
    if (g_kiv.dialogMode == KIV_MODE_NORMAL)
        return DialogBoxParamA(instance, lpTemplate, owner, proc, value);
    LargeTemplate copy;
    // In large mode a template that cannot be loaded gives 0 without creating a dialog.
    if (!LoadLargeTemplate(instance, lpTemplate, copy))
        return 0;
    return DialogBoxIndirectParamA(instance, reinterpret_cast<LPCDLGTEMPLATEA>(copy.bytes), owner,
                                   proc, value);
}

extern "C" HWND WINAPI KivCreateDialog(HINSTANCE instance, HWND owner, LPCSTR lpTemplate,
                                       DLGPROC proc, LPARAM value)
{
    if (g_kiv.dialogMode == KIV_MODE_NORMAL)
        return CreateDialogParamA(instance, lpTemplate, owner, proc, value);
    LargeTemplate copy;
    if (!LoadLargeTemplate(instance, lpTemplate, copy))
        return nullptr;
    return CreateDialogIndirectParamA(instance, reinterpret_cast<LPCDLGTEMPLATEA>(copy.bytes),
                                      owner, proc, value);
}

extern "C" HWND WINAPI KivCreateNofocusDialog(HINSTANCE instance, HWND owner, LPCSTR lpTemplate,
                                              DLGPROC proc, LPARAM value, int takeFocus)
{
    // Taken before creation, because creating the dialog can move the focus.
    HWND hadFocus = GetFocus();
    HWND dialog = KivCreateDialog(instance, owner, lpTemplate, proc, value);
    if (!dialog)
        return nullptr;
    EnableWindow(dialog, TRUE);
    // While the frame window is minimized, the dialog stays hidden and the earlier focus is
    // restored.
    if (g_kiv.frameWindow && IsIconic(g_kiv.frameWindow)) {
        SetFocus(hadFocus);
        ShowWindow(dialog, SW_HIDE);
    } else if (takeFocus) {
        SetFocus(dialog);
        ShowWindow(dialog, SW_SHOW);
    } else {
        SetFocus(hadFocus);
        // Shown without activation, leaving the focus where it was.
        ShowWindow(dialog, SW_SHOWNA);
    }
    UpdateWindow(dialog);
    return dialog;
}

extern "C" HWND WINAPI KivBillboard(HINSTANCE instance, HWND owner, LPCSTR lpTemplate)
{
    HWND dialog = KivCreateDialog(instance, owner, lpTemplate, BillboardProc, 0);
    if (dialog) {
        ShowWindow(dialog, SW_SHOW);
        UpdateWindow(dialog);
    }
    return dialog;
}
