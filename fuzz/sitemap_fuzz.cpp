// The sitemap reader: any bytes give at most the entries allowed, each with
// a trimmed address, and a document that is no sitemap gives none and says
// why; the pages read, written out again as a sitemap, read back the same.
#include "fuzzqt.h"
#include "indexnow/sitemap.h"

#include <QXmlStreamWriter>

#include <algorithm>

namespace {

constexpr int kMaxEntries = 100;

QByteArray WrittenAgain(const SitemapDocument &doc)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument();
    xml.writeStartElement(doc.kind == SitemapKind::Index ? QStringLiteral("sitemapindex") : QStringLiteral("urlset"));
    for (const SitemapEntry &e : doc.entries) {
        xml.writeStartElement(doc.kind == SitemapKind::Index ? QStringLiteral("sitemap") : QStringLiteral("url"));
        xml.writeTextElement(QStringLiteral("loc"), e.address);
        if (e.lastModified.isValid())
            xml.writeTextElement(QStringLiteral("lastmod"),
                                 e.lastModified.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const SitemapDocument doc = ReadSitemap(FuzzBytes(data, size), kMaxEntries);
    FUZZ_CHECK(doc.entries.size() <= kMaxEntries);
    if (doc.cut)
        FUZZ_CHECK(doc.entries.size() == kMaxEntries);
    if (doc.kind == SitemapKind::NotASitemap)
        FUZZ_CHECK(doc.entries.isEmpty() && !doc.error.isEmpty());
    for (const SitemapEntry &e : doc.entries) {
        FUZZ_CHECK(!e.address.isEmpty() && e.address == e.address.trimmed());
        FUZZ_CHECK(!e.lastModified.isValid() || e.lastModified.timeSpec() == Qt::UTC);
    }
    // XML reads a carriage return as a line feed: such an address (never a
    // web address) is not written back unchanged.
    if (doc.kind == SitemapKind::NotASitemap
        || std::any_of(doc.entries.begin(), doc.entries.end(),
                       [](const SitemapEntry &e) { return e.address.contains('\r'); }))
        return 0;
    const SitemapDocument again = ReadSitemap(WrittenAgain(doc), kMaxEntries);
    FUZZ_CHECK(again.error.isEmpty() && again.kind == doc.kind && again.entries.size() == doc.entries.size());
    for (qsizetype i = 0; i < doc.entries.size(); ++i) {
        FUZZ_CHECK(again.entries[i].address == doc.entries[i].address);
        FUZZ_CHECK(again.entries[i].lastModified == doc.entries[i].lastModified);
    }
    return 0;
}
