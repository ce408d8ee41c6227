// The parts of kiv32 that need no window system: reading dialog templates,
// mapping control classes, and the arithmetic of units, sizes, placement and
// fonts. Plain C++ with no system header, so it builds and is tested natively
// as well as inside the DLL.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kiv {

constexpr uint32_t kDsSetFont = 0x40;          // template carries point size and face
constexpr uint16_t kVersion395 = 0x035F;       // first system version with the new look
constexpr uint32_t kExClientEdge = 0x200;      // sunken edge for edit and list controls
constexpr uint32_t kOldFaceColour = 0x00C0C0C0; // light grey of the older systems
constexpr unsigned kHelpCommandId = 6002;

// Sizes of the fixed buffers that template strings are read into (with the
// terminating zero). Longer strings are cut to fit.
constexpr size_t kTitleChars = 256;
constexpr size_t kFaceChars = 32;
constexpr size_t kClassChars = 64;
constexpr size_t kTextChars = 256;

struct TemplateHeader {
    bool extended = false;          // the extended (signature 0xFFFF) layout
    uint32_t style = 0;
    uint32_t exStyle = 0;
    uint16_t itemCount = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    char title[kTitleChars] = {};
    bool hasFont = false;
    uint16_t pointSize = 0;
    uint16_t weight = 0;            // extended layout only
    char face[kFaceChars] = {};
    size_t pointSizeOffset = 0;     // byte offset of the point-size word (hasFont only)
    size_t firstItemOffset = 0;
};

struct TemplateItem {
    uint32_t style = 0;
    uint32_t exStyle = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    uint32_t id = 0;
    bool classIsAtom = false;       // class given as 0xFFFF and an atom
    uint16_t classAtom = 0;
    char className[kClassChars] = {};
    bool textIsOrdinal = false;     // title given as 0xFFFF and a number
    uint16_t textOrdinal = 0;
    char text[kTextChars] = {};
    uint16_t creationDataSize = 0;
    size_t creationDataOffset = 0;  // byte offset of the size word itself
};

// Walks the bytes of a dialog template. Every read is checked against the
// size given, so a damaged template ends the walk instead of reading past it.
class TemplateReader {
public:
    TemplateReader(const void* data, size_t size);

    bool ReadHeader(TemplateHeader& header);
    // Reads the next item; call itemCount times after ReadHeader.
    bool ReadItem(TemplateItem& item);

private:
    bool Word(uint16_t& value);
    bool DWord(uint32_t& value);
    // A field that is empty, an ordinal (0xFFFF and a number) or a string.
    bool Field(bool& isOrdinal, uint16_t& ordinal, char* text, size_t capacity);
    void AlignTo4();

    const uint8_t* bytes_;
    size_t size_;
    size_t pos_ = 0;
    bool extended_ = false;
};

// The class a template item asks for, as CreateWindowEx wants it.
struct ControlClass {
    const char* name = nullptr; // null when the class is an atom (see atom)
    uint16_t atom = 0;
    uint32_t extraExStyle = 0;
};
ControlClass MapControlClass(const TemplateItem& item, uint16_t windowsVersion);

// Rounded a * b / c as the system's MulDiv computes it (halves away from zero);
// -1 when c is 0.
int MulDivRound(int a, int b, int c);

struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
};
PixelRect DialogUnitsToPixels(int x, int y, int cx, int cy, int averageWidth, int charHeight);

// Outer size of a sizeable captioned window whose client area is cx x cy
// dialog units: low 16 bits width, high 16 bits height.
uint32_t OuterSize(int cx, int cy, int averageWidth, int charHeight,
                   int cxFrame, int cyFrame, int cyCaption);
inline int PackedWidth(uint32_t packed) { return static_cast<int>(packed & 0xFFFF); }
inline int PackedHeight(uint32_t packed) { return static_cast<int>(packed >> 16); }

struct Point {
    int x = 0, y = 0;
};
// Where a dialog of the given size goes on the reference rectangle (a frame
// window or the screen): centred across, a third of the free height down.
Point PlaceDialog(int refLeft, int refTop, int refRight, int refBottom, int width, int height);

// Width of the 52 letters A-Z a-z divided by 52.
int AverageCharWidth(int extentOf52Letters);
// Height field of a font of the given points on a screen of logPixelsY.
int FontHeight(int points, int logPixelsY);
// Points of the library fonts for a dialog mode (0 normal, other large).
int LibraryFontPoints(int dialogMode);
uint16_t WindowsVersion(unsigned major, unsigned minor);
uint32_t FaceColour(uint16_t windowsVersion, uint32_t buttonFace);

