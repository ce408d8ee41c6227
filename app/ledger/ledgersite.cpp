#include "ledger/ledgersite.h"

#include "sessions/sitefields.h"

#include <QJsonArray>
#include <QUrl>

namespace {
// Other schemes give -1, which equals QUrl's "no port". The comparison below then changes nothing
// for them, and any port they carry is kept.
int defaultPort(const QString &scheme)
{
    if (scheme == QLatin1String("http"))
        return 80;
    if (scheme == QLatin1String("https"))
        return 443;
    if (scheme == QLatin1String("ftp"))
        return 21;
    return -1;
}

bool hasScheme(const QString &address)
{
    const qsizetype colon = address.indexOf(QLatin1Char(':'));
    // No colon (-1), or a colon first, means no scheme.
    if (colon <= 0)
        return false;
    for (qsizetype i = 0; i < colon; ++i) {
        const QChar c = address.at(i);
        const bool ok =
            (c.isLetter() && c.unicode() < 128) || (i > 0 && (c.isDigit() || c == '+' || c == '-' || c == '.'));
        if (!ok)
            return false;
    }
    // "example.com:8080/x" is a host with a port, not a scheme "example.com".
    return address.mid(colon + 1).startsWith(QLatin1String("//"));
}
} // namespace

QString NormalisedSiteAddress(const QString &address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        return trimmed;
    QUrl url(hasScheme(trimmed) ? trimmed : QStringLiteral("http://") + trimmed, QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty())
        return trimmed;
    url.setScheme(url.scheme().toLower());
    url.setHost(url.host().toLower());
    if (url.port() == defaultPort(url.scheme()))
        url.setPort(-1);
    url.setFragment(QString());
    QString path = url.path(QUrl::FullyEncoded);
    // Every trailing slash goes: "/a//" becomes "/a", and "/" becomes empty.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path, QUrl::TolerantMode);
    return url.toString(QUrl::FullyEncoded | QUrl::RemoveFragment);
}

QJsonObject SiteDataJson(const SiteData &site)
{
    // Named as the batch run's options name them, from the one table of
    // site fields; the key words as one list, first to fourth.
    QJsonObject o;
    // Only fields that have an option name are written. The key words are always written, as an
    // empty array when there are none.
    for (const SiteField &field : kSiteFields)
        if (field.option)
            o.insert(QString::fromLatin1(field.option), field.in(site));
    QJsonArray keywords;
    for (const QString &k : site.keywords)
        keywords.append(k);
    o.insert(QStringLiteral("keywords"), keywords);
    return o;
}
