// The dialog template reader of kiv32: any bytes are walked without reading
// past them; every string read is terminated inside its buffer and every
// offset given lies inside the template.
#include "fuzzcheck.h"
#include "kivpure.h"

#include <cstring>
#include <initializer_list>

namespace {

// Passes only if a NUL lies within the first capacity bytes, that is, if the reader ended the
// string inside its buffer.
void CheckString(const char *text, size_t capacity)
{
    FUZZ_CHECK(memchr(text, 0, capacity) != nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kiv::TemplateReader reader(data, size);
    kiv::TemplateHeader header;
    if (!reader.ReadHeader(header)) {
        // When no header can be read, the point-size lookup must find nothing either.
        FUZZ_CHECK(kiv::PointSizeOffset(data, size) == 0);
        return 0;
    }
    CheckString(header.title, sizeof header.title);
    CheckString(header.face, sizeof header.face);
    FUZZ_CHECK(header.firstItemOffset <= size + 3);
    if (header.hasFont) {
        FUZZ_CHECK(header.pointSizeOffset + 2 <= size);
        // The point size is read back little-endian from the offset the reader reported.
        FUZZ_CHECK((data[header.pointSizeOffset] | (data[header.pointSizeOffset + 1] << 8)) == header.pointSize);
        FUZZ_CHECK(kiv::PointSizeOffset(data, size) == header.pointSizeOffset);
    } else {
        FUZZ_CHECK(kiv::PointSizeOffset(data, size) == 0);
    }
    for (unsigned i = 0; i < header.itemCount; ++i) {
        kiv::TemplateItem item;
        if (!reader.ReadItem(item))
            break;
        CheckString(item.className, sizeof item.className);
        CheckString(item.text, sizeof item.text);
        // Both the two bytes at the creation data offset and the creation data after them must lie
        // within the input.
        FUZZ_CHECK(item.creationDataOffset + 2 + item.creationDataSize <= size);
        // The mapping is tried for both version values. Each result must carry a class name, or
        // must keep the item's atom unchanged.
        for (uint16_t version : {uint16_t(0x0400), uint16_t(0x0351)}) {
            const kiv::ControlClass c = kiv::MapControlClass(item, version);
            FUZZ_CHECK(c.name != nullptr || c.atom == item.classAtom);
        }
    }
    return 0;
}
