// KivDrawDialog: lays a dialog template out inside a window that already
// exists, creating its controls at the pixel places of the template's units.
#include "kivstate.h"

namespace {

// Font for the controls: the template's face and size in normal mode (a
// template without a font gets the library's face at 8 points), the system
// font in large mode.
HFONT ChooseFont(const kiv::TemplateHeader& header)
{
    if (g_kiv.dialogMode != KIV_MODE_NORMAL)
        return static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    LOGFONTA description = {};
    lstrcpynA(description.lfFaceName, header.hasFont && header.face[0] ? header.face : "Helv",
              LF_FACESIZE);
    HDC screen = GetDC(nullptr);
    int logPixelsY = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    description.lfHeight = kiv::FontHeight(header.hasFont ? header.pointSize : 8, logPixelsY);
    description.lfWeight = g_kiv.windowsVersion < kiv::kVersion395 ? FW_BOLD : 0;
    return CreateFontIndirectA(&description);
}

void MeasureFont(HFONT font, int& averageWidth, int& charHeight)
{
    HDC screen = GetDC(nullptr);
    HGDIOBJ old = SelectObject(screen, font);
    MeasureSelectedFont(screen, averageWidth, charHeight);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
}

} // namespace

DWORD DrawTemplate(HWND hwnd, LPCSTR lpTemplate, HFONT& font)
{
    font = nullptr;
    // Without a window there is no module to look in and nothing to draw in;
    // a font made now would only be lost.
    if (!IsWindow(hwnd))
        return 0;
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(hwnd, GWLP_HINSTANCE));
    HRSRC found = FindResourceA(instance, lpTemplate, reinterpret_cast<LPCSTR>(RT_DIALOG));
    if (!found)
        return 0;
    HGLOBAL loaded = LoadResource(instance, found);
    const BYTE* bytes = static_cast<const BYTE*>(LockResource(loaded));
    DWORD size = SizeofResource(instance, found);
    kiv::TemplateReader reader(bytes, bytes ? size : 0);
    kiv::TemplateHeader header;
    if (!reader.ReadHeader(header))
        return 0;
    if (g_kiv.windowsVersion == 0)
        g_kiv.windowsVersion = QuerySystemVersion();

    if (header.title[0])
        SetWindowTextA(hwnd, header.title);

    font = ChooseFont(header);
    int averageWidth = 0, charHeight = 0;
    MeasureFont(font, averageWidth, charHeight);

    for (unsigned i = 0; i < header.itemCount; ++i) {
        kiv::TemplateItem item;
        if (!reader.ReadItem(item))
            break;
        kiv::ControlClass cls = kiv::MapControlClass(item, g_kiv.windowsVersion);
        LPCSTR className = cls.name ? cls.name : MAKEINTATOM(cls.atom);
        // A title given as a number reaches the control in the form the
        // system's own dialogs use: 0xFF and the number's two bytes.
        char ordinalText[4] = {'\xFF', static_cast<char>(item.textOrdinal & 0xFF),
                               static_cast<char>(item.textOrdinal >> 8), 0};
        LPCSTR text = item.textIsOrdinal ? ordinalText : item.text;
        void* creationData = item.creationDataSize
            ? const_cast<BYTE*>(bytes + item.creationDataOffset) : nullptr;
        kiv::PixelRect r = kiv::DialogUnitsToPixels(item.x, item.y, item.cx, item.cy,
                                                    averageWidth, charHeight);
        HWND control = CreateWindowExA(item.exStyle | cls.extraExStyle, className, text,
                                       item.style | WS_CHILD, r.x, r.y, r.width, r.height, hwnd,
                                       reinterpret_cast<HMENU>(static_cast<UINT_PTR>(item.id)),
                                       instance, creationData);
        if (control)
            SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (item.style & 1)
            SendMessageA(hwnd, DM_SETDEFID, item.id, 0);
    }

    if (g_kiv.useCtl3d)
        ctl3d::SubclassControls(hwnd);

    return kiv::OuterSize(header.cx, header.cy, averageWidth, charHeight,
                          GetSystemMetrics(SM_CXFRAME), GetSystemMetrics(SM_CYFRAME),
                          GetSystemMetrics(SM_CYCAPTION));
}

extern "C" DWORD WINAPI KivDrawDialog(HWND hwnd, LPCSTR lpTemplate)
{
    HFONT font;
    return DrawTemplate(hwnd, lpTemplate, font);
}
