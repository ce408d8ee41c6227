/*
 * Makes, checks and locates the IndexNow key file, and decides which addresses a key file vouches
 * for. The request planner and the key file check build on these helpers.
 */
#include "indexnow/indexnowkey.h"

#include <QRandomGenerator>

QString NewIndexNowKey(QRandomGenerator *random)
{
    QRandomGenerator *source = random ? random : QRandomGenerator::system();
    static const char digits[] = "0123456789abcdef";
    QString key;
    key.reserve(kNewIndexNowKeyLength);
    for (int i = 0; i < kNewIndexNowKeyLength; ++i)
        key += QLatin1Char(digits[source->bounded(16)]);
    return key;
}

bool IsValidIndexNowKey(const QString &key)
{
    if (key.size() < kMinIndexNowKeyLength || key.size() > kMaxIndexNowKeyLength)
        return false;
    for (const QChar c : key) {
        // Compared by UTF-16 value, so only ASCII letters pass; letters from other scripts are
        // refused.
        const char16_t u = c.unicode();
        const bool allowed = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-';
        if (!allowed)
            return false;
    }
    return true;
}

QString IndexNowKeyFileName(const QString &key) { return key + QStringLiteral(".txt"); }

bool IsWebAddress(const QUrl &address)
{
    const QString scheme = address.scheme();
    return address.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !address.host().isEmpty();
}

QUrl IndexNowKeyFileAddress(const QUrl &siteAddress, const QString &key)
{
    if (!IsWebAddress(siteAddress))
        return {};
    QUrl file;
    file.setScheme(siteAddress.scheme());
    file.setHost(siteAddress.host());
    file.setPort(siteAddress.port());
    file.setPath(QLatin1Char('/') + IndexNowKeyFileName(key));
    return file;
}

bool IsOnSiteHost(const QUrl &address, const QUrl &siteAddress)
{
    return IsWebAddress(address) && IsWebAddress(siteAddress)
        && address.host().compare(siteAddress.host(), Qt::CaseInsensitive) == 0;
}

namespace {

int PortOf(const QUrl &url) { return url.port(url.scheme() == QLatin1String("https") ? 443 : 80); }

// "/a/b/" for "/a/b/key.txt".
QString FolderOf(const QString &path) { return path.left(path.lastIndexOf(QLatin1Char('/')) + 1); }

} // namespace

bool KeyLocationCovers(const QUrl &keyLocation, const QUrl &address)
{
    if (!IsWebAddress(keyLocation) || !IsOnSiteHost(address, keyLocation))
        return false;
    const QString folder = FolderOf(keyLocation.path());
    // A key file in the top folder covers the whole host, whatever the scheme or port.
    if (folder == QLatin1String("/"))
        return true;
    if (address.scheme() != keyLocation.scheme() || PortOf(address) != PortOf(keyLocation))
        return false;
    // Compared as sent, so that "%2F" never passes for a folder's "/".
    const QString addressPath = address.path(QUrl::FullyEncoded);
    // The folder keeps its trailing slash, so /blog/k.txt covers /blog/post but not /blogroll.
    return addressPath.startsWith(FolderOf(keyLocation.path(QUrl::FullyEncoded)));
}

bool IsRootKeyLocation(const QUrl &keyLocation, const QUrl &siteAddress, const QString &key)
{
    return IsOnSiteHost(keyLocation, siteAddress) && keyLocation.path() == QLatin1Char('/') + IndexNowKeyFileName(key)
        && !keyLocation.hasQuery() && !keyLocation.hasFragment();
}
