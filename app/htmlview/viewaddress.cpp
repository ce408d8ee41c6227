#include "viewaddress.h"

#include "htmlview.h"

#include <QDir>
#include <QFileInfo>

bool IsFileAddress(const QString &address)
{
    return address.trimmed().startsWith(QLatin1String("file:"), Qt::CaseInsensitive);
}

QString LocalPathFromAddress(const QString &address)
{
    QString rest = address.trimmed().mid(5);
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // "file:///" & path: the path may itself start with "/" (Unix) or a
    // drive letter; any number of slashes before it name the local host.
    while (rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    const bool drive = rest.size() >= 2 && rest.at(1) == QLatin1Char(':') && rest.at(0).isLetter();
    const QString raw = drive ? rest : QLatin1Char('/') + rest;
    // The path as written, if such a file exists; otherwise the same text
    // with percent escapes decoded (as a URL built by the toolkit has them).
    if (QFileInfo::exists(raw))
        return QDir::cleanPath(raw);
    const QString decoded = QUrl::fromPercentEncoding(raw.toUtf8());
    return QDir::cleanPath(decoded);
}

QUrl UrlFromAddress(const QString &address)
{
    if (IsFileAddress(address))
        return QUrl::fromLocalFile(LocalPathFromAddress(address));
    return QUrl(address.trimmed(), QUrl::TolerantMode);
}

QString FileUrlForPath(const QString &path)
{
    return QUrl::fromLocalFile(QDir::fromNativeSeparators(path)).toString(QUrl::FullyEncoded);
}
