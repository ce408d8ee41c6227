// The message box's layout and its in-memory dialog template, computed from
// measured numbers only.
#include "kivpure.h"

namespace kiv {

namespace {

constexpr uint32_t kBoxStyle = 0x80C800C0;   // popup, caption, system menu, modal frame, font
// Added to the box style only when the caller's style carries kMbSystemModal.
constexpr uint32_t kDsSysModal = 0x2;
constexpr uint32_t kWsChild = 0x40000000;
constexpr uint32_t kWsVisible = 0x10000000;
constexpr uint32_t kWsTabStop = 0x00010000;
constexpr uint32_t kSsIcon = 0x3;
constexpr uint32_t kSsNoPrefix = 0x80;
constexpr uint32_t kBsDefPushButton = 0x1;
// Predefined class ordinals of the system's button and static controls; each item writes 0xFFFF
// and then one of these as its class.
constexpr uint16_t kButtonAtom = 0x0080;
constexpr uint16_t kStaticAtom = 0x0082;
// Written into the template header after the point size; its length counts towards HeaderSize.
constexpr char16_t kFaceName[] = u"Helv";

struct ButtonSpec {
    const char16_t* text;
    uint16_t id;
};

// Only the first count entries of buttons are used; hasCancel is copied into the layout for the
// box's Esc and close handling.
struct ButtonSet {
    ButtonSpec buttons[4];
    size_t count;
    bool hasCancel;
};

// Indexed by the low four bits of the style; entries 6 and 7 are KIVMB_YESNOALL and
// KIVMB_YESNOALLCANCEL, and id 8 is KIV_IDALL.
const ButtonSet kButtonSets[] = {
    {{{u"OK", 1}}, 1, false},
    {{{u"OK", 1}, {u"Cancel", 2}}, 2, true},
    {{{u"&Abort", 3}, {u"&Retry", 4}, {u"&Ignore", 5}}, 3, false},
    {{{u"&Yes", 6}, {u"&No", 7}, {u"Cancel", 2}}, 3, true},
    {{{u"&Yes", 6}, {u"&No", 7}}, 2, false},
    {{{u"&Retry", 4}, {u"Cancel", 2}}, 2, true},
    {{{u"&Yes", 6}, {u"&No", 7}, {u"&All", 8}}, 3, false},
    {{{u"&Yes", 6}, {u"&No", 7}, {u"&All", 8}, {u"Cancel", 2}}, 4, true},
};
// Sets 8 to 15 name no buttons; they get OK, so that no box is left that
// nobody can dismiss.
const ButtonSet& ButtonsOf(unsigned style)
{
    // Example: style 0x24 gives set 4 (Yes, No); style 0x0B gives set 11, which is past the table,
    // so OK.
    unsigned set = style & 0xF;
    return set < sizeof kButtonSets / sizeof kButtonSets[0] ? kButtonSets[set] : kButtonSets[0];
}

// Position of the default button, counted from 1 (the Help button counts).
int DefaultButtonPosition(unsigned style, unsigned options)
{
    // The option overrides the style's default-button bits; style 0x300 or any other value falls
    // to the first button.
    if (options & kMbOptionDefButton4)
        return 4;
    switch (style & 0x0F00) {
    case 0x100:
        return 2;
    case 0x200:
        return 3;
    default:
        return 1;
    }
}

// Counts UTF-16 units including the terminator, so an empty string gives 1.
size_t Units(const char16_t* text)
{
    size_t n = 0;
    while (text[n])
        ++n;
    return n + 1;
}

size_t RoundUp4(size_t n)
{
    // Example: 26 becomes 28, and 28 stays 28.
    return (n + 3) & ~static_cast<size_t>(3);
}

size_t ItemSize(const MessageBoxItem& item)
{
    // 24 fixed bytes: style, extended style, four coordinates, id, the 0xFFFF class marker with
    // its atom, and the creation-data word. Example: "OK" is 3 units, so 24 + 6 = 30, rounded to
    // 32.
    return RoundUp4(24 + 2 * Units(item.text));
}

size_t HeaderSize(const char16_t* caption)
{
    // 24 fixed bytes: two style words, count, x, y, cx, cy, menu, class and point size. Example:
    // caption "Note" and "Helv" are 5 units each, so 24 + 20 = 44.
    return RoundUp4(24 + 2 * (Units(caption) + Units(kFaceName)));
}

// Pixel to dialog-unit conversion of the box (integer division).
struct Units4x8 {
    int averageWidth, charHeight;
    // Integer division truncates. Example: averageWidth 7 turns 36 pixels into 144 / 7 = 20 units;
    // charHeight 16 turns 70 pixels into 35.
    int16_t X(int pixels) const { return static_cast<int16_t>(pixels * 4 / averageWidth); }
    int16_t Y(int pixels) const { return static_cast<int16_t>(pixels * 8 / charHeight); }
};

void AddItem(MessageBoxLayout& layout, const Units4x8& du, uint32_t style, int x, int y,
             int width, int height, uint16_t id, uint16_t classAtom, const char16_t* text)
{
    // Geometry is stored in dialog units; the pixel sizes of the box are kept separately in the
    // layout.
    MessageBoxItem& item = layout.items[layout.itemCount++];
    item.style = style;
    item.x = du.X(x);
    item.y = du.Y(y);
    item.cx = du.X(width);
    item.cy = du.Y(height);
    item.id = id;
    item.classAtom = classAtom;
    item.text = text;
}

class Writer {
public:
    Writer(uint8_t* out, size_t capacity) : out_(out), capacity_(capacity) {}
    // Stores little-endian, but once past capacity it only counts, so Pos still reports the size
    // the data needs.
    void W(uint16_t v)
    {
        if (pos_ + 2 <= capacity_) {
            out_[pos_] = static_cast<uint8_t>(v & 0xFF);
            out_[pos_ + 1] = static_cast<uint8_t>(v >> 8);
        }
        pos_ += 2;
    }
    void D(uint32_t v)
    {
        W(static_cast<uint16_t>(v & 0xFFFF));
        W(static_cast<uint16_t>(v >> 16));
    }
    // A string whose first unit is 0xFFFF would be read as an ordinal;
    // that unit (a noncharacter) is written as the replacement character.
    void Str(const char16_t* s)
    {
        if (*s == 0xFFFF) {
            W(0xFFFD);
            ++s;
        }
        for (; *s; ++s)
            W(static_cast<uint16_t>(*s));
        W(0);
    }
    void Align()
    {
        // Positions are always even, so this pads with at most one zero word.
        while (pos_ % 4)
            W(0);
    }
    size_t Pos() const { return pos_; }

private:
    uint8_t* out_;
    size_t capacity_;
    size_t pos_ = 0;
};

} // namespace

bool HandToSystemBox(unsigned style, unsigned options)
{
    // Only bit 0x10 of the icon field is tested, so 0x30 passes as well as 0x10; any extra option
    // sends the box to the library.
    return (style & 0x10) && (style & kMbSystemModal) && options == 0;
}

uint16_t MessageBoxIconId(unsigned style)
{
    switch (style & 0xF0) {
    case 0x10:
        return 32513; // stop
    case 0x20:
        return 32514; // question
    case 0x30:
        return 32515; // exclamation
    case 0x40:
        return 32516; // information
    default:
        // Icon fields 0 and above 0x40 give no icon id.
        return 0;
    }
}

MessageBoxLayout LayOutMessageBox(const MessageBoxInput& in)
{
    MessageBoxLayout layout;
    // A zero or negative metric is replaced by 1 so that the unit conversions never divide by
    // zero.
    const Units4x8 du = {in.averageWidth > 0 ? in.averageWidth : 1,
                         in.charHeight > 0 ? in.charHeight : 1};
    const int textWidth = in.textWidth + 10;
    const int textHeight = in.textHeight;
    // 18 pixels of margin on each side of the text, both across and down; the text itself is
    // widened by 10.
    int width = textWidth + 36;
    int height = textHeight + 36;
    int textLeft = 18;
    layout.style = kBoxStyle | ((in.style & kMbSystemModal) ? kDsSysModal : 0);
    if (height < 70)
        height = 70;

    // The icon sits 18 pixels in and is centred vertically; text starts after the icon plus 36
    // pixels, and the box widens by the same amount.
    if (in.iconWidth > 0) {
        textLeft = in.iconWidth + 36;
        width += in.iconWidth + 36;
        AddItem(layout, du, kWsChild | kSsIcon, 18, (height - in.iconHeight) / 2, in.iconWidth,
                in.iconHeight, kMbIconItemId, kStaticAtom, u"");
    }
    AddItem(layout, du, kWsChild | kSsNoPrefix, textLeft, (height - textHeight) / 2, textWidth,
            textHeight, kMbTextItemId, kStaticAtom, in.text);

    const ButtonSet& set = ButtonsOf(in.style);
    const bool withHelp = (in.options & kMbOptionHelp) != 0;
    const int buttons = static_cast<int>(set.count) + (withHelp ? 1 : 0);
    // The last button has no gap after it, hence the 8 subtracted from pitch times count.
    const int rowWidth = kMbButtonPitch * buttons - 8;
    // A button row wider than the space right of the text widens the box to fit it plus 16 pixels.
    if (width - textLeft < rowWidth)
        width = textLeft + rowWidth + 16;

    // Each added button decrements this, and the one that reaches 0 becomes the default. Example:
    // two buttons plus Help with DefButton4 count 3, 2, 1, so no button becomes the default.
    int countdown = DefaultButtonPosition(in.style, in.options);
    int x = (width - rowWidth) / 2;
    auto addButton = [&](const char16_t* text, uint16_t id) {
        uint32_t style = kWsChild | kWsTabStop;
        if (--countdown == 0) {
            style |= kBsDefPushButton;
            layout.defaultId = id;
        }
        if (!layout.firstButtonId)
            layout.firstButtonId = id;
        // Buttons start at y = height, below the text area; cy below adds their row.
        AddItem(layout, du, style, x, height, kMbButtonWidth, kMbButtonHeight, id, kButtonAtom,
                text);
        x += kMbButtonPitch;
    };
    for (size_t i = 0; i < set.count; ++i)
        addButton(set.buttons[i].text, set.buttons[i].id);
    if (withHelp)
        addButton(u"&Help", kMbHelpId);
    layout.hasCancel = set.hasCancel;

    layout.cx = static_cast<int16_t>(width * 4 / du.averageWidth);
    // Equal to 8 * (height + 38) / charHeight: the box is 38 pixels taller than the text area,
    // making room for the buttons.
    layout.cy = static_cast<int16_t>((8 * height + 304) / du.charHeight);
    layout.width = width;
    layout.height = height;
    layout.textLeft = textLeft;
    layout.rowWidth = rowWidth;
    layout.buttons = buttons;
    return layout;
}

bool CommandEndsBox(const MessageBoxLayout& layout, uint16_t id)
{
    // Help is a button but never ends the box; the icon and text are statics, so their ids never
    // match.
    if (id == kMbHelpId)
        return false;
    for (size_t i = 0; i < layout.itemCount; ++i) {
        const MessageBoxItem& item = layout.items[i];
        if (item.classAtom == kButtonAtom && item.id == id)
            return true;
    }
    return false;
}

size_t MessageBoxTemplateSize(const MessageBoxLayout& layout, const char16_t* caption)
{
    size_t size = HeaderSize(caption);
    for (size_t i = 0; i < layout.itemCount; ++i)
        size += ItemSize(layout.items[i]);
    return size;
}

size_t WriteMessageBoxTemplate(const MessageBoxLayout& layout, const char16_t* caption,
                               int dialogMode, uint8_t* out, size_t capacity)
{
    const size_t size = MessageBoxTemplateSize(layout, caption);
    // A null or too-small buffer gets 0 and nothing written; otherwise the Writer's own bounds
    // check never triggers and the result equals the computed size.
    if (!out || capacity < size)
        return 0;
    Writer w(out, capacity);
    w.D(layout.style);
    w.D(0);
    // Item count, then x and y of 0.
    w.W(static_cast<uint16_t>(layout.itemCount));
    w.W(0);
    w.W(0);
    w.W(static_cast<uint16_t>(layout.cx));
    w.W(static_cast<uint16_t>(layout.cy));
    w.W(0); // no menu
    w.W(0); // the system's dialog class
    w.Str(caption);
    // kBoxStyle includes the font flag, so a point size and face must follow the caption.
    w.W(static_cast<uint16_t>(LibraryFontPoints(dialogMode)));
    w.Str(kFaceName);
    w.Align();
    for (size_t i = 0; i < layout.itemCount; ++i) {
        const MessageBoxItem& item = layout.items[i];
        // Every item is made visible, whatever its layout style.
        w.D(item.style | kWsVisible);
        w.D(0);
        w.W(static_cast<uint16_t>(item.x));
        w.W(static_cast<uint16_t>(item.y));
        w.W(static_cast<uint16_t>(item.cx));
        w.W(static_cast<uint16_t>(item.cy));
        w.W(item.id);
        w.W(0xFFFF);
        w.W(item.classAtom);
        w.Str(item.text);
        w.W(0); // no creation data
        w.Align();
    }
    return w.Pos();
}

HelpReply ClassifyHelpReply(uintptr_t reply)
{
    if (reply == 0)
        return HelpReply::None;
    // Example: 0 is None; a reply up to kLargestHelpStringId is a string id; anything larger is
    // taken as a text address.
    return reply <= kLargestHelpStringId ? HelpReply::StringResource : HelpReply::TextAddress;
}

void CopyHelpText(const char* text, char* buffer, size_t capacity)
{
    if (capacity == 0)
        return;
    // Copies at most capacity - 1 characters and always terminates; a null text gives an empty
    // string. Example: capacity 4 and "Hello" give "Hel".
    size_t n = 0;
    for (; text && text[n] && n + 1 < capacity; ++n)
        buffer[n] = text[n];
    buffer[n] = 0;
}

PopupPlacement PlacePopup(int clickScreenX, int clickScreenY, int textWidth, int textHeight,
                          int screenWidth, int screenHeight)
{
    PopupPlacement p;
    // 24 pixels around the text and 4 more across. The popup is offset 2 pixels below and right of
    // the click, then pulled back only at the right and bottom edges. Example: screen width 640,
    // click x 600, text width 100 give width 128 and x 602, so x becomes 512.
    p.width = textWidth + 4 + 24;
    p.height = textHeight + 24;
    p.x = clickScreenX + 2;
    p.y = clickScreenY + 2;
    if (p.x + p.width > screenWidth)
        p.x = screenWidth - p.width;
    if (p.y + p.height > screenHeight)
        p.y = screenHeight - p.height;
    return p;
}

} // namespace kiv
