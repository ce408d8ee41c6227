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
    Bytes& W(uint16_t v)
    {
        b.push_back(static_cast<uint8_t>(v & 0xFF));
        b.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    Bytes& D(uint32_t v) { return W(static_cast<uint16_t>(v & 0xFFFF)).W(static_cast<uint16_t>(v >> 16)); }
    Bytes& Str(const std::u16string& s)
    {
        for (char16_t c : s)
            W(static_cast<uint16_t>(c));
        return W(0);
    }
    Bytes& Ord(uint16_t v) { return W(0xFFFF).W(v); }
    Bytes& Align()
    {
        while (b.size() % 4)
            b.push_back(0);
        return *this;
    }
    // Plain item header: style, extended style, x, y, cx, cy, identifier.
    Bytes& Item(uint32_t style, uint32_t exStyle, int16_t x, int16_t y, int16_t cx, int16_t cy, uint16_t id)
    {
        Align();
        D(style).D(exStyle);
        W(static_cast<uint16_t>(x)).W(static_cast<uint16_t>(y)).W(static_cast<uint16_t>(cx)).W(static_cast<uint16_t>(cy));
        return W(id);
    }
    std::vector<uint8_t> b;
};

// A plain template with a font and three items: a predefined button, a
// "bigedit" whose title is an ordinal, and a static with creation data.
Bytes SampleTemplate()
{
    Bytes t;
    t.D(0x80C800C0).D(0x8).W(3).W(1).W(2).W(160).W(80);
    t.Ord(5);                    // menu
    t.Str(u"MyDialogClass");     // class
    t.Str(u"Hello \u0141ight");  // title, one code unit above 0xFF
    t.W(9).Str(u"Tahoma");
    t.Item(0x50010001, 0, 10, 20, 50, 14, 1).Ord(0x0080).Str(u"OK").W(0);
    t.Item(0x50800004, 0x200, -4, 30, 80, 12, 42).Str(u"BigEdit").Ord(0x0042).W(0);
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
    EXPECT_EQ(h.firstItemOffset % 4, 0u);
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
    t.D(0).D(0).W(2).W(0).W(0).W(10).W(10).W(0).W(0).W(0);
    t.Item(0, 0, 0, 0, 1, 1, 1).Ord(0x0081).Str(u"a").W(10).W(1).W(2).W(3).W(4).W(5);
    t.Item(0, 0, 0, 0, 1, 1, 2).Ord(0x0082).Str(u"second").W(0);
    kiv::TemplateReader reader(t.b.data(), t.b.size());
    kiv::TemplateHeader h;
    kiv::TemplateItem item;
    ASSERT_TRUE(reader.ReadHeader(h));
    EXPECT_FALSE(h.hasFont);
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
    t.W(1).W(0xFFFF).D(0).D(0x8).D(0x80C80040).W(1).W(0).W(0).W(120).W(40);
    t.W(0).W(0).Str(u"Extended");
    t.W(8).W(700).W(0x0100).Str(u"Tahoma");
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
        t.Item(0, 0, 0, 0, 1, 1, 1).Str(std::u16string(c.cls, u'C')).Str(std::u16string(c.text, u'X')).W(0);
        t.Item(0, 0, 0, 0, 1, 1, 2).Ord(0x0082).Str(u"after").W(0);
        kiv::TemplateReader reader(t.b.data(), t.b.size());
        kiv::TemplateHeader h;
        kiv::TemplateItem item;
        ASSERT_TRUE(reader.ReadHeader(h));
        EXPECT_EQ(std::strlen(h.title), 255u);
        EXPECT_EQ(std::strlen(h.face), 31u);
        ASSERT_TRUE(reader.ReadItem(item));
        EXPECT_EQ(std::strlen(item.className), 63u);
        EXPECT_EQ(std::strlen(item.text), 255u);
        ASSERT_TRUE(reader.ReadItem(item));
        EXPECT_EQ(item.id, 2u);
        EXPECT_STREQ(item.text, "after");
    }
}

// A damaged (cut short) template ends the walk without reading past it.
TEST(TemplateReader, StopsAtTheEndOfACutTemplate)
{
    Bytes full = SampleTemplate();
    for (size_t size = 0; size < full.b.size(); ++size) {
        std::vector<uint8_t> cut(full.b.begin(), full.b.begin() + static_cast<long>(size));
        kiv::TemplateReader reader(cut.data(), cut.size());
        kiv::TemplateHeader h;
        bool ok = reader.ReadHeader(h);
        kiv::TemplateItem item;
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
        EXPECT_EQ(cls.extraExStyle, c.extra);
    }
}

TEST(Arithmetic, MulDivRoundsHalvesAwayFromZero)
{
    struct Case {
        int a, b, c, result;
    };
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
    EXPECT_EQ(kiv::OuterSize(4, 8, 6, 13, 4, 4, 19), (40u << 16) | 14u);
}

TEST(Arithmetic, DialogUnitsToPixels)
{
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
    const FontCase fonts[] = {{0, 96, -11}, {1, 96, -13}, {2, 96, -13}, {-1, 96, -13}, {0, 120, -13}, {1, 120, -17}};
    for (const FontCase& c : fonts)
        EXPECT_EQ(kiv::FontHeight(kiv::LibraryFontPoints(c.mode), c.logPixelsY), c.height)
            << "mode " << c.mode << " at " << c.logPixelsY;

    EXPECT_EQ(kiv::AverageCharWidth(52 * 6 + 51), 6);
    EXPECT_EQ(kiv::WindowsVersion(3, 51), 0x0333);
    EXPECT_EQ(kiv::WindowsVersion(4, 0), 0x0400);
    EXPECT_EQ(kiv::WindowsVersion(10, 0), 0x0A00);
    EXPECT_EQ(kiv::FaceColour(0x0333, 0x00F0F0F0), 0x00C0C0C0u);
    EXPECT_EQ(kiv::FaceColour(0x035F, 0x00F0F0F0), 0x00F0F0F0u);
}

} // namespace
