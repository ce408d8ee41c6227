/*
 * Reads the download list the server publishes and sorts its records. ReadDownloadList rejects
 * bytes that LooksBinary flags and otherwise passes the decoded text to ParseDownloadList.
 * ParseDownloadList reads each non-blank line as one record: a file name and an optional engine
 * name. ScriptNameProblem and the engine-name length then decide whether the record goes to
 * scripts or to refused. Callers must check damaged before using scripts: it is set when there are
 * too many records or none that can be fetched.
 */
#include "update/downloadlist.h"

#include "catalogue/datafiles.h"
#include "state/programstate.h"
#include "state/textfile.h"

namespace {
// 255 characters is the longest single name that common file systems allow. Refused names are also
// cut to one past this length for the message.
constexpr int kLongestFileName = 255;
// The name is shown while its script is fetched.
constexpr int kLongestEngineName = 255;

// Catches C0 controls (below 0x20) and DEL (0x7f). NUL is tested earlier in ScriptNameProblem, so
// it gets its own message.
bool HoldsControlCharacter(const QString &name)
{
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}
} // namespace

// The tests run in a fixed order and the first that fails gives the reason. For example,
// "../a.edt" is reported for its path separator, not its leading dot. "." and ".." are caught
// before the leading-dot rule so they get their own message.
QString ScriptNameProblem(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("the name is empty");
    if (name.contains(QChar(0)))
        return QStringLiteral("the name holds a NUL character");
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return QStringLiteral("the name holds a path separator");
    if (name.contains(QLatin1Char(':')))
        return QStringLiteral("the name holds a drive or stream mark");
    if (name == QLatin1String("..") || name == QLatin1String("."))
        return QStringLiteral("the name is a folder reference");
    if (name.startsWith(QLatin1Char('.')))
        return QStringLiteral("the name begins with a dot");
    if (HoldsControlCharacter(name))
        return QStringLiteral("the name holds a control character");
    for (const char c : {'*', '?', '"', '<', '>', '|'})
        if (name.contains(QLatin1Char(c)))
            return QStringLiteral("the name holds a character that file names cannot hold");
    if (name.size() > kLongestFileName)
        return QStringLiteral("the name is too long");
    // endsWith is case-sensitive here, so "a.EDT" is refused.
    if (!name.endsWith(QLatin1String(".edt")) || name.size() == 4)
        return QStringLiteral("the name does not end in \".edt\"");
    return {};
}

DownloadList ParseDownloadList(const QString &text)
{
    DownloadList list;
    TextReader lines(text);
    QString line;
    while (lines.ReadTextLine(line)) {
        if (line.trimmed().isEmpty())
            continue;
        // The check comes before the record is read and counts accepted and refused records
        // together. With a limit of N, the (N+1)th non-blank line stops parsing and marks the list
        // damaged.
        if (list.scripts.size() + list.refused.size() >= kMaxListedItems) {
            list.damaged = QStringLiteral("it names more than%1 scripts").arg(SpacedNumber(kMaxListedItems));
            break;
        }
        TextReader items(line);
        ScriptListEntry entry;
        // When the engine name is missing or empty, the file name is shown instead. A line holding
        // only "a.edt" therefore shows "a.edt".
        items.ReadItem(entry.fileName);
        if (!items.ReadItem(entry.engineName) || entry.engineName.isEmpty())
            entry.engineName = entry.fileName;
        QString problem = ScriptNameProblem(entry.fileName);
        // The engine name is checked only when the file name passed, so each record carries a
        // single problem.
        if (problem.isEmpty() && entry.engineName.size() > kLongestEngineName)
            problem = QStringLiteral("the engine's name is too long");
        // A refused name is kept at most 256 characters long, one past the limit, so the message
        // shows it without carrying an unbounded string.
        if (problem.isEmpty())
            list.scripts.append(entry);
        else
            list.refused.append({entry.fileName.left(kLongestFileName + 1), problem});
    }
    // A list that names no script is no catalogue: a login page of a hotel
    // network, an error page or an empty answer. Taken as it stands, it
    // would take every installed script away.
    if (list.damaged.isEmpty() && list.scripts.isEmpty())
        list.damaged = list.refused.isEmpty() ? QStringLiteral("it names no engine script")
                                              : QStringLiteral("it names no engine script that can be downloaded");
    return list;
}

// Bytes that LooksBinary flags are reported as damaged without being parsed.
DownloadList ReadDownloadList(const QByteArray &bytes)
{
    if (LooksBinary(bytes)) {
        DownloadList list;
        list.damaged = QStringLiteral("it is not a text file");
        return list;
    }
    return ParseDownloadList(DecodeFileText(bytes));
}
