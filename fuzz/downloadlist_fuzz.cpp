// The update's download list: every name kept is a plain script file name
// that stays inside the data folder; every other record is refused with a
// reason; no record is lost.
#include "fuzzqt.h"
#include "state/textfile.h"
#include "catalogue/datafiles.h"
#include "update/downloadlist.h"
#include "update/enginedownload.h"

#include <QDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = FuzzBytes(data, size);
    // The same bytes as a downloaded script: one that may be installed is
    // one that start-up lists.
    if (DownloadedScriptProblem(bytes).isEmpty()) {
        ScriptHead head;
        QString reason;
        FUZZ_CHECK(ParseScriptHead(bytes, true, head, reason));
    }
    // ... and as a manual engine file: a web page never replaces one.
    if (ManualFileProblem(bytes).isEmpty())
        FUZZ_CHECK(!DecodeFileText(bytes).trimmed().startsWith(QLatin1Char('<')));

    const QString text = DecodeFileText(bytes);
    const DownloadList list = ParseDownloadList(text);

    TextReader lines(text);
    QString line;
    qsizetype records = 0;
    while (lines.ReadTextLine(line))
        records += !line.trimmed().isEmpty();
    FUZZ_CHECK(list.scripts.size() + list.refused.size() == records);
    // A list without one sound record is never taken as an empty catalogue.
    FUZZ_CHECK(!list.scripts.isEmpty() || !list.damaged.isEmpty());

    static const QString folder = QStringLiteral("/data");
    for (const ScriptListEntry &e : list.scripts) {
        FUZZ_CHECK(ScriptNameProblem(e.fileName).isEmpty());
        FUZZ_CHECK(e.fileName.endsWith(QLatin1String(".edt")) && !e.engineName.isEmpty());
        const QString path = QDir::cleanPath(folder + QLatin1Char('/') + e.fileName);
        FUZZ_CHECK(path == folder + QLatin1Char('/') + e.fileName);
        FUZZ_CHECK(!e.fileName.contains(QLatin1Char('\\')) && !e.fileName.contains(QChar(0)));
    }
    // A refused name is named at most 256 characters long. A name that short
    // is named whole, with its own problem, or it is sound and the engine's
    // name was too long; a shortened one still reads as refused.
    for (const RefusedScriptName &r : list.refused) {
        FUZZ_CHECK(!r.reason.isEmpty() && r.name.size() <= 256);
        const QString own = ScriptNameProblem(r.name);
        if (r.name.size() > 255)
            FUZZ_CHECK(!own.isEmpty());
        else if (own.isEmpty())
            FUZZ_CHECK(r.reason == QLatin1String("the engine's name is too long"));
        else
            FUZZ_CHECK(r.reason == own);
    }
    return 0;
}
