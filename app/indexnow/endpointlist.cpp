/*
 * Reads the IndexNow endpoint list, one name and web address per text line, from a file in the
 * program's directory. It keeps each accepted pair and records, for every rejected line, its line
 * number and the reason.
 */
#include "indexnow/endpointlist.h"

#include "indexnow/indexnowkey.h"
#include "state/textfile.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

#include <algorithm>

// Besides being a web address under the strict parse, a base may have no query, no fragment and no
// user name or password.
bool IsIndexNowEndpointBase(const QString &base)
{
    const QUrl url(base, QUrl::StrictMode);
    return IsWebAddress(url) && !url.hasQuery() && !url.hasFragment() && url.userInfo().isEmpty();
}

IndexNowEndpointList ReadIndexNowEndpoints(const QByteArray &bytes)
{
    IndexNowEndpointList list;
    if (LooksBinary(bytes)) {
        list.problem = QStringLiteral("it is not a text file");
        return list;
    }
    TextReader lines(DecodeFileText(bytes));
    QSet<QString> names;
    QString line;
    int number = 0;
    // Blank lines are counted too, so each skipped entry gives the line's real place in the file.
    while (lines.ReadTextLine(line)) {
        ++number;
        if (line.trimmed().isEmpty())
            continue;
        TextReader items(line);
        QString name, base;
        // Only the first two items of a line are read; anything after them is ignored.
        items.ReadItem(name);
        items.ReadItem(base);
        name = name.trimmed();
        base = base.trimmed();
        if (name.isEmpty() || base.isEmpty()) {
            list.skipped.append({number, QStringLiteral("it does not hold a name and an address")});
            continue;
        }
        if (std::any_of(name.begin(), name.end(), [](QChar c) { return c.category() == QChar::Other_Control; })) {
            // Shown in the engine list: a name is one line of plain text.
            list.skipped.append({number, QStringLiteral("its name holds control characters")});
            continue;
        }
        if (!IsIndexNowEndpointBase(base)) {
            list.skipped.append(
                {number, QStringLiteral("%1: its address is not a web address (http or https)").arg(name)});
            continue;
        }
        // Names are compared trimmed and case-sensitively, so two names that differ only in case
        // are both kept.
        if (names.contains(name)) {
            list.skipped.append({number, QStringLiteral("%1: the name is listed already").arg(name)});
            continue;
        }
        // The cut happens only when one more valid line turns up after the limit. A file with
        // exactly kMaxIndexNowEndpoints valid lines is not marked cut, and lines after the cut are
        // neither read nor reported.
        if (list.endpoints.size() >= kMaxIndexNowEndpoints) {
            list.cut = true;
            break;
        }
        names.insert(name);
        list.endpoints.append({name, base});
    }
    return list;
}

IndexNowEndpointList ReadIndexNowEndpointFile(const QString &appDir)
{
    const QString path = QDir(appDir).filePath(QString::fromLatin1(kIndexNowEndpointsFile));
    // A missing file yields an empty list with no problem, unlike a file that exists but cannot be
    // read.
    if (!QFileInfo::exists(path))
        return {};
    QByteArray bytes;
    QString why;
    if (!ReadRegularFile(path, kMaxIndexNowEndpointsBytes, bytes, &why)) {
        IndexNowEndpointList list;
        list.problem = why;
        return list;
    }
    return ReadIndexNowEndpoints(bytes);
}
