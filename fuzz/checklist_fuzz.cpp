// The script checklist: whether a file name is one of the checklist's
// "[...]" items, against a plain reading of the items.
#include "fuzzqt.h"
#include "submission/catalogrefresh.h"
#include "state/textfile.h"

#include <QRegularExpression>

#include <fuzzer/FuzzedDataProvider.h>

namespace {

// An item is what stands between a "[" and the next "]" (or the end); the
// next item starts after that "]".
bool NamedIn(const QString &checklist, const QString &fileName)
{
    static const QRegularExpression item(QStringLiteral("\\[([^\\]]*)(\\]|\\z)"));
    for (const QRegularExpressionMatch &m : item.globalMatch(checklist))
        if (m.captured(1) == fileName)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider provider(data, size);
    const QString fileName = DecodeFileText(QByteArray::fromStdString(provider.ConsumeRandomLengthString(32)));
    const QString checklist = DecodeFileText(QByteArray::fromStdString(provider.ConsumeRemainingBytesAsString()));
    FUZZ_CHECK(ChecklistHolds(checklist, fileName) == NamedIn(checklist, fileName));
    if (!fileName.contains(QLatin1Char(']'))) {
        QString withName = checklist;
        withName.remove(QLatin1Char('['));
        FUZZ_CHECK(ChecklistHolds(withName + QLatin1Char('[') + fileName + QLatin1Char(']') + checklist, fileName));
    }
    return 0;
}
