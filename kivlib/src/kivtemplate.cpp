// Reading dialog templates: the plain layout (style first) and the extended one
// (version 1, signature 0xFFFF). Strings are 16-bit code units; they are kept as
// their low bytes and cut to the size of the buffer that receives them.
#include "kivpure.h"

#include <cstring>

namespace kiv {

namespace {

// Case-blind compare of an ASCII name.
bool SameName(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        char ca = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
        char cb = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b - 'A' + 'a') : *b;
        if (ca != cb)
            return false;
    }
    return *a == *b;
}

} // namespace

TemplateReader::TemplateReader(const void* data, size_t size)
    : bytes_(static_cast<const uint8_t*>(data)), size_(data ? size : 0)
{
}

bool TemplateReader::Word(uint16_t& value)
{
    // Testing size_ < 2 first keeps size_ - 2 from wrapping; with size 5 and pos 4, 4 > 3 fails
    // the read instead of touching byte 5.
    if (size_ < 2 || pos_ > size_ - 2)
        return false;
    // Words are little-endian: the bytes 0x34 0x12 give 0x1234.
    value = static_cast<uint16_t>(bytes_[pos_] | (bytes_[pos_ + 1] << 8));
    pos_ += 2;
    return true;
}

bool TemplateReader::DWord(uint32_t& value)
{
    uint16_t low, high;
    if (!Word(low) || !Word(high))
        return false;
    value = low | (static_cast<uint32_t>(high) << 16);
    return true;
}

// The text is cleared before anything is read, so every return, failed ones included, leaves a
// terminated string, and an empty field (a single zero unit) reads as "".
bool TemplateReader::Field(bool& isOrdinal, uint16_t& ordinal, char* text, size_t capacity)
{
    isOrdinal = false;
    ordinal = 0;
    text[0] = 0;
    uint16_t unit;
    if (!Word(unit))
        return false;
    if (unit == 0xFFFF) {
        isOrdinal = true;
        return Word(ordinal);
    }
    size_t kept = 0;
    while (unit != 0) {
        // At most capacity - 1 units are kept, but the loop reads on to the zero unit so pos_
        // lands past the whole string; capacity 4 and "ABCDE" keep "ABC".
        if (kept + 1 < capacity)
            text[kept++] = static_cast<char>(unit & 0xFF);
        // A template that ends inside a string ends the walk with what was kept so far.
        if (!Word(unit)) {
            text[kept] = 0;
            return false;
        }
    }
    text[kept] = 0;
    return true;
}

void TemplateReader::AlignTo4()
{
    // Rounds up to a multiple of 4: 13 becomes 16, 16 stays 16.
    pos_ = (pos_ + 3) & ~static_cast<size_t>(3);
}

bool TemplateReader::ReadHeader(TemplateHeader& h)
{
    h = TemplateHeader();
    pos_ = 0;
    uint16_t version = 0, signature = 0;
    if (!Word(version) || !Word(signature))
        return false;
    // Only version 1 with signature 0xFFFF counts as extended; in the plain layout these four
    // bytes are the style, so pos_ goes back to 0 below and they are read again as the style.
    extended_ = (version == 1 && signature == 0xFFFF);
    h.extended = extended_;
    uint16_t w;
    if (extended_) {
        uint32_t helpId;
        // The extended header puts the help identifier and extended style before the style, the
        // reverse of the plain order.
        if (!DWord(helpId) || !DWord(h.exStyle) || !DWord(h.style))
            return false;
    } else {
        pos_ = 0;
        if (!DWord(h.style) || !DWord(h.exStyle))
            return false;
    }
    if (!Word(h.itemCount))
        return false;
    uint16_t coords[4];
    for (auto& c : coords)
        if (!Word(c))
            return false;
    h.x = static_cast<int16_t>(coords[0]);
    h.y = static_cast<int16_t>(coords[1]);
    h.cx = static_cast<int16_t>(coords[2]);
    h.cy = static_cast<int16_t>(coords[3]);

    // Menu and class are walked past; only their form matters here.
    bool ordinalField;
    uint16_t ordinal;
    char skipped[kClassChars];
    // Menu and class share one scratch buffer; their contents are dropped.
    if (!Field(ordinalField, ordinal, skipped, sizeof skipped)
        || !Field(ordinalField, ordinal, skipped, sizeof skipped))
        return false;
    if (!Field(ordinalField, ordinal, h.title, sizeof h.title))
        return false;
    // A title given as an ordinal leaves the title empty.
    if (ordinalField)
        h.title[0] = 0;

    if (h.style & kDsSetFont) {
        h.hasFont = true;
        // The offset is taken before the word is read, so it names the point-size word itself.
        h.pointSizeOffset = pos_;
        if (!Word(h.pointSize))
            return false;
        if (extended_) {
            // The extended layout has the weight and one more word here; that word is walked past.
            if (!Word(h.weight) || !Word(w))
                return false;
        }
        if (!Field(ordinalField, ordinal, h.face, sizeof h.face))
            return false;
        if (ordinalField)
            h.face[0] = 0;
    }
    // Items begin on a 4-byte boundary after the header.
    AlignTo4();
    h.firstItemOffset = pos_;
    return true;
}

