// Stand-in for the three-dimensional controls library, loaded by the kiv32
// test program in place of the system's. It answers by ordinal like the real
// one and records which ordinals were called, with their last argument.
#include <windows.h>

namespace {

int g_calls[256];
int g_count = 0;
WORD g_version = 0x0231;
BOOL g_accept = TRUE;
HBRUSH g_brush = nullptr;
ULONG_PTR g_lastArgument[32];

void Note(int ordinal, ULONG_PTR argument)
{
    if (g_count < 256)
        g_calls[g_count++] = ordinal;
    g_lastArgument[ordinal] = argument;
}

} // namespace

extern "C" {

WORD WINAPI DoubleVersion(void)
{
    Note(1, 0);
    return g_version;
}

BOOL WINAPI DoubleColorChange(void)
{
    Note(6, 0);
    return TRUE;
}

BOOL WINAPI DoubleRegister(HINSTANCE instance)
{
    Note(12, reinterpret_cast<ULONG_PTR>(instance));
    return g_accept;
}

BOOL WINAPI DoubleUnregister(HINSTANCE instance)
{
    Note(13, reinterpret_cast<ULONG_PTR>(instance));
    return TRUE;
}

BOOL WINAPI DoubleAutoSubclass(HINSTANCE instance)
{
    Note(16, reinterpret_cast<ULONG_PTR>(instance));
    return TRUE;
}

HBRUSH WINAPI DoubleCtlColor(UINT message, WPARAM, LPARAM)
{
    Note(18, message);
    if (!g_brush)
        g_brush = CreateSolidBrush(RGB(0x12, 0x34, 0x56));
    return g_brush;
}

BOOL WINAPI DoubleSubclassControls(HWND, WORD kinds)
{
    Note(21, kinds);
    return TRUE;
}

// Test controls: the version to report and whether to accept registration;
// the calls so far; the last argument of an ordinal; the colour brush.
void WINAPI DoubleSetUp(WORD version, BOOL accept)
{
    g_version = version;
    g_accept = accept;
    g_count = 0;
}

int WINAPI DoubleCalls(int* out, int capacity)
{
    for (int i = 0; i < g_count && i < capacity; ++i)
        out[i] = g_calls[i];
    return g_count;
}

ULONG_PTR WINAPI DoubleLastArgument(int ordinal)
{
    return ordinal >= 0 && ordinal < 32 ? g_lastArgument[ordinal] : 0;
}

HBRUSH WINAPI DoubleBrush(void)
{
    return g_brush;
}

} // extern "C"
