/*
 * Turns sitemap XML into page entries and walks sitemap indexes under bounds. ReadW3cDateTime
 * converts each lastmod to UTC, and ReadSitemap makes one pass over a document's bytes, keeping
 * the loc and lastmod of entries directly under the root. SitemapWalk fetches the first sitemap
 * through the given fetch function and recurses into the sitemaps an index lists. One set of seen
 * files, one set of seen pages, a byte count and a start time are shared across the whole walk, so
 * every limit holds for the walk as a whole rather than per document. PagesChangedSince then
 * filters the collected entries by their last change.
 */
#include "indexnow/sitemap.h"

#include "indexnow/indexnowkey.h"
#include "state/clock.h"

#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

QDateTime ReadW3cDateTime(const QString &text)
{
    // Accepts a date alone, or a date with hours and minutes, optional seconds and an optional
    // fraction, followed by a required zone. A time without Z or an offset does not match. The
    // fraction is matched but not captured, so it is dropped.
    static const QRegularExpression form(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})(?:T(\\d{2}):(\\d{2})(?::(\\d{2})(?:\\.\\d+)?)?(Z|[+-]\\d{2}:\\d{2}))?$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    // QDate refuses impossible days, so 2023-02-30 passes the pattern but still gives an invalid
    // result.
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return {};
    // A bare date is read as midnight UTC: 2024-05-01 becomes 2024-05-01T00:00Z.
    if (m.captured(4).isEmpty())
        return QDateTime(date, QTime(0, 0), Qt::UTC);
    // An absent seconds group captures an empty string, which toInt turns into 0. Hours above 23
    // or minutes above 59 make the QTime invalid.
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!time.isValid())
        return {};
    const QString zone = m.captured(7);
    int offsetSeconds = 0;
    if (zone != QLatin1String("Z")) {
        const int hours = zone.mid(1, 2).toInt();
        const int minutes = zone.mid(4, 2).toInt();
        if (hours > 23 || minutes > 59)
            return {};
        // The digits are taken without their sign, and the sign is applied from the first
        // character: -05:30 gives (5*60+30)*60*-1 = -19800 seconds.
        offsetSeconds = (hours * 60 + minutes) * 60 * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
    }
    // toUTC removes the offset, so 10:20+02:00 becomes 08:20 UTC.
    const QDateTime utc = QDateTime(date, time, Qt::OffsetFromUTC, offsetSeconds).toUTC();
    // A zone may move the first or last day out of the four-digit years.
    if (utc.date().year() < 1 || utc.date().year() > 9999)
        return {};
    return utc;
}

