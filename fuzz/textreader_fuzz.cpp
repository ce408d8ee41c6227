// The item and line readers of the data files: any text is read to its end
// without a step that takes nothing, and items and lines written the way the
// program writes them read back the same.
#include "fuzzqt.h"
#include "state/textfile.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>

namespace {

void ReadWholeText(const QString &text)
{
    TextReader items(text);
    QString item;
    qsizetype count = 0;
    while (items.ReadItem(item)) {
        FUZZ_CHECK(++count <= text.size());
        bool found = false;
        const double number = LeadingNumber(item, &found);
        FUZZ_CHECK(!std::isnan(number));
        FUZZ_CHECK(found || number == 0);
    }
    TextReader lines(text);
    QString line;
    count = 0;
    while (lines.ReadTextLine(line)) {
        FUZZ_CHECK(++count <= text.size());
        FUZZ_CHECK(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')));
    }
}

QString WithoutLineEnds(QString text)
{
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text;
}

// Every data file starts with a heading line, so no item is the first of the file.
const QString kHeading = QStringLiteral("Heading");

void ItemsReadBack(const QStringList &written)
{
    TextWriter w;
    w.WriteTextLine(kHeading);
    for (const QString &item : written)
        w.WriteTextLine(QuoteItem(item));
    TextReader r(DecodeFileText(w.bytes()));
    QString item;
    FUZZ_CHECK(r.ReadItem(item) && item == kHeading);
    for (const QString &expected : written) {
        FUZZ_CHECK(r.ReadItem(item));
        if (item != expected) {
            std::fprintf(stderr, "wrote [%s] read [%s]\n", qPrintable(expected), qPrintable(item));
            FUZZ_CHECK(item == expected);
        }
    }
    FUZZ_CHECK(!r.ReadItem(item));
}

void LinesReadBack(const QStringList &written)
{
    TextWriter w;
    w.WriteTextLine(kHeading);
    for (const QString &line : written)
        w.WriteTextLine(line);
    TextReader r(DecodeFileText(w.bytes()));
    QString line;
    FUZZ_CHECK(r.ReadTextLine(line) && line == kHeading);
    for (const QString &expected : written)
        FUZZ_CHECK(r.ReadTextLine(line) && line == expected);
    FUZZ_CHECK(!r.ReadTextLine(line));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ReadWholeText(DecodeFileText(FuzzBytes(data, size)));

    FuzzedDataProvider provider(data, size);
    QStringList items, lines;
    while (provider.remaining_bytes() > 0) {
        const std::string part = provider.ConsumeRandomLengthString(256);
        const QString text = DecodeFileText(QByteArray::fromStdString(part));
        items << text;
        lines << WithoutLineEnds(text);
    }
    ItemsReadBack(items);
    LinesReadBack(lines);
    return 0;
}
