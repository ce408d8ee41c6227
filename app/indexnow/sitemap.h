#pragma once
// The site's sitemap: a list of page addresses ("urlset") or a list of
// further sitemaps ("sitemapindex"), each entry with its optional last
// change. Reading is pure (bytes in, rows out); following an index takes a
// fetch function, so that tests hand in their own documents. Every bound
// holds whatever the documents say: depth, number of files, entries per
// file, bytes in all.
#include "indexnow/webfetch.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVector>

#include <functional>

struct SitemapEntry {
    QString address;        // "loc", trimmed
    QDateTime lastModified; // "lastmod" in UTC; invalid when absent or unreadable
};

enum class SitemapKind { Pages, Index, NotASitemap };

struct SitemapDocument {
    SitemapKind kind = SitemapKind::NotASitemap;
    QVector<SitemapEntry> entries; // pages, or the index's sitemaps
    bool cut = false;              // more entries than allowed; the rest left out
    QString error;                 // why the document is not (wholly) a sitemap
};

inline constexpr int kMaxSitemapEntries = 50000;

// A W3C date and time as sitemaps give it: "2024-05-01", "2024-05-01T10:20Z",
// "2024-05-01T10:20:30+02:00", with optional fractions of a second. Invalid
// when it is none of these.
QDateTime ReadW3cDateTime(const QString &text);
// Reads one sitemap document; entries without a "loc" are passed over.
SitemapDocument ReadSitemap(const QByteArray &bytes, int maxEntries = kMaxSitemapEntries);

struct SitemapLimits {
    int maxDepth = 3;  // index levels followed below the first document
    int maxFiles = 50; // documents fetched in all
    int maxEntriesPerFile = kMaxSitemapEntries;
    qint64 maxFileBytes = 50ll * 1024 * 1024; // one document
    qint64 maxTotalBytes = 200ll * 1024 * 1024;
    // No sitemap is asked for once this long has passed since the first
    // (each download has its own limits in the fetch function).
    qint64 totalMs = 180000;
};

// Milliseconds on a monotonic clock.
using SitemapClock = std::function<qint64()>;

struct SitemapAddresses {
    QVector<SitemapEntry> pages; // on the site's host, each address once
    int filesRead = 0;
    QStringList problems; // what was left out and why, one line each
};

// The pages of the sitemap at sitemapAddress and of the sitemaps it lists,
// followed to the bounds. Pages and sitemaps on another host are left out.
// clock: the program's monotonic clock when none is given.
SitemapAddresses CollectSitemapPages(const QUrl &sitemapAddress, const QUrl &siteAddress, const FetchWebDocument &fetch,
                                     const SitemapLimits &limits = {}, const SitemapClock &clock = {});
// "<scheme>://<host>[:port]/sitemap.xml" of the site.
QUrl SitemapAddressOf(const QUrl &siteAddress);
// The pages changed after since (all of them when since is invalid). A page
// without a last change is taken only when since is invalid: nothing says it
// changed.
QStringList PagesChangedSince(const QVector<SitemapEntry> &pages, const QDateTime &since);
