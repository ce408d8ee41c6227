// Reading sitemaps and sitemap indexes, following them within bounds, and
// picking the pages changed since the last announcement.
#include "gtest_qt.h"
#include "indexnow/sitemap.h"

#include <QMap>
#include <gtest/gtest.h>

namespace {

// Writes one url per pair and adds lastmod only when its text is not empty. The text goes in
// unescaped, so these addresses must hold no markup characters.
QByteArray UrlSet(const QList<QPair<QString, QString>> &pages)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
    for (const auto &[loc, lastmod] : pages) {
        xml += "<url><loc>" + loc.toUtf8() + "</loc>";
        if (!lastmod.isEmpty())
            xml += "<lastmod>" + lastmod.toUtf8() + "</lastmod>";
        xml += "</url>\n";
    }
    return xml + "</urlset>\n";
}

// Every child gets the same lastmod, and no XML declaration is written.
QByteArray Index(const QStringList &sitemaps)
{
    QByteArray xml = "<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">";
    for (const QString &loc : sitemaps)
        xml += "<sitemap><loc>" + loc.toUtf8() + "</loc><lastmod>2026-01-01</lastmod></sitemap>";
    return xml + "</sitemapindex>";
}

// Builds a UTC moment, so expected values compare equal with what ReadW3cDateTime returns for
// zoned input.
QDateTime Utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// A site of documents by address; counts the fetches.
struct FakeSite {
    // Documents are keyed by the address exactly as QUrl::toString gives it.
    QMap<QString, QByteArray> documents;
    // Every requested address and its byte cap are kept in call order, including addresses with no
    // document.
    QStringList fetched;
    QList<qint64> sizes;
    FetchWebDocument fetcher()
    {
        // A missing address is a 404. A document over the cap comes back as 200 with an error and
        // no bytes. The lambda captures this, so the FakeSite must outlive the fetcher.
        return [this](const QUrl &address, qint64 maxBytes) {
            fetched.append(address.toString());
            sizes.append(maxBytes);
            WebDocument d;
            const auto it = documents.constFind(address.toString());
            if (it == documents.constEnd()) {
                d.status = 404;
            } else if (it->size() > maxBytes) {
                d.status = 200;
                d.error = QStringLiteral("the document is larger than %1 bytes").arg(maxBytes);
            } else {
                d.status = 200;
                d.bytes = *it;
            }
            return d;
        };
    }
};

const QUrl kSite("https://www.example.com/");
const QUrl kSitemap("https://www.example.com/sitemap.xml");

} // namespace

// ReadW3cDateTime turns the zone into UTC: +02:00 takes two hours off, and -01:30 turns 00:30 into
// 02:00. A fraction is dropped, so .45 adds no milliseconds. An impossible day or hour, a time
// with no zone, another format or an empty string give an invalid QDateTime.
TEST(Sitemap, W3cDateTimes)
{
    struct Case {
        const char *text;
        QDateTime value;
    };
    const Case cases[] = {
        {"2026-05-01", Utc(2026, 5, 1)},
        {"2026-05-01T10:20Z", Utc(2026, 5, 1, 10, 20)},
        {"2026-05-01T10:20:30Z", Utc(2026, 5, 1, 10, 20, 30)},
        {"2026-05-01T10:20:30.45+02:00", Utc(2026, 5, 1, 8, 20, 30)},
        {"2026-05-01T00:30:00-01:30", Utc(2026, 5, 1, 2, 0)},
        {" 2026-05-01 ", Utc(2026, 5, 1)},
        {"2026-02-30", {}},
        {"2026-05-01T25:00Z", {}},
        {"2026-05-01T10:20", {}}, // a time needs its zone
        {"01/05/2026", {}},
        {"", {}},
    };
    for (const Case &c : cases) {
        const QDateTime got = ReadW3cDateTime(QString::fromLatin1(c.text));
        EXPECT_EQ(got.isValid(), c.value.isValid()) << c.text;
        if (c.value.isValid()) {
            EXPECT_EQ(got, c.value) << c.text << " gave " << got.toString(Qt::ISODate).toStdString();
        }
    }
}