// Byte offset of the point-size word of a template, or 0 when it has none.
size_t PointSizeOffset(const void* data, size_t size);

// ------------------------------------------------------------ message box

constexpr unsigned kMbSystemModal = 0x1000;
constexpr unsigned kMbOptionHelp = 0x0001;      // adds the Help button
constexpr unsigned kMbOptionDefButton4 = 0x0100; // fourth button is the default
constexpr uint16_t kMbIconItemId = 2704;
constexpr uint16_t kMbTextItemId = 2705;
constexpr uint16_t kMbHelpId = 300;
constexpr int kMbButtonWidth = 75;
constexpr int kMbButtonHeight = 23;
constexpr int kMbButtonPitch = 83;               // button width and the gap after it
constexpr size_t kMbMaxItems = 7;                // icon, text, four buttons, Help

// The call of the system's message box takes a system-modal box with the
// stop or exclamation icon when no option of the library's is asked for.
bool HandToSystemBox(unsigned style, unsigned options);
// System icon resource for the icon bits of a style (32513..32516), or 0.
uint16_t MessageBoxIconId(unsigned style);

// What the message box's layout starts from: numbers measured with the
// library's bold font, and the box's texts as zero-terminated UTF-16.
struct MessageBoxInput {
    const char16_t* text = u"";
    const char16_t* caption = u"";
    int textWidth = 0, textHeight = 0;  // the measured text rectangle
    int averageWidth = 1, charHeight = 1;
    int iconWidth = 0, iconHeight = 0;  // 0 without an icon
    unsigned style = 0;
    unsigned options = 0;
    int dialogMode = 0;
};

// One control of the box, in dialog units.
struct MessageBoxItem {
    uint32_t style = 0;                 // before WS_VISIBLE
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    uint16_t id = 0;
    uint16_t classAtom = 0;             // 0x0080 button, 0x0082 static
    const char16_t* text = u"";
};

struct MessageBoxLayout {
    uint32_t style = 0;
    int16_t cx = 0, cy = 0;
    MessageBoxItem items[kMbMaxItems];
    size_t itemCount = 0;
    uint16_t defaultId = 0;             // 0 when no button is the default
    uint16_t firstButtonId = 0;         // the leftmost button
    bool hasCancel = false;
    // The layout in pixels of the measuring font.
    int width = 0, height = 0, textLeft = 0, rowWidth = 0, buttons = 0;
};

MessageBoxLayout LayOutMessageBox(const MessageBoxInput& input);
// Whether a command with this identifier ends the box: only a button the box
// shows does, and Help never does. Enter in a box without a default button
// sends OK's identifier whether or not the box has OK.
bool CommandEndsBox(const MessageBoxLayout& layout, uint16_t id);
// Bytes of the in-memory dialog template of a laid-out box.
size_t MessageBoxTemplateSize(const MessageBoxLayout& layout, const char16_t* caption);
// Writes the template into out (zero-filled beforehand by the caller or not:
// every byte, padding included, is written); returns the bytes written, or
// 0 when capacity is too small.
size_t WriteMessageBoxTemplate(const MessageBoxLayout& layout, const char16_t* caption,
                               int dialogMode, uint8_t* out, size_t capacity);

// ------------------------------------------------------------- popup help

constexpr size_t kHelpTextChars = 512;            // buffer, with the terminating zero
constexpr uint32_t kLargestHelpStringId = 0xFFFF;
constexpr int kPopupMeasureWidth = 160;
constexpr int kPopupMargin = 8;                   // text inset on each side
constexpr int kPopupShadow = 8;

enum class HelpReply { None, StringResource, TextAddress };
HelpReply ClassifyHelpReply(uintptr_t reply);
// Copies a help text given by address into the buffer, cut to fit.
void CopyHelpText(const char* text, char* buffer, size_t capacity);

struct PopupPlacement {
    int x = 0, y = 0, width = 0, height = 0;
};
// Window of a popup for a text measured as textWidth x textHeight, opened
// just below and right of the screen point of the click, kept on the screen.
PopupPlacement PlacePopup(int clickScreenX, int clickScreenY, int textWidth, int textHeight,
                          int screenWidth, int screenHeight);

} // namespace kiv
