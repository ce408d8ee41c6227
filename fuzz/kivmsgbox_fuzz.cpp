// The message box's in-memory template: for any texts, measures and styles
// the template built has the size announced, and the template reader reads
// back the box and every control exactly as laid out.
#include "fuzzcheck.h"
#include "kivpure.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

namespace {

// Draws a UTF-16 text of up to 300 units from the fuzzer's bytes. It stops early at a zero unit or
// when the bytes run out, so the string holds no NUL of its own and c_str() ends exactly where the
// text ends.
std::u16string Text(FuzzedDataProvider &provider)
{
    std::u16string text;
    const size_t units = provider.ConsumeIntegralInRange<size_t>(0, 300);
    for (size_t i = 0; i < units && provider.remaining_bytes() > 0; ++i) {
        const char16_t unit = provider.ConsumeIntegral<uint16_t>();
        if (unit == 0)
            break;
        text += unit;
    }
    return text;
}

// The reader keeps the low byte of each unit, cut to its buffer. A leading
// 0xFFFF, which would mark an ordinal, is written as U+FFFD.
std::string AsRead(const char16_t *text, size_t capacity)
{
    std::string out;
    // Stops one short of the capacity to leave room for the terminator.
    for (const char16_t *p = text; *p && out.size() + 1 < capacity; ++p)
        out += static_cast<char>((p == text && *p == 0xFFFF ? 0xFFFD : *p) & 0xFF);
    // A unit such as 0x0141 keeps its low byte 0x41 ('A'), but 0x0100 gives byte 0. That byte
    // would end the C string, so anything from it on is dropped here.
    return out.substr(0, out.find('\0'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider provider(data, size);
    const std::u16string text = Text(provider);
    const std::u16string caption = Text(provider);
    kiv::MessageBoxInput in;
    in.text = text.c_str();
    in.caption = caption.c_str();
    in.textWidth = provider.ConsumeIntegralInRange(0, 1 << 16);
    in.textHeight = provider.ConsumeIntegralInRange(0, 1 << 16);
    in.averageWidth = provider.ConsumeIntegralInRange(1, 200);
    in.charHeight = provider.ConsumeIntegralInRange(1, 200);
    // When the bool is false, the icon measures keep the values MessageBoxInput starts them with.
    if (provider.ConsumeBool()) {
        in.iconWidth = provider.ConsumeIntegralInRange(1, 256);
        in.iconHeight = provider.ConsumeIntegralInRange(1, 256);
    }
    // The style and options take any 32-bit value, including bits the layout may not expect.
    in.style = provider.ConsumeIntegral<unsigned>();
    in.options = provider.ConsumeIntegral<unsigned>();
    in.dialogMode = provider.ConsumeIntegralInRange(0, 2);

    const kiv::MessageBoxLayout layout = kiv::LayOutMessageBox(in);
    FUZZ_CHECK(layout.itemCount >= 1 && layout.itemCount <= kiv::kMbMaxItems);
    const size_t expectedSize = kiv::MessageBoxTemplateSize(layout, in.caption);
    std::vector<uint8_t> bytes(expectedSize);
    // A buffer one byte short of the announced size must make the writer refuse and return 0. The
    // full size must be filled exactly, so the size function and the writer agree on every layout.
    FUZZ_CHECK(kiv::WriteMessageBoxTemplate(layout, in.caption, in.dialogMode, bytes.data(), bytes.size() - 1) == 0);
    FUZZ_CHECK(kiv::WriteMessageBoxTemplate(layout, in.caption, in.dialogMode, bytes.data(), bytes.size())
               == expectedSize);

    // The template is read back through the same reader that kivtemplate_fuzz walks over arbitrary
    // bytes.
    kiv::TemplateReader reader(bytes.data(), bytes.size());
    kiv::TemplateHeader header;
    FUZZ_CHECK(reader.ReadHeader(header));
    FUZZ_CHECK(!header.extended && header.style == layout.style && header.itemCount == layout.itemCount);
    FUZZ_CHECK(header.cx == layout.cx && header.cy == layout.cy);
    FUZZ_CHECK(header.title == AsRead(in.caption, sizeof header.title));
    FUZZ_CHECK(header.hasFont && header.pointSize == kiv::LibraryFontPoints(in.dialogMode));
    for (size_t i = 0; i < layout.itemCount; ++i) {
        const kiv::MessageBoxItem &laid = layout.items[i];
        kiv::TemplateItem item;
        FUZZ_CHECK(reader.ReadItem(item));
        // The check ignores bit 0x10000000 of the read style. Every other bit must equal the laid
        // style.
        FUZZ_CHECK((item.style & ~0x10000000u) == laid.style && item.exStyle == 0);
        FUZZ_CHECK(item.x == laid.x && item.y == laid.y && item.cx == laid.cx && item.cy == laid.cy);
        FUZZ_CHECK(item.id == laid.id && item.classIsAtom && item.classAtom == laid.classAtom);
        // The control text is compared the same way as the title, cut to the capacity of the
        // item's buffer.
        FUZZ_CHECK(!item.textIsOrdinal && item.text == AsRead(laid.text, sizeof item.text));
        FUZZ_CHECK(item.creationDataSize == 0);
    }
    return 0;
}
