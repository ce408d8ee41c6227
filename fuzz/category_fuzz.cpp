// The category file reader (wizdata.kvx): any bytes give a reading within
// its limits; a file the check accepts gives the same reading again when it
// is read from the disk as the next start reads it.
#include "catalogue/datafiles.h"
#include "fuzzqt.h"
#include "state/textfile.h"

#include <QFile>

namespace {

void CheckLimits(ReadStatus status, const CategoryFile &file)
{
    FUZZ_CHECK(status == ReadStatus::Ok || status == ReadStatus::Short || status == ReadStatus::Damaged);
    FUZZ_CHECK(file.categories.size() <= kMaxListedItems);
    FUZZ_CHECK(file.expectedScriptCount >= 0);
    for (const QString &c : file.categories)
        FUZZ_CHECK(!c.trimmed().isEmpty());
    if (status == ReadStatus::Ok)
        FUZZ_CHECK(file.sawCategoryBlock && file.countInRange);
}

bool SameReading(const CategoryFile &a, const CategoryFile &b)
{
    return a.categories == b.categories && a.cut == b.cut && a.sawCategoryBlock == b.sawCategoryBlock
        && a.expectedScriptCount == b.expectedScriptCount && a.countInRange == b.countInRange
        && a.sponsorPageDuringRun == b.sponsorPageDuringRun && a.sponsorPageAfterRun == b.sponsorPageAfterRun;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = FuzzBytes(data, size);
    CategoryFile checked;
    const ReadStatus status = ParseCategoryBytes(bytes, checked);
    CheckLimits(status, checked);
    if (status != ReadStatus::Ok)
        return 0;

    // What the category refresh stores is what the next start reads.
    const QString appDir = FuzzFolder();
    FUZZ_CHECK(WriteFileAtomically(AppFilePath(appDir, QStringLiteral("wizdata.kvx")), bytes, nullptr, false));
    CategoryFile stored;
    FUZZ_CHECK(ReadCategoryFile(appDir, stored) == ReadStatus::Ok);
    FUZZ_CHECK(SameReading(checked, stored));
    return 0;
}