// Depth counts open elements. Depth 1 is the root, which decides the entry element's name; depth 2
// is an entry, and depth 3 holds its fields. Everything else is passed over by readNext.
SitemapDocument ReadSitemap(const QByteArray &bytes, int maxEntries)
{
    SitemapDocument document;
    // Blank input is turned down with its own message before any parsing.
    if (bytes.trimmed().isEmpty()) {
        document.error = QStringLiteral("the document is empty");
        return document;
    }
    QXmlStreamReader xml(bytes);
    // No document type: nothing outside the bytes is ever read, and no
    // entity grows the text.
    xml.setEntityResolver(nullptr);
    QString entryName; // "url" or "sitemap"
    SitemapEntry entry;
    // Only the entry's own children count: an extension's <image:loc>
    // inside an entry is not the page's address.
    int depth = 0;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        // Any document type declaration ends the read with an error and no entries.
        case QXmlStreamReader::DTD:
            document.error = QStringLiteral("the sitemap holds a document type, which is not read");
            return document;
        case QXmlStreamReader::StartElement: {
            ++depth;
            const QStringView name = xml.name();
            if (depth == 1) {
                // name() is the local name only, so the root is accepted whatever namespace prefix
                // or namespace it carries.
                if (name == QLatin1String("urlset")) {
                    document.kind = SitemapKind::Pages;
                    entryName = QStringLiteral("url");
                } else if (name == QLatin1String("sitemapindex")) {
                    document.kind = SitemapKind::Index;
                    entryName = QStringLiteral("sitemap");
                } else {
                    document.error = QStringLiteral("not a sitemap (its first element is <%1>)").arg(name);
                    return document;
                }
            } else if (depth == 2 && name == entryName) {
                // An entry that closed without a loc was neither appended nor cleared. Clearing it
                // here keeps its lastmod out of the next entry.
                entry = {};
            } else if (depth == 3 && (name == QLatin1String("loc") || name == QLatin1String("lastmod"))) {
                const bool loc = name == QLatin1String("loc");
                // SkipChildElements returns the field's text even when the field holds markup,
                // instead of stopping with an error.
                const QString text = xml.readElementText(QXmlStreamReader::SkipChildElements);
                --depth; // the element's end was read with its text
                if (loc)
                    entry.address = text.trimmed();
                else
                    entry.lastModified = ReadW3cDateTime(text);
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            // An entry is kept only at its own end element, and only when its loc is not empty.
            if (depth == 2 && xml.name() == entryName && !entry.address.isEmpty()) {
                // The limit is checked before appending. With maxEntries 2, the third complete
                // entry sets cut and returns the first two; the rest of the bytes are not parsed.
                if (document.entries.size() >= maxEntries) {
                    document.cut = true;
                    return document;
                }
                document.entries.append(entry);
                entry = {};
            }
            // Decremented for every end element, the entry's own included, so depth stays equal to
            // the number of open elements.
            --depth;
            break;
        default: break;
        }
    }
    // Entries read before a parse error stay in the document alongside the error message.
    if (xml.hasError()) {
        document.error = QStringLiteral("the sitemap is not well-formed XML (line %1: %2)")
                             .arg(xml.lineNumber())
                             .arg(xml.errorString());
    } else if (document.kind == SitemapKind::NotASitemap) {
        document.error = QStringLiteral("the document is empty");
    }
    return document;
}

// Keeps only the scheme, host and port of the site address. port() gives -1 when there is none, so
// any path or query of the site address is replaced by /sitemap.xml.
QUrl SitemapAddressOf(const QUrl &siteAddress)
{
    if (!IsWebAddress(siteAddress))
        return {};
    QUrl url;
    url.setScheme(siteAddress.scheme());
    url.setHost(siteAddress.host());
    url.setPort(siteAddress.port());
    url.setPath(QStringLiteral("/sitemap.xml"));
    return url;
}

namespace {

// Holds the state shared by all recursive reads of one walk. site, fetch and limits are
// references, so they must outlive the walk; CollectSitemapPages keeps the walk on its own stack.
struct SitemapWalk {
    const QUrl &site;
    const FetchWebDocument &fetch;
    const SitemapLimits &limits;
    SitemapAddresses out;
    QSet<QString> seenPages;
    QSet<QUrl> seenFiles;
    qint64 bytesRead = 0;
    SitemapClock clock;
    qint64 startMs = 0;

