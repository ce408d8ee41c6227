// Template reading, class mapping and the unit, size, placement and font
// arithmetic of kiv32, without a window system.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kivpure.h"

namespace {

// Writes dialog templates the way a resource compiler lays them out.
class Bytes {
public:
    // Appends a 16-bit value low byte first, the little-endian order the reader expects; every
    // other writer in this class builds on this one.
    Bytes& W(uint16_t v)
    {
        b.push_back(static_cast<uint8_t>(v & 0xFF));
        b.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    // Writes a 32-bit value as two words, low word first, so D(0x00010002) gives the bytes 02 00
    // 01 00.
    Bytes& D(uint32_t v) { return W(static_cast<uint16_t>(v & 0xFFFF)).W(static_cast<uint16_t>(v >> 16)); }
    // Writes each UTF-16 code unit as one word and ends with a zero word, so an empty string
    // becomes the single zero word a template uses for "none".
    Bytes& Str(const std::u16string& s)
    {
        for (char16_t c : s)
            W(static_cast<uint16_t>(c));
        return W(0);
    }
    // An ordinal is the 0xFFFF marker word followed by the value, which a template may use in
    // place of a string for a menu, class or title.
    Bytes& Ord(uint16_t v) { return W(0xFFFF).W(v); }
    // Pads with zero bytes to a multiple of 4 counted from the start of the buffer, so items line
    // up only when the buffer itself begins aligned.
    Bytes& Align()
    {
        while (b.size() % 4)
            b.push_back(0);
        return *this;
    }
    // Plain item header: style, extended style, x, y, cx, cy, identifier.
    Bytes& Item(uint32_t style, uint32_t exStyle, int16_t x, int16_t y, int16_t cx, int16_t cy, uint16_t id)
    {
        // Each item of a plain template starts on a 4-byte boundary, so the padding goes before
        // the header rather than after the previous item.
        Align();
        D(style).D(exStyle);
        // Signed coordinates are stored as their 16-bit patterns; -4 becomes 0xFFFC, and the
        // reader must turn it back into -4, as the second item of SampleTemplate checks.
        W(static_cast<uint16_t>(x)).W(static_cast<uint16_t>(y)).W(static_cast<uint16_t>(cx)).W(static_cast<uint16_t>(cy));
        return W(id);
    }
    // The bytes written so far; tests pass b.data() and b.size() straight to the reader or compare
    // b with the writer's output.
    std::vector<uint8_t> b;
};

// A plain template with a font and three items: a predefined button, a
// "bigedit" whose title is an ordinal, and a static with creation data.
Bytes SampleTemplate()
{
    Bytes t;
    // Plain header fields in order: style, extended style 0x8, item count 3, x 1, y 2, cx 160 and
    // cy 80, which ReadsHeaderAndItems compares against.
    t.D(0x80C800C0).D(0x8).W(3).W(1).W(2).W(160).W(80);
    t.Ord(5);                    // menu
    t.Str(u"MyDialogClass");     // class
    t.Str(u"Hello \u0141ight");  // title, one code unit above 0xFF
    // A point size and face follow only because this style makes the reader expect a font (the
    // test asserts hasFont); otherwise these words would be taken as the first item.
    t.W(9).Str(u"Tahoma");
    // The trailing W(0) is a creation-data size of zero, so no extra bytes follow this item.
    t.Item(0x50010001, 0, 10, 20, 50, 14, 1).Ord(0x0080).Str(u"OK").W(0);
    // A named class with an ordinal title, the reverse of the first item, and x of -4 to test sign
    // handling.
    t.Item(0x50800004, 0x200, -4, 30, 80, 12, 42).Str(u"BigEdit").Ord(0x0042).W(0);
    // A creation-data size of 4 followed by four bytes; the reader reports the offset of the size
    // word itself, whose low byte is that 4.
    t.Item(0x50000000, 0, 1, 2, 3, 4, 7).Ord(0x0082).Str(u"").W(4).W(0xAAAA).W(0xBBBB);
    return t;
}

TEST(TemplateReader, ReadsHeaderAndItems)
{
    Bytes t = SampleTemplate();
    kiv::TemplateReader reader(t.b.data(), t.b.size());
    kiv::TemplateHeader h;
    ASSERT_TRUE(reader.ReadHeader(h));
    EXPECT_FALSE(h.extended);
    EXPECT_EQ(h.style, 0x80C800C0u);
    EXPECT_EQ(h.itemCount, 3);
    EXPECT_EQ(h.cx, 160);
    EXPECT_EQ(h.cy, 80);
    EXPECT_STREQ(h.title, "Hello Aight"); // low byte of U+0141 is 'A'
    EXPECT_TRUE(h.hasFont);
    EXPECT_EQ(h.pointSize, 9);
    EXPECT_STREQ(h.face, "Tahoma");
    // The first item must start on a 4-byte boundary however long the strings before it are.
    EXPECT_EQ(h.firstItemOffset % 4, 0u);
    // PointSizeOffset finds on its own the place the reader recorded, and the byte there is the 9
    // that SampleTemplate wrote.
    EXPECT_EQ(kiv::PointSizeOffset(t.b.data(), t.b.size()), h.pointSizeOffset);
    EXPECT_EQ(t.b[h.pointSizeOffset], 9);

    kiv::TemplateItem item;
    ASSERT_TRUE(reader.ReadItem(item));
    EXPECT_EQ(item.style, 0x50010001u);
    EXPECT_EQ(item.x, 10);
    EXPECT_EQ(item.y, 20);
    EXPECT_EQ(item.id, 1u);
    EXPECT_TRUE(item.classIsAtom);
    EXPECT_EQ(item.classAtom, 0x0080);
    EXPECT_STREQ(item.text, "OK");

    ASSERT_TRUE(reader.ReadItem(item));
    EXPECT_EQ(item.x, -4);
    EXPECT_EQ(item.exStyle, 0x200u);
    EXPECT_EQ(item.id, 42u);
    EXPECT_FALSE(item.classIsAtom);
    EXPECT_STREQ(item.className, "BigEdit");
    EXPECT_TRUE(item.textIsOrdinal);
    EXPECT_EQ(item.textOrdinal, 0x0042);

    ASSERT_TRUE(reader.ReadItem(item));
    EXPECT_EQ(item.id, 7u);
    EXPECT_STREQ(item.text, "");
    EXPECT_EQ(item.creationDataSize, 4);
    EXPECT_EQ(t.b[item.creationDataOffset], 4);
}

TEST(TemplateReader, CreationDataIsSkippedToTheNextItem)
{
    Bytes t;
    // A style of 0 means no font, so the header ends with three zero words: menu, class and an
    // empty title.
    t.D(0).D(0).W(2).W(0).W(0).W(10).W(10).W(0).W(0).W(0);
    // The 10 bytes of creation data are five words; the second item reads correctly only if the
    // reader jumps past all of them and realigns.
    t.Item(0, 0, 0, 0, 1, 1, 1).Ord(0x0081).Str(u"a").W(10).W(1).W(2).W(3).W(4).W(5);
    t.Item(0, 0, 0, 0, 1, 1, 2).Ord(0x0082).Str(u"second").W(0);
    kiv::TemplateReader reader(t.b.data(), t.b.size());
    kiv::TemplateHeader h;
    kiv::TemplateItem item;
    ASSERT_TRUE(reader.ReadHeader(h));
    EXPECT_FALSE(h.hasFont);
    // With no font there is no point size, and the function answers 0.
    EXPECT_EQ(kiv::PointSizeOffset(t.b.data(), t.b.size()), 0u);
    ASSERT_TRUE(reader.ReadItem(item));
    EXPECT_EQ(item.creationDataSize, 10);
    ASSERT_TRUE(reader.ReadItem(item));
    EXPECT_EQ(item.id, 2u);
    EXPECT_STREQ(item.text, "second");
}

TEST(TemplateReader, ReadsExtendedTemplates)
{
    Bytes t;
    // Extended header: version 1 and the 0xFFFF signature, a help identifier, then extended style
    // before style (the reverse of the plain order), item count 1, x 0, y 0, cx 120 and cy 40.
    t.W(1).W(0xFFFF).D(0).D(0x8).D(0x80C80040).W(1).W(0).W(0).W(120).W(40);
    t.W(0).W(0).Str(u"Extended");
    // Extended font data puts a weight and a word holding the italic and character-set bytes
    // between the point size and the face.
    t.W(8).W(700).W(0x0100).Str(u"Tahoma");
    // Extended items put a help identifier and the extended style before the style and carry a
    // 32-bit identifier; 70001 does not fit in 16 bits, so the test sees whether all 32 are kept.
    t.Align().D(0).D(0x200).D(0x50010000).W(4).W(4).W(40).W(14).D(70001);
    t.Ord(0x0080).Str(u"Ex").W(0);
    kiv::TemplateReader reader(t.b.data(), t.b.size());
    kiv::TemplateHeader h;
    ASSERT_TRUE(reader.ReadHeader(h));
    EXPECT_TRUE(h.extended);
    EXPECT_EQ(h.style, 0x80C80040u);
    EXPECT_EQ(h.exStyle, 0x8u);
    EXPECT_EQ(h.cx, 120);
    EXPECT_STREQ(h.title, "Extended");
    EXPECT_EQ(h.pointSize, 8);
    EXPECT_EQ(h.weight, 700);
    EXPECT_STREQ(h.face, "Tahoma");
    kiv::TemplateItem item;
    ASSERT_TRUE(reader.ReadItem(item));
    EXPECT_EQ(item.id, 70001u);
    EXPECT_EQ(item.exStyle, 0x200u);
    EXPECT_EQ(item.style, 0x50010000u);
    EXPECT_STREQ(item.text, "Ex");
}

// Overlong strings are cut to their buffers and the walk stays in step.
TEST(TemplateReader, CutsOverlongStringsToFit)
{
    struct Case {
        size_t title, face, cls, text;
    };
    // The cases sit exactly at each kept length, one unit over it, and far over it.
    const Case cases[] = {
        {255, 31, 63, 255},
        {256, 32, 64, 256},
        {1000, 200, 300, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Bytes t;
        t.D(0x40).D(0).W(2).W(0).W(0).W(10).W(10).W(0).W(0);
        t.Str(std::u16string(c.title, u'T'));
        t.W(8).Str(std::u16string(c.face, u'F'));
        // The class is a string here rather than an ordinal, so the class-name buffer is the one
        // under test.
        t.Item(0, 0, 0, 0, 1, 1, 1).Str(std::u16string(c.cls, u'C')).Str(std::u16string(c.text, u'X')).W(0);
        t.Item(0, 0, 0, 0, 1, 1, 2).Ord(0x0082).Str(u"after").W(0);
        kiv::TemplateReader reader(t.b.data(), t.b.size());
        kiv::TemplateHeader h;
        kiv::TemplateItem item;
        ASSERT_TRUE(reader.ReadHeader(h));
        // Each string keeps at most 255, 31, 63 and 255 characters, so the first case passes whole
        // and the other two are cut.
        EXPECT_EQ(std::strlen(h.title), 255u);
        EXPECT_EQ(std::strlen(h.face), 31u);
        ASSERT_TRUE(reader.ReadItem(item));
        EXPECT_EQ(std::strlen(item.className), 63u);
        EXPECT_EQ(std::strlen(item.text), 255u);
        // A second item that reads back intact shows the reader skipped the rest of each long
        // string instead of resuming in its middle.
        ASSERT_TRUE(reader.ReadItem(item));
        EXPECT_EQ(item.id, 2u);
        EXPECT_STREQ(item.text, "after");
    }
}

// A damaged (cut short) template ends the walk without reading past it.
TEST(TemplateReader, StopsAtTheEndOfACutTemplate)
{
    Bytes full = SampleTemplate();
    // Every prefix from empty to one byte short is tried; each must make the header or some item
    // fail, since reading all three items needs the whole buffer.
    for (size_t size = 0; size < full.b.size(); ++size) {
        std::vector<uint8_t> cut(full.b.begin(), full.b.begin() + static_cast<long>(size));
        kiv::TemplateReader reader(cut.data(), cut.size());
        kiv::TemplateHeader h;
        bool ok = reader.ReadHeader(h);
        kiv::TemplateItem item;
        // Items are read only while reads succeed and only up to the header's count; a failed
        // header leaves ok false and skips the loop.
        for (int i = 0; ok && i < h.itemCount; ++i)
            ok = reader.ReadItem(item);
        EXPECT_FALSE(ok) << "size " << size;
    }
}

TEST(ControlClass, MapsPredefinedAndNamedClasses)
{
    struct Case {
        bool atom;
        uint16_t classAtom;
        const char* name;
        uint16_t version;
        const char* created; // null: created by atom
        uint32_t extra;
    };
    // Atoms 0x0080 to 0x0085 map to the names shown while 0x0086 and 0xC123 stay atoms; "BIGEDIT"
    // matches in any letter case but not a longer name, and other names, including one with a byte
    // above 0x7F, pass through unchanged.
    const Case cases[] = {
        {true, 0x0080, "", 0x0400, "BUTTON", 0},
        {true, 0x0081, "", 0x0400, "EDIT", 0x200},
        {true, 0x0081, "", 0x0333, "EDIT", 0},
        {true, 0x0082, "", 0x0400, "STATIC", 0},
        {true, 0x0083, "", 0x035F, "LISTBOX", 0x200},
        {true, 0x0083, "", 0x035E, "LISTBOX", 0},
        {true, 0x0084, "", 0x0400, "SCROLLBAR", 0},
        {true, 0x0085, "", 0x0400, "COMBOBOX", 0},
        {true, 0x0086, "", 0x0400, nullptr, 0},
        {true, 0xC123, "", 0x0400, nullptr, 0},
        {false, 0, "BIGEDIT", 0x0400, "EDIT", 0x200},
        {false, 0, "bigEdit", 0x0333, "EDIT", 0},
        {false, 0, "bigeditor", 0x0400, "bigeditor", 0},
        {false, 0, "RichEdit", 0x0400, "RichEdit", 0},
        {false, 0, "\xE9tiquette", 0x0400, "\xE9tiquette", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.classAtom << " v" << c.version);
        kiv::TemplateItem item;
        item.classIsAtom = c.atom;
        item.classAtom = c.classAtom;
        std::strcpy(item.className, c.name);
        kiv::ControlClass cls = kiv::MapControlClass(item, c.version);
        if (c.created) {
            ASSERT_NE(cls.name, nullptr);
            EXPECT_STREQ(cls.name, c.created);
        } else {
            EXPECT_EQ(cls.name, nullptr);
            EXPECT_EQ(cls.atom, c.classAtom);
        }
        // Edit controls get 0x200 at version 0x0400 but not at 0x0333, and list boxes from 0x035F
        // but not at 0x035E; every other case expects 0.
        EXPECT_EQ(cls.extraExStyle, c.extra);
    }
}

TEST(Arithmetic, MulDivRoundsHalvesAwayFromZero)
{
    struct Case {
        int a, b, c, result;
    };
    // Worked cases: 5*1/2 = 2.5 gives 3 and -2.5 gives -3; 7*6/4 = 10.5 gives 11; 8*96/72 = 10.67
    // gives 11 and 10*96/72 = 13.33 gives 13; 3*1/-2 = -1.5 gives -2; a divisor of 0 answers -1.
    const Case cases[] = {
        {5, 1, 2, 3}, {-5, 1, 2, -3}, {5, -1, 2, -3}, {7, 6, 4, 11}, {4, 6, 4, 6},
        {8, 13, 8, 13}, {8, 96, 72, 11}, {10, 96, 72, 13}, {1, 1, 0, -1}, {3, 1, -2, -2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kiv::MulDivRound(c.a, c.b, c.c), c.result) << c.a << "*" << c.b << "/" << c.c;
}

TEST(Arithmetic, OuterSizeOfATemplate)
{
    struct Case {
        int cx, cy, average, height, cxFrame, cyFrame, caption, width, outerHeight;
    };
    // Width is cx at average/4 pixels per unit plus two frames, 4*6/4 + 2*4 = 14; height is cy at
    // height/8 pixels plus two frames and the caption, 8*13/8 + 8 + 19 = 40. Second case: 200*7/4
    // + 8 = 358 and 120*16/8 + 8 + 19 = 267.
    const Case cases[] = {
        {4, 8, 6, 13, 4, 4, 19, 14, 40},
        {200, 120, 7, 16, 4, 4, 19, 358, 267},
        {0, 0, 6, 13, 3, 3, 18, 6, 24},
    };
    for (const Case& c : cases) {
        uint32_t packed = kiv::OuterSize(c.cx, c.cy, c.average, c.height, c.cxFrame, c.cyFrame, c.caption);
        EXPECT_EQ(kiv::PackedWidth(packed), c.width);
        EXPECT_EQ(kiv::PackedHeight(packed), c.outerHeight);
    }
    // The packed value holds the height in the high 16 bits and the width in the low 16, so 40 and
    // 14 give (40 << 16) | 14.
    EXPECT_EQ(kiv::OuterSize(4, 8, 6, 13, 4, 4, 19), (40u << 16) | 14u);
}

TEST(Arithmetic, DialogUnitsToPixels)
{
    // x and width use average/4 pixels per unit, 10*6/4 = 15 and 50*6/4 = 75; y and height use
    // height/8, giving 20*13/8 = 32.5 and 14*13/8.
    kiv::PixelRect r = kiv::DialogUnitsToPixels(10, 20, 50, 14, 6, 13);
    EXPECT_EQ(r.x, 15);
    EXPECT_EQ(r.y, 33); // 32.5 rounds up
    EXPECT_EQ(r.width, 75);
    EXPECT_EQ(r.height, 23); // 22.75
}

TEST(Arithmetic, PlacesDialogsOnTheScreenOrTheFrame)
{
    struct Case {
        const char* what;
        int left, top, right, bottom, width, height, x, y;
    };
    // Every case fits centring across and a third of the spare height down: (1280 - 200) / 2 = 540
    // and (1024 - 100) / 3 = 308; the off-left frame gives -300 + 300 = 0; a dialog larger than
    // its frame gets -101 / 2 = -50 and -31 / 3 = -10.
    const Case cases[] = {
        {"screen", 0, 0, 1280, 1024, 200, 100, 540, 308},
        {"frame at (100, 100)", 100, 100, 900, 700, 200, 100, 400, 266},
        {"frame at the origin", 0, 0, 800, 600, 200, 100, 300, 166},
        {"frame off the left edge", -300, 50, 500, 650, 200, 100, 0, 216},
        {"dialog larger than the frame", 0, 0, 100, 100, 201, 131, -50, -10},
    };
    for (const Case& c : cases) {
        kiv::Point p = kiv::PlaceDialog(c.left, c.top, c.right, c.bottom, c.width, c.height);
        EXPECT_EQ(p.x, c.x) << c.what;
        EXPECT_EQ(p.y, c.y) << c.what;
    }
}

TEST(Arithmetic, FontsAndVersions)
{
    struct FontCase {
        int mode, logPixelsY, height;
    };
    // The heights fit 8 points for mode 0 and 10 points for the other modes: 8*96/72 = 10.67 gives
    // -11, 10*96/72 = 13.33 gives -13 and 10*120/72 = 16.67 gives -17.
    const FontCase fonts[] = {{0, 96, -11}, {1, 96, -13}, {2, 96, -13}, {-1, 96, -13}, {0, 120, -13}, {1, 120, -17}};
    for (const FontCase& c : fonts)
        EXPECT_EQ(kiv::FontHeight(kiv::LibraryFontPoints(c.mode), c.logPixelsY), c.height)
            << "mode " << c.mode << " at " << c.logPixelsY;

    // The total 52*6 + 51 is one short of 52*7, so an answer of 6 shows the division does not
    // round up.
    EXPECT_EQ(kiv::AverageCharWidth(52 * 6 + 51), 6);
    // The major version goes in the high byte and the minor in the low, so 3.51 gives 0x03 and
    // 0x33.
    EXPECT_EQ(kiv::WindowsVersion(3, 51), 0x0333);
    EXPECT_EQ(kiv::WindowsVersion(4, 0), 0x0400);
    EXPECT_EQ(kiv::WindowsVersion(10, 0), 0x0A00);
    // At version 0x0333 the given colour is replaced by 0x00C0C0C0; at 0x035F it is returned
    // unchanged.
    EXPECT_EQ(kiv::FaceColour(0x0333, 0x00F0F0F0), 0x00C0C0C0u);
    EXPECT_EQ(kiv::FaceColour(0x035F, 0x00F0F0F0), 0x00F0F0F0u);
}

// ------------------------------------------------------------ message box

// The layout of a box measured with average width 6 and character height 13.
kiv::MessageBoxInput BoxInput(int textWidth, int textHeight, unsigned style, unsigned options = 0,
                              int icon = 0)
{
    // Both icon sides take the one icon argument, so the default 0 lays out a box with no icon.
    kiv::MessageBoxInput in;
    in.text = u"Message";
    in.caption = u"Error";
    in.textWidth = textWidth;
    in.textHeight = textHeight;
    in.averageWidth = 6;
    in.charHeight = 13;
    in.iconWidth = icon;
    in.iconHeight = icon;
    in.style = style;
    in.options = options;
    return in;
}

// Expected identifier, place and size of one item, in dialog units.
struct ItemPlace {
    uint16_t id;
    int x, y, cx, cy;
};

void ExpectItems(const kiv::MessageBoxLayout& layout, std::initializer_list<ItemPlace> want)
{
    // ASSERT stops the check on a wrong count, before the loop reads items past the end.
    ASSERT_EQ(layout.itemCount, want.size());
    size_t i = 0;
    for (const ItemPlace& w : want) {
        const kiv::MessageBoxItem& item = layout.items[i++];
        EXPECT_EQ(item.id, w.id) << "item " << i;
        EXPECT_EQ(item.x, w.x) << "item " << w.id;
        EXPECT_EQ(item.y, w.y) << "item " << w.id;
        EXPECT_EQ(item.cx, w.cx) << "item " << w.id;
        EXPECT_EQ(item.cy, w.cy) << "item " << w.id;
    }
}

TEST(MessageBoxLayout, PlainOkBox)
{
    // A 200 by 26 pixel text and no icon; cx 164 is the pixel width 246 at 4 units per 6 pixels.
    kiv::MessageBoxLayout layout = kiv::LayOutMessageBox(BoxInput(200, 26, 0));
    EXPECT_EQ(layout.width, 246);
    EXPECT_EQ(layout.height, 70);
    EXPECT_EQ(layout.cx, 164);
    EXPECT_EQ(layout.cy, 66);
    // The text item 2705 comes first and the buttons follow; a lone OK is the default, so its
    // style has bit 0 set.
    ExpectItems(layout, {{2705, 12, 13, 140, 16}, {1, 56, 43, 50, 14}});
    EXPECT_EQ(layout.items[0].style, 0x40000080u);
    EXPECT_EQ(layout.items[0].classAtom, 0x0082);
    EXPECT_EQ(layout.items[1].style, 0x40010001u);
    EXPECT_EQ(layout.items[1].classAtom, 0x0080);
    EXPECT_EQ(layout.defaultId, 1);
    EXPECT_FALSE(layout.hasCancel);
}

TEST(MessageBoxLayout, QuestionWithYesNoCancel)
{
    // Style 0x23 picks the Yes, No, Cancel set with the 0x20 icon; a 32-pixel icon moves the text
    // to textLeft 68 and puts icon item 2704 before it.
    kiv::MessageBoxLayout layout = kiv::LayOutMessageBox(BoxInput(300, 39, 0x23, 0, 32));
    EXPECT_EQ(layout.width, 414);
    EXPECT_EQ(layout.height, 75);
    EXPECT_EQ(layout.textLeft, 68);
    EXPECT_EQ(layout.cx, 276);
    EXPECT_EQ(layout.cy, 69);
    ExpectItems(layout, {{2704, 12, 12, 21, 19},
                         {2705, 45, 11, 206, 24},
                         {6, 57, 46, 50, 14},
                         {7, 112, 46, 50, 14},
                         {2, 168, 46, 50, 14}});
    EXPECT_EQ(layout.items[0].style, 0x40000003u);
    EXPECT_EQ(std::u16string(layout.items[0].text), u"");
    EXPECT_TRUE(layout.hasCancel);
    EXPECT_EQ(kiv::MessageBoxIconId(0x23), 32514);
}

TEST(MessageBoxLayout, ButtonSetsAndDefaults)
{
    struct Case {
        const char* what;
        unsigned style, options;
        std::vector<uint16_t> ids;
        uint16_t defaultId;
        bool hasCancel;
    };
    // The low four style bits pick the set and 0x100 or 0x200 pick the second or third button,
    // with a position past the last marking none; 0x300 falls back to the first; options 0x100
    // picks the fourth and options bit 1 adds Help (300); sets 8 to 15 show OK.
    const Case cases[] = {
        {"MB_OK", 0, 0, {1}, 1, false},
        {"MB_OKCANCEL second", 0x101, 0, {1, 2}, 2, true},
        {"MB_ABORTRETRYIGNORE third", 0x202, 0, {3, 4, 5}, 5, false},
        {"MB_YESNOCANCEL", 3, 0, {6, 7, 2}, 6, true},
        {"MB_YESNO third marks none", 0x204, 0, {6, 7}, 0, false},
        {"MB_RETRYCANCEL", 5, 0, {4, 2}, 4, true},
        {"Yes No All", 6, 0, {6, 7, 8}, 6, false},
        {"Yes No All Cancel, fourth", 7, 0x100, {6, 7, 8, 2}, 2, true},
        {"Help counts as a button", 2, 0x101, {3, 4, 5, 300}, 300, false},
        {"unknown default bits mean the first", 0x304, 0, {6, 7}, 6, false},
        {"sets 8 to 15 show OK", 9, 1, {1, 300}, 1, false},
        {"set 15 shows OK", 0x20F, 0, {1}, 0, false},
    };
    for (const Case& c : cases) {
        kiv::MessageBoxLayout layout = kiv::LayOutMessageBox(BoxInput(50, 13, c.style, c.options));
        std::vector<uint16_t> ids;
        // Item 0 is the text, so buttons start at index 1; each must carry style bit 0 exactly
        // when it is the default.
        for (size_t i = 1; i < layout.itemCount; ++i) {
            ids.push_back(layout.items[i].id);
            EXPECT_EQ((layout.items[i].style & 1) != 0, layout.items[i].id == c.defaultId) << c.what;
        }
        EXPECT_EQ(ids, c.ids) << c.what;
        EXPECT_EQ(layout.defaultId, c.defaultId) << c.what;
        EXPECT_EQ(layout.hasCancel, c.hasCancel) << c.what;
    }
}

TEST(MessageBoxLayout, OnlyShownButtonsEndTheBox)
{
    struct Case {
        const char* what;
        unsigned style, options;
        std::vector<uint16_t> ending;   // of the identifiers 1 to 8 and Help
    };
    const Case cases[] = {
        {"Yes No: not OK, which Enter sends without a default", 0x204, 0, {6, 7}},
        {"Abort Retry Ignore: not Cancel", 2, 0x100, {3, 4, 5}},
        {"Help never ends it", 1, 1, {1, 2}},
        {"a set beyond 7 ends with OK", 0xC, 0, {1}},
    };
    // 2705 is the text item's identifier, listed to show it never ends the box.
    const uint16_t commands[] = {1, 2, 3, 4, 5, 6, 7, 8, 300, 2705};
    for (const Case& c : cases) {
        kiv::MessageBoxLayout layout = kiv::LayOutMessageBox(BoxInput(50, 13, c.style, c.options));
        std::vector<uint16_t> ending;
        for (uint16_t id : commands) {
            if (kiv::CommandEndsBox(layout, id))
                ending.push_back(id);
        }
        EXPECT_EQ(ending, c.ending) << c.what;
    }
}

TEST(MessageBoxLayout, ButtonRowWidensTheBox)
{
    // Style 7 with Help gives five buttons; 407 is five buttons of 75 pixels (50 units at 6/4)
    // plus four gaps of 8.
    kiv::MessageBoxLayout layout = kiv::LayOutMessageBox(BoxInput(20, 13, 7, kiv::kMbOptionHelp));
    EXPECT_EQ(layout.buttons, 5);
    EXPECT_EQ(layout.rowWidth, 407);
    EXPECT_EQ(layout.width, 18 + 423);
    // The row is centred: (441 - 407) / 2 = 17 pixels, then every 83.
    const int xs[] = {17, 100, 183, 266, 349};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(layout.items[1 + i].x, xs[i] * 4 / 6) << "button " << i;
    EXPECT_EQ(std::u16string(layout.items[5].text), u"&Help");
}

TEST(MessageBoxLayout, HandsOverToTheSystemBox)
{
    // Handing over needs both the 0x1000 and 0x10 bits and options of 0; an option, a missing
    // 0x1000 bit or an icon without the 0x10 bit keeps the box local.
    EXPECT_TRUE(kiv::HandToSystemBox(0x1010, 0));
    EXPECT_TRUE(kiv::HandToSystemBox(0x1030, 0)); // exclamation has the stop bit too
    EXPECT_FALSE(kiv::HandToSystemBox(0x1010, 1));
    EXPECT_FALSE(kiv::HandToSystemBox(0x0010, 0));
    EXPECT_FALSE(kiv::HandToSystemBox(0x1020, 0));
    // Icon bits 0x10 and 0x40 give 32513 and 32516, while 0x50 and 0 give no icon.
    EXPECT_EQ(kiv::MessageBoxIconId(0x10), 32513);
    EXPECT_EQ(kiv::MessageBoxIconId(0x40), 32516);
    EXPECT_EQ(kiv::MessageBoxIconId(0x50), 0);
    EXPECT_EQ(kiv::MessageBoxIconId(0x00), 0);
}

std::vector<uint8_t> WriteBox(const kiv::MessageBoxLayout& layout, const char16_t* caption, int mode)
{
    // Fills with 0xCC so any byte the writer leaves out shows in the comparison; the writer must
    // also report exactly the size MessageBoxTemplateSize gave.
    std::vector<uint8_t> bytes(kiv::MessageBoxTemplateSize(layout, caption), 0xCC);
    size_t written = kiv::WriteMessageBoxTemplate(layout, caption, mode, bytes.data(), bytes.size());
    EXPECT_EQ(written, bytes.size());
    return bytes;
}

TEST(MessageBoxTemplate, BytesOfThePlainOkBox)
{
    // Style 0x1000 adds 0x2 to the template's style, 0x80C800C2 here against 0x80C800C0 for style
    // 0 in LargeModeAndTooSmallBuffers.
    kiv::MessageBoxInput in = BoxInput(200, 26, 0x1000);
    in.text = u"Hi";
    kiv::MessageBoxLayout layout = kiv::LayOutMessageBox(in);
    std::vector<uint8_t> bytes = WriteBox(layout, u"Error", 0);

    Bytes want;
    // Expected header: no extended style, two items at 0,0 sized 164 by 66, empty menu and class,
    // the caption, then 8-point Helv for mode 0.
    want.D(0x80C800C2).D(0).W(2).W(0).W(0).W(164).W(66).W(0).W(0).Str(u"Error").W(8).Str(u"Helv");
    EXPECT_EQ(want.b.size(), 24u + 2 * (6 + 5)); // 46, padded to 48
    want.Align();
    // The writer adds 0x10000000 to each layout style (0x40000080 becomes 0x50000080); this item
    // is 18 header bytes, a 4-byte ordinal, 6 for "Hi" and 2 for the creation-data size, 30 in
    // all.
    want.Item(0x50000080, 0, 12, 13, 140, 16, 2705).Ord(0x0082).Str(u"Hi").W(0);
    EXPECT_EQ(want.b.size(), 48u + 30);
    want.Item(0x50010001, 0, 56, 43, 50, 14, 1).Ord(0x0080).Str(u"OK").W(0);
    // The template's end is padded to a multiple of four too, since the byte comparison covers it.
    want.Align();
    EXPECT_EQ(bytes, want.b);
}

TEST(MessageBoxTemplate, LargeModeAndTooSmallBuffers)
{
    kiv::MessageBoxLayout layout = kiv::LayOutMessageBox(BoxInput(20, 13, 0));
    // Mode 1 writes a 10-point font where mode 0 writes 8.
    std::vector<uint8_t> bytes = WriteBox(layout, u"A", 1);
    kiv::TemplateReader reader(bytes.data(), bytes.size());
    kiv::TemplateHeader h;
    ASSERT_TRUE(reader.ReadHeader(h));
    EXPECT_EQ(h.pointSize, 10);
    EXPECT_EQ(h.style, 0x80C800C0u);
    // Header: 24 + 2 * (2 + 5) = 38, rounded to 40.
    EXPECT_EQ(h.firstItemOffset, 40u);
    // A buffer one byte short makes the writer return 0 instead of a partial size.
    EXPECT_EQ(kiv::WriteMessageBoxTemplate(layout, u"A", 1, bytes.data(), bytes.size() - 1), 0u);
}

TEST(MessageBoxTemplate, ReadsBackThroughTheTemplateReader)
{
    // Style 0x27 is set 7 with the 0x20 icon; the options add Help and choose the fourth button,
    // giving seven items: icon, text, four buttons and Help.
    kiv::MessageBoxInput in = BoxInput(300, 39, 0x27, kiv::kMbOptionHelp | kiv::kMbOptionDefButton4, 32);
    in.text = u"Replace every file?";
    kiv::MessageBoxLayout layout = kiv::LayOutMessageBox(in);
    std::vector<uint8_t> bytes = WriteBox(layout, u"Copying", 0);

    kiv::TemplateReader reader(bytes.data(), bytes.size());
    kiv::TemplateHeader h;
    ASSERT_TRUE(reader.ReadHeader(h));
    EXPECT_STREQ(h.title, "Copying");
    EXPECT_STREQ(h.face, "Helv");
    EXPECT_EQ(h.pointSize, 8);
    ASSERT_EQ(h.itemCount, 7);
    EXPECT_EQ(h.cx, layout.cx);
    EXPECT_EQ(h.cy, layout.cy);
    const char* texts[] = {"", "Replace every file?", "&Yes", "&No", "&All", "Cancel", "&Help"};
    for (int i = 0; i < 7; ++i) {
        kiv::TemplateItem item;
        ASSERT_TRUE(reader.ReadItem(item)) << i;
        EXPECT_EQ(item.style, layout.items[i].style | 0x10000000u) << i;
        EXPECT_EQ(item.id, layout.items[i].id) << i;
        EXPECT_EQ(item.x, layout.items[i].x) << i;
        EXPECT_EQ(item.cy, layout.items[i].cy) << i;
        EXPECT_TRUE(item.classIsAtom) << i;
        EXPECT_STREQ(item.text, texts[i]) << i;
        EXPECT_EQ(item.creationDataSize, 0) << i;
        // Each creation-data offset stays on a word boundary.
        EXPECT_EQ(item.creationDataOffset % 2, 0u) << i;
    }
    EXPECT_EQ(layout.defaultId, 2); // the fourth button is Cancel
}

TEST(MessageBoxTemplate, TextsStartingWith0xFFFFAreNotReadAsOrdinals)
{
    // Found by fuzzing: a caption or message of 0xFFFF units read back as an
    // ordinal, and every field after it from the wrong place.
    kiv::MessageBoxInput in = BoxInput(50, 13, 0);
    // The message starts with two 0xFFFF units and the caption is one, each of which a reader
    // could take as an ordinal marker.
    in.text = u"\xFFFF\xFFFFx";
    kiv::MessageBoxLayout layout = kiv::LayOutMessageBox(in);
    std::vector<uint8_t> bytes = WriteBox(layout, u"\xFFFF", 0);

    kiv::TemplateReader reader(bytes.data(), bytes.size());
    kiv::TemplateHeader h;
    ASSERT_TRUE(reader.ReadHeader(h));
    // The leading unit reads back as the byte 0xFD, not as an ordinal, so the face and both items
    // are found in place; a later 0xFFFF unit comes back as 0xFF.
    EXPECT_STREQ(h.title, "\xFD");
    EXPECT_STREQ(h.face, "Helv");
    ASSERT_EQ(h.itemCount, 2);
    kiv::TemplateItem text, ok;
    ASSERT_TRUE(reader.ReadItem(text));
    EXPECT_FALSE(text.textIsOrdinal);
    EXPECT_STREQ(text.text, "\xFD\xFFx");
    ASSERT_TRUE(reader.ReadItem(ok));
    EXPECT_STREQ(ok.text, "OK");
}

// ------------------------------------------------------------- popup help

TEST(PopupHelp, RepliesAndTexts)
{
    // Zero means no help, values from 0x100 up to 0xFFFF name a string resource, and 0x10000
    // upward is an address of text.
    EXPECT_EQ(kiv::ClassifyHelpReply(0), kiv::HelpReply::None);
    EXPECT_EQ(kiv::ClassifyHelpReply(0x100), kiv::HelpReply::StringResource);
    EXPECT_EQ(kiv::ClassifyHelpReply(0xFFFF), kiv::HelpReply::StringResource);
    EXPECT_EQ(kiv::ClassifyHelpReply(0x10000), kiv::HelpReply::TextAddress);

    std::string longText(700, 'x');
    char buffer[kiv::kHelpTextChars];
    // Text longer than the buffer is cut to 511 characters and terminated; short text is copied
    // whole.
    kiv::CopyHelpText(longText.c_str(), buffer, sizeof buffer);
    EXPECT_EQ(std::strlen(buffer), 511u);
    kiv::CopyHelpText("short", buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "short");
}

TEST(PopupHelp, PlacesThePopupNextToThePointerAndOnTheScreen)
{
    struct Case {
        const char* what;
        int x, y, textWidth, textHeight;
        kiv::PopupPlacement want;
    };
    // The popup sits 2 pixels right of and below the pointer and measures the text plus 28 by 24;
    // where it would pass the right or bottom screen edge it is moved back to touch that edge,
    // each axis on its own.
    const Case cases[] = {
        {"in the open", 100, 200, 120, 26, {102, 202, 148, 50}},
        {"at the bottom right corner", 1270, 1020, 120, 26, {1280 - 148, 1024 - 50, 148, 50}},
        {"at the right edge only", 1200, 10, 120, 26, {1280 - 148, 12, 148, 50}},
    };
    for (const Case& c : cases) {
        kiv::PopupPlacement p = kiv::PlacePopup(c.x, c.y, c.textWidth, c.textHeight, 1280, 1024);
        EXPECT_EQ(p.x, c.want.x) << c.what;
        EXPECT_EQ(p.y, c.want.y) << c.what;
        EXPECT_EQ(p.width, c.want.width) << c.what;
        EXPECT_EQ(p.height, c.want.height) << c.what;
    }
}

} // namespace
