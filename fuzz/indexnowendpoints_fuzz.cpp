// The IndexNow endpoint list: any file gives at most the endpoints allowed,
// each with a name given once and a web address; the list written out again
// reads back the same.
#include "fuzzqt.h"
#include "indexnow/endpointlist.h"
#include "state/textfile.h"

#include <QSet>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const IndexNowEndpointList list = ReadIndexNowEndpoints(FuzzBytes(data, size));
    FUZZ_CHECK(list.endpoints.size() <= kMaxIndexNowEndpoints);
    if (list.cut)
        FUZZ_CHECK(list.endpoints.size() == kMaxIndexNowEndpoints);
    if (!list.problem.isEmpty())
        FUZZ_CHECK(list.endpoints.isEmpty());
    QSet<QString> names;
    TextWriter writer;
    for (const IndexNowEndpoint &e : list.endpoints) {
        FUZZ_CHECK(!e.name.isEmpty() && e.name == e.name.trimmed() && !names.contains(e.name));
        FUZZ_CHECK(IsIndexNowEndpointBase(e.base));
        names.insert(e.name);
        writer.WriteTextLine(QuoteItem(e.name) + QLatin1Char(',') + QuoteItem(e.base));
    }
    for (const SkippedIndexNowEndpoint &s : list.skipped)
        FUZZ_CHECK(s.line > 0 && !s.reason.isEmpty());
    const IndexNowEndpointList again = ReadIndexNowEndpoints(writer.bytes());
    FUZZ_CHECK(again.skipped.isEmpty() && again.endpoints.size() == list.endpoints.size());
    for (qsizetype i = 0; i < list.endpoints.size(); ++i)
        FUZZ_CHECK(again.endpoints[i].name == list.endpoints[i].name
                   && again.endpoints[i].base == list.endpoints[i].base);
    return 0;
}