bool TemplateReader::ReadItem(TemplateItem& item)
{
    item = TemplateItem();
    // Creation data of the previous item can leave pos_ unaligned, so each item realigns first.
    AlignTo4();
    if (extended_) {
        uint32_t helpId;
        if (!DWord(helpId) || !DWord(item.exStyle) || !DWord(item.style))
            return false;
    } else {
        if (!DWord(item.style) || !DWord(item.exStyle))
            return false;
    }
    uint16_t coords[4];
    for (auto& c : coords)
        if (!Word(c))
            return false;
    item.x = static_cast<int16_t>(coords[0]);
    item.y = static_cast<int16_t>(coords[1]);
    item.cx = static_cast<int16_t>(coords[2]);
    item.cy = static_cast<int16_t>(coords[3]);
    if (extended_) {
        if (!DWord(item.id))
            return false;
    } else {
        uint16_t id;
        if (!Word(id))
            return false;
        item.id = id;
    }
    if (!Field(item.classIsAtom, item.classAtom, item.className, sizeof item.className))
        return false;
    if (!Field(item.textIsOrdinal, item.textOrdinal, item.text, sizeof item.text))
        return false;
    item.creationDataOffset = pos_;
    if (!Word(item.creationDataSize))
        return false;
    // Word has just succeeded, so pos_ <= size_ and size_ - pos_ is the count of bytes left; a
    // larger size ends the walk instead of stepping past the end.
    if (item.creationDataSize > size_ - pos_) {
        item.creationDataSize = 0;
        return false;
    }
    pos_ += item.creationDataSize;
    return true;
}

ControlClass MapControlClass(const TemplateItem& item, uint16_t windowsVersion)
{
    static const char* const kPredefined[] = {"BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX"};
    const bool newLook = windowsVersion >= kVersion395;
    ControlClass result;
    if (item.classIsAtom) {
        // Atoms 0x0080 to 0x0085 map to the six names in order, e.g. 0x0081 to EDIT and 0x0083 to
        // LISTBOX; 0x0086 and atoms without bit 0x80 go through as atoms.
        unsigned index = item.classAtom & 0x7F;
        if ((item.classAtom & 0x80) && index < 6) {
            result.name = kPredefined[index];
            // Edit (index 1) and list box (index 3) take the sunken edge only on the new look.
            if (newLook && (index == 1 || index == 3))
                result.extraExStyle = kExClientEdge;
        } else {
            result.atom = item.classAtom;
        }
        return result;
    }
    if (SameName(item.className, "bigedit")) {
        result.name = "EDIT";
        if (newLook)
            result.extraExStyle = kExClientEdge;
        return result;
    }
    // The name points into the item's own buffer, so the result is valid only while the item
    // lives.
    result.name = item.className;
    return result;
}

size_t PointSizeOffset(const void* data, size_t size)
{
    TemplateReader reader(data, size);
    TemplateHeader header;
    // A header that cannot be read and one without a font both give 0; a real offset is never 0,
    // since the header's words come before it.
    if (!reader.ReadHeader(header) || !header.hasFont)
        return 0;
    return header.pointSizeOffset;
}

} // namespace kiv
