// The engine index (englist.dat): a script with any bytes is either left out
// with a reason or gives an index line that reads back as the engine's name,
// type and script path the script holds.
#include "catalogue/datafiles.h"
#include "fuzzqt.h"
#include "state/textfile.h"

#include <QDir>
#include <QFile>

namespace {

// The first four items of a script, read as the index's writer reads them:
// the name and the type follow a prefix of five characters.
EngineRow ExpectedRow(const QByteArray &bytes, const QString &path)
{
    TextReader r(DecodeFileText(bytes));
    QString items[4];
    for (QString &item : items)
        r.ReadItem(item);
    return {items[2].mid(5), items[3].mid(5), path};
}

QString DataFolder(const QString &appDir)
{
    const QString data = DataDirPath(appDir);
    static const bool made = QDir().mkpath(data);
    FUZZ_CHECK(made);
    return data;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString appDir = FuzzFolder();
    const QByteArray bytes = FuzzBytes(data, size);
    const QString script = QDir::toNativeSeparators(QDir(DataFolder(appDir)).filePath(QStringLiteral("a.edt")));
    FUZZ_CHECK(WriteFileAtomically(script, bytes, nullptr, false));

    const IndexResult result = RebuildEngineIndex(appDir);
    FUZZ_CHECK(result.listed && result.written && result.error.isEmpty());
    EngineCatalogue catalogue;
    FUZZ_CHECK(LoadEngineIndex(appDir, catalogue));
    if (!result.skipped.isEmpty()) {
        FUZZ_CHECK(result.skipped.size() == 1 && result.skipped[0].fileName == QLatin1String("a.edt")
                   && !result.skipped[0].reason.isEmpty());
        FUZZ_CHECK(catalogue.isEmpty());
        return 0;
    }
    FUZZ_CHECK(catalogue.size() == 1);
    const EngineRow expected = ExpectedRow(bytes, script);
    if (!(catalogue[0] == expected)) {
        std::fprintf(stderr, "wrote name [%s] type [%s], read name [%s] type [%s] file [%s]\n",
                     qPrintable(expected.name), qPrintable(expected.type), qPrintable(catalogue[0].name),
                     qPrintable(catalogue[0].type), qPrintable(catalogue[0].file));
        FUZZ_CHECK(catalogue[0] == expected);
    }
    return 0;
}