// ReadSitemap takes only the url's own loc and ignores the one inside the image extension. It
// trims blanks, decodes &amp; and skips a url with no loc. It keeps a page whose lastmod cannot be
// read, with an invalid time.
TEST(Sitemap, ReadsPagesWithTheirLastChange)
{
    const QByteArray xml = "<?xml version=\"1.0\"?>\n"
                           "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\" "
                           "xmlns:image=\"http://www.google.com/schemas/sitemap-image/1.1\">"
                           "<url><loc> https://www.example.com/a </loc><lastmod>2026-03-01</lastmod>"
                           "<image:image><image:loc>https://www.example.com/a.png</image:loc></image:image></url>"
                           "<url><lastmod>2026-03-01</lastmod></url>" // no address: passed over
                           "<url><loc>https://www.example.com/b?x=1&amp;y=2</loc><lastmod>yesterday</lastmod></url>"
                           "</urlset>";
    const SitemapDocument doc = ReadSitemap(xml);
    EXPECT_EQ(doc.kind, SitemapKind::Pages);
    EXPECT_TRUE(doc.error.isEmpty()) << doc.error.toStdString();
    ASSERT_EQ(doc.entries.size(), 2);
    EXPECT_EQ(doc.entries[0].address, "https://www.example.com/a"); // not the image's
    EXPECT_EQ(doc.entries[0].lastModified, Utc(2026, 3, 1));
    EXPECT_EQ(doc.entries[1].address, "https://www.example.com/b?x=1&y=2");
    EXPECT_FALSE(doc.entries[1].lastModified.isValid());
}

// An index gives its child sitemap addresses, in document order, with kind Index.
TEST(Sitemap, ReadsAnIndex)
{
    const SitemapDocument doc =
        ReadSitemap(Index({"https://www.example.com/s1.xml", "https://www.example.com/s2.xml"}));
    EXPECT_EQ(doc.kind, SitemapKind::Index);
    ASSERT_EQ(doc.entries.size(), 2);
    EXPECT_EQ(doc.entries[1].address, "https://www.example.com/s2.xml");
}

// A row's empty text, as in the last row, only demands some error. A document that declares a
// document type is refused.
TEST(Sitemap, RefusesWhatIsNotASitemap)
{
    struct Case {
        QByteArray bytes;
        const char *errorPart;
    };
    const Case cases[] = {
        {"<html><body>Not found</body></html>", "not a sitemap"},
        {"", "empty"},
        {"<urlset><url><loc>https://www.example.com/a</loc></url>", "not well-formed"},
        {"<?xml version=\"1.0\"?><!DOCTYPE urlset [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>"
         "<urlset><url><loc>&b;</loc></url></urlset>",
         "document type"},
        {"\xff\xfe garbage", ""},
    };
    for (const Case &c : cases) {
        const SitemapDocument doc = ReadSitemap(c.bytes);
        EXPECT_FALSE(doc.error.isEmpty()) << c.bytes.toStdString();
        EXPECT_TRUE(doc.error.contains(QString::fromLatin1(c.errorPart))) << doc.error.toStdString();
    }
    // What was read before the damage still counts.
    const SitemapDocument cut = ReadSitemap("<urlset><url><loc>https://www.example.com/a</loc></url><url><loc>x");
    // The unfinished second url is dropped while the first stays.
    EXPECT_EQ(cut.entries.size(), 1);
}

// The second argument caps the entries per file: 12 urls with a cap of 10 keep 10 and set cut.
TEST(Sitemap, EntriesPerFileAreBounded)
{
    QList<QPair<QString, QString>> pages;
    for (int i = 0; i < 12; ++i)
        pages.append({QStringLiteral("https://www.example.com/p%1").arg(i), {}});
    const SitemapDocument doc = ReadSitemap(UrlSet(pages), 10);
    EXPECT_EQ(doc.entries.size(), 10);
    EXPECT_TRUE(doc.cut);
}

