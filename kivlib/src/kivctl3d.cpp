// The system's three-dimensional controls library, imported by ordinal at run
// time so that kiv32 still loads where the system no longer has it.
#include "kivstate.h"

namespace ctl3d {

namespace {

// Ordinals into the library's export table; it is looked up by number only.
enum Ordinal {
    kVersion = 1,
    kColorChange = 6,
    kRegister = 12,
    kUnregister = 13,
    kAutoSubclass = 16,
    kCtlColor = 18,
    kSubclassControls = 21,
};

HMODULE g_module = nullptr;
// The load is attempted once per process; a failure is remembered, and later calls report it
// without retrying.
bool g_tried = false;

template <class Fn>
Fn Entry(int ordinal)
{
    // Null when the library is absent or does not export the ordinal; the address is looked up
    // again on every call.
    if (!Available())
        return nullptr;
    FARPROC proc = GetProcAddress(g_module, MAKEINTRESOURCEA(ordinal));
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(proc));
}

} // namespace

bool Available()
{
    if (!g_tried) {
        g_tried = true;
        g_module = LoadLibraryA("ctl3d32.dll");
        // A module without ordinal kVersion is freed and treated as absent.
        if (g_module && !GetProcAddress(g_module, MAKEINTRESOURCEA(kVersion))) {
            FreeLibrary(g_module);
            g_module = nullptr;
        }
    }
    return g_module != nullptr;
}

WORD Version()
{
    auto fn = Entry<WORD(WINAPI*)()>(kVersion);
    return fn ? fn() : 0;
}

BOOL Register(HINSTANCE instance)
{
    auto fn = Entry<BOOL(WINAPI*)(HINSTANCE)>(kRegister);
    return fn ? fn(instance) : FALSE;
}

void AutoSubclass(HINSTANCE instance)
{
    if (auto fn = Entry<BOOL(WINAPI*)(HINSTANCE)>(kAutoSubclass))
        fn(instance);
}

void Unregister(HINSTANCE instance)
{
    if (auto fn = Entry<BOOL(WINAPI*)(HINSTANCE)>(kUnregister))
        fn(instance);
}

void ColorChange()
{
    if (auto fn = Entry<BOOL(WINAPI*)()>(kColorChange))
        fn();
}

HBRUSH CtlColor(UINT message, WPARAM wParam, LPARAM lParam)
{
    auto fn = Entry<HBRUSH(WINAPI*)(UINT, WPARAM, LPARAM)>(kCtlColor);
    return fn ? fn(message, wParam, lParam) : nullptr;
}

void SubclassControls(HWND window)
{
    if (auto fn = Entry<BOOL(WINAPI*)(HWND, WORD)>(kSubclassControls))
        fn(window, 0xFFFF);
}

} // namespace ctl3d
