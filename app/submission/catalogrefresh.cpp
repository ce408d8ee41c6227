/*
 * Does the work that comes before a run's first post: refreshing the category file and sending the
 * maker any scripts its checklist lacks. RefreshCategoryFile fetches the document, checks that its
 * bytes parse as a category file and only then writes them atomically. UploadNewScripts reads the
 * checklist's bracketed items into a set once. For each work row whose file name is not in that
 * set, it calls UploadScript, which vets the script, splits it into lines and hands an upload page
 * to the poster.
 */
#include "submission/catalogrefresh.h"

#include "catalogue/datafiles.h"
#include "submission/formpages.h"
#include "state/programstate.h"
#include "state/textfile.h"

namespace {
// Reads a script that may be sent to the maker: "" when it may, otherwise
// why not.
QString ReadScriptToSend(const QString &scriptPath, const QString &appDir, QByteArray &bytes)
{
    QString why;
    // The path is checked before anything is read, so a file outside the data folder is never
    // opened.
    if (!IsEngineScriptPath(appDir, scriptPath))
        return QStringLiteral("not a script of the data folder");
    if (!ReadScriptFile(scriptPath, bytes, &why))
        return why;
    // A script of only whitespace counts as empty.
    if (bytes.trimmed().isEmpty())
        return QStringLiteral("it is empty");
    if (LooksBinary(bytes))
        return QStringLiteral("it is not a text file");
    return {};
}
} // namespace

QString ScriptFileName(const QString &path)
{
    // Both separators count; for a\b/c.kvx the backslash is at 1 and the slash at 3, so the name
    // is c.kvx. A path with neither gives -1 and is returned whole.
    const qsizetype cut = qMax(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return cut < 0 ? path : path.mid(cut + 1);
}

bool ChecklistHolds(const QString &checklist, const QString &fileName)
{
    qsizetype pos = 0;
    while (true) {
        const qsizetype open = checklist.indexOf(QLatin1Char('['), pos);
        if (open < 0)
            return false;
        qsizetype close = checklist.indexOf(QLatin1Char(']'), open + 1);
        // Text between items is ignored; "[x.kvx] junk [y" gives the items x.kvx and y.
        const QString item = close < 0 ? checklist.mid(open + 1) : checklist.mid(open + 1, close - open - 1);
        if (item == fileName)
            return true;
        if (close < 0)
            return false;
        pos = close + 1;
    }
}

QSet<QString> ChecklistItems(const QString &checklist)
{
    QSet<QString> items;
    qsizetype pos = 0;
    while (true) {
        const qsizetype open = checklist.indexOf(QLatin1Char('['), pos);
        if (open < 0)
            return items;
        const qsizetype close = checklist.indexOf(QLatin1Char(']'), open + 1);
        if (close < 0) {
            items.insert(checklist.mid(open + 1));
            return items;
        }
        items.insert(checklist.mid(open + 1, close - open - 1));
        pos = close + 1;
    }
}

bool RefreshCategoryFile(const DocumentFetcher &fetch, const QString &appDir, QString *storeProblem)
{
    const ProgramState &s = programState();
    const std::optional<DownloadedDocument> got =
        fetch(s.MakerUrl(QStringLiteral("/wizard/wizdata.kvx")), qint64(s.CategoryRefreshSeconds * 1000));
    // A missing document, or a status of 400 or more, leaves the stored file as it was.
    if (!got || got->httpStatus >= 400)
        return false;
    // An error page or anything else that the next start could not read as
    // a category file would leave the user without categories.
    CategoryFile parsed;
    if (ParseCategoryBytes(got->bytes, parsed) != ReadStatus::Ok)
        return false;
    // Stored as the server sent it, byte for byte.
    return WriteFileAtomically(AppFilePath(appDir, QStringLiteral("wizdata.kvx")), got->bytes, storeProblem);
}

bool UploadScript(const QString &scriptPath, const ScriptUpload &upload, const MakerPagePoster &post, QStringList *refused)
{
    const ProgramState &s = programState();
    // Only a script of the data folder is ever sent, and only one of a
    // script's size: anything else stays on this machine.
    QByteArray bytes;
    const QString why = ReadScriptToSend(scriptPath, upload.appDir, bytes);
    if (!why.isEmpty()) {
        if (refused)
            *refused << QStringLiteral("%1 (%2)").arg(ScriptFileName(scriptPath), why);
        return false;
    }
    // The bytes are decoded once and split into lines; BuildUploadPage escapes each one into the
    // page's text area.
    TextReader reader(DecodeFileText(bytes));
    QStringList scriptLines;
    QString line;
    while (reader.ReadTextLine(line))
        scriptLines << line;
    MakerPage page;
    page.lines = BuildUploadPage(upload.email, s.MakerContact, s.MakerUrl(QStringLiteral("/cgi-bin/wizard/updateeng.cgi")),
                                 scriptLines);
    page.engineName = QStringLiteral("Updating The Data Files at Korvane to Reflect your new additions");
    page.upload = true;
    // The poster's outcome is not looked at: true only means the page was handed on.
    post(page);
    return true;
}

int UploadNewScripts(const DocumentFetcher &fetch, const QVector<EngineRow> &work, const ScriptUpload &upload,
                     const MakerPagePoster &post, QStringList *refused, const std::function<bool()> &stopped)
{
    const ProgramState &s = programState();
    const std::optional<DownloadedDocument> checklist =
        fetch(s.MakerUrl(QStringLiteral("/wizdata/checklist.dat")), qint64(s.ChecklistSeconds * 1000));
    if (!checklist)
        return 0;
    const QSet<QString> held = ChecklistItems(DecodeFileText(checklist->bytes));
    int uploaded = 0;
    for (const EngineRow &row : work) {
        // stopped is tested before each script, so a stop takes effect at the latest after the
        // upload in progress.
        if (stopped && stopped())
            break;
        // The match is on the file name alone, letter case included; a refused script is not
        // counted.
        if (!held.contains(ScriptFileName(row.file)) && UploadScript(row.file, upload, post, refused))
            ++uploaded;
    }
    return uploaded;
}