// CollectSitemapPages fetches only child sitemaps on the site's host and drops pages on other
// hosts; the skipped sitemap and the skipped page are the two problems. A repeated page is kept
// once in first-seen order. filesRead counts the index and its two children.
TEST(Sitemap, FollowsAnIndexAndKeepsOnlyTheSitesHost)
{
    FakeSite site;
    site.documents["https://www.example.com/sitemap.xml"] = Index(
        {"https://www.example.com/pages.xml", "https://www.example.com/news.xml", "https://cdn.example/other.xml"});
    site.documents["https://www.example.com/pages.xml"] =
        UrlSet({{"https://www.example.com/", "2026-01-01"}, {"https://www.example.com/about", "2026-06-01"}});
    site.documents["https://www.example.com/news.xml"] =
        UrlSet({{"https://www.example.com/news/1", "2026-11-01T10:00Z"},
                {"https://www.example.com/about", "2026-06-01"},
                {"https://elsewhere.example/x", "2026-11-01"}});
    const SitemapAddresses found = CollectSitemapPages(kSitemap, kSite, site.fetcher());
    QStringList addresses;
    for (const SitemapEntry &e : found.pages)
        addresses.append(e.address);
    EXPECT_EQ(addresses,
              QStringList(
                  {"https://www.example.com/", "https://www.example.com/about", "https://www.example.com/news/1"}));
    EXPECT_EQ(found.filesRead, 3);
    EXPECT_FALSE(site.fetched.contains("https://cdn.example/other.xml"));
    EXPECT_EQ(found.problems.size(), 2) << found.problems.join("\n").toStdString(); // the two on other hosts
}

TEST(Sitemap, BoundsHoldWhateverTheSitemapsSay)
{
    FakeSite site;
    // An index that lists itself, and a chain of indexes deeper than allowed.
    site.documents["https://www.example.com/sitemap.xml"] =
        Index({"https://www.example.com/sitemap.xml", "https://www.example.com/i1.xml"});
    for (int i = 1; i <= 6; ++i)
        site.documents[QStringLiteral("https://www.example.com/i%1.xml").arg(i)] =
            Index({QStringLiteral("https://www.example.com/i%1.xml").arg(i + 1),
                   QStringLiteral("https://www.example.com/p%1.xml").arg(i)});
    for (int i = 1; i <= 6; ++i)
        site.documents[QStringLiteral("https://www.example.com/p%1.xml").arg(i)] =
            UrlSet({{QStringLiteral("https://www.example.com/page%1").arg(i), {}}});
    SitemapLimits limits;
    limits.maxDepth = 3;
    const SitemapAddresses deep = CollectSitemapPages(kSitemap, kSite, site.fetcher(), limits);
    // sitemap.xml (0) -> i1 (1) -> i2 (2) -> i3 (3): pages of i1 and i2 only.
    EXPECT_EQ(deep.pages.size(), 2);
    // An address already fetched is not fetched again, so the index that lists itself costs one
    // fetch.
    EXPECT_EQ(site.fetched.count("https://www.example.com/sitemap.xml"), 1);
    EXPECT_FALSE(site.fetched.contains("https://www.example.com/i4.xml"));

    // Files in all.
    QStringList many;
    for (int i = 0; i < 60; ++i) {
        const QString name = QStringLiteral("https://www.example.com/m%1.xml").arg(i);
        many.append(name);
        site.documents[name] = UrlSet({{QStringLiteral("https://www.example.com/m%1").arg(i), {}}});
    }
    site.documents["https://www.example.com/sitemap.xml"] = Index(many);
    site.fetched.clear();
    const SitemapAddresses wide = CollectSitemapPages(kSitemap, kSite, site.fetcher(), limits);
    // maxFiles counts every fetch, the index included. With 60 children the fetch count equals
    // maxFiles, and the pages come from the maxFiles - 1 children read.
    EXPECT_EQ(site.fetched.size(), limits.maxFiles);
    EXPECT_EQ(wide.pages.size(), limits.maxFiles - 1);

    // Bytes in all: each fetch may take only what is left.
    limits.maxTotalBytes = site.documents["https://www.example.com/sitemap.xml"].size() + 500;
    site.fetched.clear();
    site.sizes.clear();
    const SitemapAddresses small = CollectSitemapPages(kSitemap, kSite, site.fetcher(), limits);
    EXPECT_LT(site.fetched.size(), 10);
    // After the index, exactly 500 bytes remain, so the second fetch is capped at 500. What does
    // not fit is reported among the problems.
    EXPECT_EQ(site.sizes.value(1), 500);
    EXPECT_FALSE(small.problems.isEmpty());
}

