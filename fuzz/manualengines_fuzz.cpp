// The manual engine file (mansub.kvx): any file gives complete records with
// a name and a web address, no more than the cap, each named once; a record
// left out for its address is named.
#include "catalogue/datafiles.h"
#include "fuzzqt.h"
#include "state/textfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString appDir = FuzzFolder();
    FUZZ_CHECK(WriteFileAtomically(AppFilePath(appDir, QStringLiteral("mansub.kvx")), FuzzBytes(data, size), nullptr,
                                   false));
    // Rows already in the list stay in front of the file's records.
    ManualEngineList list{{QStringLiteral("Earlier"), QStringLiteral("http://earlier.example/"), {}}};
    int count = -1;
    bool cut = true;
    QVector<SkippedManualEngine> skipped;
    const QStringList entries = FillManualEngineList(appDir, list, count, &cut, nullptr, &skipped);
    FUZZ_CHECK(count >= 0 && count <= kMaxListedItems);
    FUZZ_CHECK(entries.size() == count && list.size() == count + 1);
    FUZZ_CHECK(list[0].name == QLatin1String("Earlier"));
    for (int i = 0; i < count; ++i) {
        FUZZ_CHECK(!list[i + 1].name.trimmed().isEmpty());
        FUZZ_CHECK(entries[i] == list[i + 1].name);
        FUZZ_CHECK(IsManualEngineAddress(list[i + 1].url));
    }
    for (const SkippedManualEngine &s : skipped)
        FUZZ_CHECK(!s.name.trimmed().isEmpty() && !s.reason.isEmpty());
    if (cut)
        FUZZ_CHECK(count == kMaxListedItems);
    return 0;
}
