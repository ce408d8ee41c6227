// Unit, size, placement and font arithmetic shared by the dialog code.
#include "kivpure.h"

namespace kiv {

int MulDivRound(int a, int b, int c)
{
    if (c == 0)
        return -1;
    long long product = static_cast<long long>(a) * b;
    bool negative = (product < 0) != (c < 0);
    long long num = product < 0 ? -product : product;
    long long den = c < 0 ? -static_cast<long long>(c) : c;
    long long q = (num + den / 2) / den;
    if (q > 0x7FFFFFFF)
        return -1;
    return static_cast<int>(negative ? -q : q);
}

PixelRect DialogUnitsToPixels(int x, int y, int cx, int cy, int averageWidth, int charHeight)
{
    PixelRect r;
    r.x = MulDivRound(x, averageWidth, 4);
    r.y = MulDivRound(y, charHeight, 8);
    r.width = MulDivRound(cx, averageWidth, 4);
    r.height = MulDivRound(cy, charHeight, 8);
    return r;
}

uint32_t OuterSize(int cx, int cy, int averageWidth, int charHeight,
                   int cxFrame, int cyFrame, int cyCaption)
{
    int width = MulDivRound(cx, averageWidth, 4) + 2 * cxFrame;
    int height = MulDivRound(cy, charHeight, 8) + 2 * cyFrame + cyCaption;
    return (static_cast<uint32_t>(height & 0xFFFF) << 16) | static_cast<uint32_t>(width & 0xFFFF);
}

Point PlaceDialog(int refLeft, int refTop, int refRight, int refBottom, int width, int height)
{
    // The reference's own left and top are added, so a dialog over a frame
    // window lands on that frame wherever the frame is on the screen.
    Point p;
    p.x = refLeft + (refRight - refLeft - width) / 2;
    p.y = refTop + (refBottom - refTop - height) / 3;
    return p;
}

int AverageCharWidth(int extentOf52Letters)
{
    return extentOf52Letters / 52;
}

int FontHeight(int points, int logPixelsY)
{
    return -MulDivRound(points, logPixelsY, 72);
}

int LibraryFontPoints(int dialogMode)
{
    return dialogMode != 0 ? 10 : 8;
}

uint16_t WindowsVersion(unsigned major, unsigned minor)
{
    return static_cast<uint16_t>(((major & 0xFF) << 8) | (minor & 0xFF));
}

uint32_t FaceColour(uint16_t windowsVersion, uint32_t buttonFace)
{
    return windowsVersion < kVersion395 ? kOldFaceColour : buttonFace;
}

} // namespace kiv