    void read(const QUrl &address, int depth)
    {
        const QString name = address.toString();
        // The checks run in order: already read, file count, time, bytes left. An address is
        // marked seen and counted only after all of them pass, so a refused address adds a problem
        // each time it is listed.
        if (seenFiles.contains(address))
            return; // an index that lists itself, or two that list each other
        if (out.filesRead >= limits.maxFiles) {
            out.problems.append(
                QStringLiteral("%1: not read, %2 sitemaps were read already").arg(name).arg(limits.maxFiles));
            return;
        }
        if (clock() - startMs >= limits.totalMs) {
            out.problems.append(QStringLiteral("%1: not read, the sitemaps took longer than %2 s in all")
                                    .arg(name)
                                    .arg(limits.totalMs / 1000.0));
            return;
        }
        const qint64 room = limits.maxTotalBytes - bytesRead;
        if (room <= 0) {
            out.problems.append(QStringLiteral("%1: not read, the sitemaps came to %2 bytes already")
                                    .arg(name)
                                    .arg(limits.maxTotalBytes));
            return;
        }
        seenFiles.insert(address);
        ++out.filesRead;
        // A document may use the smaller of its own limit and what is left in all. For example,
        // 200 MiB in all with 180 MiB read gives 20 MiB, below the 50 MiB per-file limit.
        const qint64 asked = std::min(limits.maxFileBytes, room);
        const WebDocument fetched = fetch(address, asked);
        if (!fetched.arrived()) {
            // A document cut off at what was left of the total used it up.
            if (fetched.status == 200 && asked == room)
                bytesRead = limits.maxTotalBytes;
            out.problems.append(
                QStringLiteral("%1: %2").arg(name,
                                             fetched.error.isEmpty()
                                                 ? QStringLiteral("the site answered %1").arg(fetched.status)
                                                 : fetched.error));
            return;
        }
        // Only documents that arrived add to the byte count; a failed fetch adds nothing, except
        // in the cut-off case above.
        bytesRead += fetched.bytes.size();
        const SitemapDocument document = ReadSitemap(fetched.bytes, limits.maxEntriesPerFile);
        // A document with an error still yields the entries read before the error.
        if (!document.error.isEmpty())
            out.problems.append(QStringLiteral("%1: %2").arg(name, document.error));
        if (document.cut)
            out.problems.append(
                QStringLiteral("%1: only its first %2 entries were read").arg(name).arg(limits.maxEntriesPerFile));
        int elsewhere = 0;
        for (const SitemapEntry &entry : document.entries) {
            // The loc text is parsed strictly. Whether it belongs to the site is left to
            // IsOnSiteHost; an address refused there is only counted.
            const QUrl url(entry.address, QUrl::StrictMode);
            if (!IsOnSiteHost(url, site)) {
                ++elsewhere;
                continue;
            }
            if (document.kind == SitemapKind::Index) {
                // Depth counts levels below the first document. With maxDepth 3, documents at
                // depths 0 to 3 are read, and sitemaps listed inside a depth-3 index are reported
                // instead of fetched.
                if (depth >= limits.maxDepth)
                    out.problems.append(QStringLiteral("%1: not read, sitemap indexes are followed %2 levels deep")
                                            .arg(entry.address)
                                            .arg(limits.maxDepth));
                else
                    read(url, depth + 1);
            } else if (!seenPages.contains(entry.address)) {
                seenPages.insert(entry.address);
                out.pages.append(entry);
            }
        }
        if (elsewhere > 0)
            out.problems.append(QStringLiteral("%1: %2 addresses not on the site's host %3 were left out")
                                    .arg(name)
                                    .arg(elsewhere)
                                    .arg(site.host()));
    }
};

} // namespace

SitemapAddresses CollectSitemapPages(const QUrl &sitemapAddress, const QUrl &siteAddress, const FetchWebDocument &fetch,
                                     const SitemapLimits &limits, const SitemapClock &clock)
{
    SitemapWalk walk{siteAddress, fetch, limits, {}, {}, {}, 0, clock, 0};
    // Falls back to the program's monotonic clock. The start is taken once, before any fetch, so
    // totalMs counts from here.
    if (!walk.clock)
        walk.clock = [] { return programClock().monotonicMs(); };
    walk.startMs = walk.clock();
    // A first sitemap on another host is refused without any fetch, and filesRead stays 0.
    if (!IsOnSiteHost(sitemapAddress, siteAddress)) {
        walk.out.problems.append(
            QStringLiteral("%1: the sitemap is not on the site's host").arg(sitemapAddress.toString()));
        return walk.out;
    }
    walk.read(sitemapAddress, 0);
    return walk.out;
}

// An invalid since takes every page. Otherwise only pages with a valid lastmod strictly later than
// since are taken, so a page changed exactly at since is left out.
QStringList PagesChangedSince(const QVector<SitemapEntry> &pages, const QDateTime &since)
{
    QStringList changed;
    for (const SitemapEntry &page : pages)
        if (!since.isValid() || (page.lastModified.isValid() && page.lastModified > since))
            changed.append(page.address);
    return changed;
}