TEST(Sitemap, NoSitemapIsAskedForPastTheTotalTime)
{
    FakeSite site;
    QStringList children;
    for (int i = 0; i < 5; ++i) {
        const QString name = QStringLiteral("https://www.example.com/s%1.xml").arg(i);
        children.append(name);
        site.documents[name] = UrlSet({{QStringLiteral("https://www.example.com/p%1").arg(i), {}}});
    }
    site.documents["https://www.example.com/sitemap.xml"] = Index(children);
    // Each fetch takes a second on this clock; four seconds are allowed.
    qint64 nowMs = 0;
    const FetchWebDocument fetch = site.fetcher();
    // The clock moves on before each fetch, so after four fetches 4000 ms have passed and the
    // fifth child is never asked for.
    const FetchWebDocument slow = [&](const QUrl &address, qint64 maxBytes) {
        nowMs += 1000;
        return fetch(address, maxBytes);
    };
    SitemapLimits limits;
    limits.totalMs = 4000;
    // Four files are read but the index holds no pages, so there are three pages, and the last
    // problem notes the time limit.
    const SitemapAddresses found = CollectSitemapPages(kSitemap, kSite, slow, limits, [&] { return nowMs; });
    EXPECT_EQ(site.fetched.size(), 4);
    EXPECT_EQ(found.pages.size(), 3);
    EXPECT_TRUE(found.problems.last().contains("took longer than 4 s")) << found.problems.join("\n").toStdString();
}

// With no sitemap, the 404 becomes the only problem and the list of pages is empty.
// SitemapAddressOf drops the path to the root and keeps the port.
TEST(Sitemap, MissingSitemapIsAProblemNotAFailure)
{
    FakeSite site;
    const SitemapAddresses found = CollectSitemapPages(kSitemap, kSite, site.fetcher());
    EXPECT_TRUE(found.pages.isEmpty());
    ASSERT_EQ(found.problems.size(), 1);
    EXPECT_TRUE(found.problems[0].contains("404"));
    EXPECT_EQ(SitemapAddressOf(QUrl("http://127.0.0.1:8765/shop/")).toString(), "http://127.0.0.1:8765/sitemap.xml");
}

// An invalid time returns every page. Otherwise a page is kept only when its lastmod is strictly
// later, so a page dated at that exact moment is left out, and so is an undated one.
TEST(Sitemap, OnlyPagesChangedSinceTheLastAnnouncement)
{
    const QVector<SitemapEntry> pages = {
        {"https://www.example.com/", Utc(2026, 1, 1)},
        {"https://www.example.com/new", Utc(2026, 12, 1, 10, 0)},
        {"https://www.example.com/undated", {}},
        {"https://www.example.com/same-moment", Utc(2026, 11, 1)},
    };
    EXPECT_EQ(PagesChangedSince(pages, {}).size(), 4); // the first time: all
    EXPECT_EQ(PagesChangedSince(pages, Utc(2026, 11, 1)), QStringList{"https://www.example.com/new"});
    EXPECT_TRUE(PagesChangedSince(pages, Utc(2026, 12, 2)).isEmpty());
}
