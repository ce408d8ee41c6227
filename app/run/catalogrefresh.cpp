#include "run/catalogrefresh.h"

#include "catalogue/datafiles.h"
#include "htmlview/htmlview.h"
#include "run/formpages.h"
#include "state/clock.h"
#include "state/programstate.h"
#include "state/textfile.h"
#include "state/wait.h"

namespace {
// Fetches one document: waits until it starts to arrive (at most limitMs)
// and then until it is complete. False when nothing arrived.
bool FetchDocument(HtmlView *view, const QString &address, qint64 limitMs)
{
    bool started = false, done = false;
    QObject guard;
    QObject::connect(view, &HtmlView::DocumentReady, &guard, [&] { started = true; });
    QObject::connect(view, &HtmlView::RetrievalEnded, &guard, [&] { done = true; });
    view->LoadUrl(address);
    const qint64 start = programClock().monotonicMs();
    // A transfer that ends without a document (refused connection) ends the
    // wait at once instead of at the limit.
    WaitQuietly([&] { return started || done || programClock().monotonicMs() - start > limitMs; }, -1,
                WakeOnView(view));
    if (!started)
        return false;
    // Once it has begun the document is waited for without a limit.
    WaitQuietly([&] { return done || view->LoadComplete(); }, -1, WakeOnView(view));
    return !view->TransferFailed();
}

// Reads a script that may be sent to the maker: "" when it may, otherwise
// why not.
QString ReadScriptToSend(const QString &scriptPath, const QString &appDir, QByteArray &bytes)
{
    QString why;
    if (!IsEngineScriptPath(appDir, scriptPath))
        return QStringLiteral("not a script of the data folder");
    if (!ReadScriptFile(scriptPath, bytes, &why))
        return why;
    if (bytes.trimmed().isEmpty())
        return QStringLiteral("it is empty");
    if (LooksBinary(bytes))
        return QStringLiteral("it is not a text file");
    return {};
}
} // namespace

QString ScriptFileName(const QString &path)
{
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

bool RefreshCategoryFile(HtmlView *view)
{
    const ProgramState &s = programState();
    if (!view)
        return false;
    const bool got = FetchDocument(view, s.MakerUrl(QStringLiteral("/wizard/wizdata.kvx")),
                                   qint64(s.CategoryRefreshSeconds * 1000));
    if (!got || view->HttpStatus() >= 400)
        return false;
    // An error page or anything else that the next start could not read as
    // a category file would leave the user without categories.
    CategoryFile parsed;
    if (ParseCategoryBytes(view->DocumentBytes(), parsed) != ReadStatus::Ok)
        return false;
    // Stored as the server sent it, byte for byte.
    return WriteFileAtomically(AppFilePath(s.AppDir, QStringLiteral("wizdata.kvx")), view->DocumentBytes());
}

bool UploadScript(const QString &scriptPath, const ScriptUpload &upload, const PagePoster &post, QStringList *refused)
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
    TextReader reader(DecodeFileText(bytes));
    QStringList scriptLines;
    QString line;
    while (reader.ReadTextLine(line))
        scriptLines << line;
    const QStringList page = BuildUploadPage(upload.email, s.MakerContact,
                                             s.MakerUrl(QStringLiteral("/cgi-bin/wizard/updateeng.cgi")), scriptLines);
    if (!WritePageFile(upload.pagePath, page))
        return false;
    PagePost p;
    p.pageUrl = upload.pageUrl;
    p.engineName = QStringLiteral("Updating The Data Files at Korvane to Reflect your new additions");
    p.upload = true;
    post(p);
    return true;
}

int UploadNewScripts(HtmlView *view, const QVector<EngineRow> &work, const ScriptUpload &upload,
                     const PagePoster &post, QStringList *refused)
{
    const ProgramState &s = programState();
    if (!view)
        return 0;
    int uploaded = 0;
    if (FetchDocument(view, s.MakerUrl(QStringLiteral("/wizdata/checklist.dat")), qint64(s.ChecklistSeconds * 1000))) {
        const QSet<QString> held = ChecklistItems(view->DocumentText());
        for (const EngineRow &row : work) {
            if (!held.contains(ScriptFileName(row.file)) && UploadScript(row.file, upload, post, refused))
                ++uploaded;
        }
    }
    view->CancelLoad();
    return uploaded;
}
