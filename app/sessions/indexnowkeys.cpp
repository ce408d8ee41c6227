/*
 * Keeps one IndexNow key per site host in a text file in the program folder. Every call reads the
 * whole file again and matches rows by the host that IndexNowKeyHost makes from the site address.
 * A changed row is written back together with all the other rows by keep. Readers give empty or
 * false when the file is missing, too large, not text, or holds no matching row. Only a new key
 * may add a row; the sitemap choice needs a row that is already there.
 */
#include "sessions/indexnowkeys.h"

#include "indexnow/indexnowkey.h"
#include "state/textfile.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QVector>

#include <algorithm>
#include <functional>
#include <optional>

QString IndexNowKeyHost(const QString &siteUrl)
{
    // fromUserInput reads an address without a scheme, such as "example.com", as a web address, so
    // a bare host typed by the user still finds its row.
    const QUrl url = QUrl::fromUserInput(siteUrl.trimmed());
    if (!IsWebAddress(url))
        return {};
    const QString host = url.host().toLower();
    // port() is negative when the address gives none, so "Example.COM/a" gives "example.com" and
    // "example.com:8080/a" gives "example.com:8080".
    return url.port() < 0 ? host : host + QLatin1Char(':') + QString::number(url.port());
}

namespace {

// A site has at most a few hosts; a file much larger is not ours.
constexpr qint64 kMaxKeysFileBytes = 1024 * 1024;

struct KeptKey {
    QString host;
    QString key;
    // True only when the third item, trimmed, is "1"; a row without a third item reads as false.
    bool sitemap = false;
};

QString keysPath(const QString &appDir) { return QDir(appDir).filePath(QString::fromLatin1(kIndexNowKeysFile)); }

QVector<KeptKey> readKeys(const QString &appDir)
{
    QVector<KeptKey> keys;
    QByteArray bytes;
    // A missing, oversized or binary file counts as holding no keys rather than as an error.
    if (!QFileInfo::exists(keysPath(appDir)) || !ReadRegularFile(keysPath(appDir), kMaxKeysFileBytes, bytes)
        || LooksBinary(bytes))
        return keys;
    TextReader lines(DecodeFileText(bytes));
    QString line;
    while (lines.ReadTextLine(line)) {
        TextReader items(line);
        KeptKey k;
        QString sitemap;
        // Rows with an empty host or an invalid key are dropped here, so the next write through
        // keep leaves them out of the file.
        if (items.ReadItem(k.host) && items.ReadItem(k.key) && !k.host.isEmpty() && IsValidIndexNowKey(k.key)) {
            k.sitemap = items.ReadItem(sitemap) && sitemap.trimmed() == QLatin1String("1");
            keys.append(k);
        }
    }
    return keys;
}

std::optional<KeptKey> keptFor(const QString &appDir, const QString &siteUrl)
{
    const QString host = IndexNowKeyHost(siteUrl);
    if (host.isEmpty())
        return std::nullopt;
    // When a host appears twice, the first row wins here and in keep.
    for (const KeptKey &k : readKeys(appDir))
        if (k.host == host)
            return k;
    return std::nullopt;
}

// Writes the site's row through change, adding it when it is new.
bool keep(const QString &appDir, const QString &siteUrl, const std::function<void(KeptKey &)> &change, bool mayAdd,
          QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QString host = IndexNowKeyHost(siteUrl);
    if (host.isEmpty())
        return fail(QStringLiteral("the site's address names no web host"));
    QVector<KeptKey> keys = readKeys(appDir);
    auto it = std::find_if(keys.begin(), keys.end(), [&](const KeptKey &k) { return k.host == host; });
    if (it == keys.end()) {
        if (!mayAdd)
            return fail(QStringLiteral("the site has no IndexNow key yet"));
        keys.append({host, {}, false});
        it = keys.end() - 1;
    }
    change(*it);
    // The key is checked after change. A bad key returns before the file is written, so the file
    // stays as it was.
    if (!IsValidIndexNowKey(it->key))
        return fail(QStringLiteral("a key is 8 to 128 letters, digits or \"-\""));
    TextWriter w;
    for (const KeptKey &k : keys)
        w.WriteTextLine(QuoteItem(k.host) + QLatin1Char(',') + k.key + QLatin1Char(',') + (k.sitemap ? u'1' : u'0'));
    if (!w.save(keysPath(appDir)))
        return fail(w.error());
    return true;
}

} // namespace

QString KeptIndexNowKey(const QString &appDir, const QString &siteUrl)
{
    const std::optional<KeptKey> kept = keptFor(appDir, siteUrl);
    return kept ? kept->key : QString();
}

bool KeptIndexNowSitemap(const QString &appDir, const QString &siteUrl)
{
    const std::optional<KeptKey> kept = keptFor(appDir, siteUrl);
    return kept && kept->sitemap;
}

bool KeepIndexNowKey(const QString &appDir, const QString &siteUrl, const QString &key, QString *error)
{
    return keep(
        appDir, siteUrl, [&key](KeptKey &k) { k.key = key; }, true, error);
}

bool KeepIndexNowSitemap(const QString &appDir, const QString &siteUrl, bool withSitemap, QString *error)
{
    return keep(
        appDir, siteUrl, [withSitemap](KeptKey &k) { k.sitemap = withSitemap; }, false, error);
}

QString IndexNowKeyForSite(const QString &appDir, const QString &siteUrl, QString *error)
{
    const QString kept = KeptIndexNowKey(appDir, siteUrl);
    if (!kept.isEmpty())
        return kept;
    const QString key = NewIndexNowKey();
    // When the new key cannot be saved, the result is empty, so a key that the next run would not
    // find is never handed out.
    return KeepIndexNowKey(appDir, siteUrl, key, error) ? key : QString();
}
