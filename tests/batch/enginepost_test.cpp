// The batch run's requests built as the posting asks for them: the same
// requests, in list order, as built one by one, however they are asked for.
#include "gtest_qt.h"
#include "batch/enginepost.h"
#include "catserverfixture.h"
#include "samplesite.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Escaped in the page and read back: the requests must still agree.
SiteData Site()
{
    SiteData s = PlainSampleSite();
    s.description = "Roses & tulips";
    return s;
}

// Scripts that post, one with an error, and one row whose file is missing.
QVector<EngineRow> WriteScripts(const QString &dir, int count)
{
    QVector<EngineRow> rows;
    for (int n = 0; n < count; ++n) {
        const QString name = QStringLiteral("Engine %1").arg(n);
        const QString path = QDir(dir).filePath(QStringLiteral("e%1.edt").arg(n));
        QByteArray text;
        if (n % 7 == 3)
            text = "Korvane Wizard Data File\r\nVersion 2\r\nName:" + name.toUtf8() + "\r\n"; // ends early
        else
            text = CatServerFixture::ScriptText(name, "SPIDER", QStringLiteral("http://engine.example/add/%1").arg(n),
                                                n % 2 ? "POST" : "GET", {"text,url,%URL%", "area,d,%SITEDES%"});
        if (n % 11 != 5) { // left without a file
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(text) == text.size());
        }
        rows.append({name, "SPIDER", path});
    }
    return rows;
}

struct Built {
    QString name;
    bool ok;
    QByteArray method, body;
    QString url, error;
    bool operator==(const Built &) const = default;
};

Built Summary(const EnginePost &p)
{
    return {p.row.name, p.request.ok, p.request.method, p.request.body, p.request.url.toString(), p.request.error};
}

} // namespace

TEST(EnginePostsBuiltOnDemand, SameRequestsInListOrderWhateverTheOrderAsked)
{
    QTemporaryDir dir;
    const QVector<EngineRow> rows = WriteScripts(dir.path(), 200);
    std::vector<Built> oneByOne;
    for (const EngineRow &row : rows)
        oneByOne.push_back(Summary(BuildEnginePost(row, Site())));
    ASSERT_TRUE(oneByOne[1].ok);
    ASSERT_FALSE(oneByOne[3].ok); // the script with an error
    ASSERT_FALSE(oneByOne[5].ok); // the missing file
    ASSERT_TRUE(oneByOne[5].error.contains("cannot be read"));

    // Every third script as the index read it; its file then changes, and
    // the request is still built from what was read.
    ScriptBytes kept;
    for (int n = 0; n < rows.size(); n += 3) {
        QFile f(rows[n].file);
        if (!f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
            continue;
        kept.emplace(rows[n].file, f.readAll());
        f.resize(0);
        f.write("changed since");
    }
    ASSERT_FALSE(kept.empty());

    // Asked for from the last to the first, and each again once all are
    // built: the first answer stands, where it was handed out.
    RequestIdentity identity;
    identity.userAgent = "Test Agent";
    EnginePostsBuiltOnDemand posts(rows, Site(), identity, kept);
    ASSERT_EQ(posts.size(), rows.size());
    std::vector<const EnginePost *> handedOut(rows.size());
    for (int i = posts.size() - 1; i >= 0; --i)
        handedOut[std::size_t(i)] = &posts.at(i);
    for (int i = 0; i < posts.size(); ++i) {
        const EnginePost &p = posts.at(i);
        EXPECT_EQ(&p, handedOut[std::size_t(i)]) << i;
        EXPECT_EQ(Summary(p), oneByOne[std::size_t(i)]) << i;
        // Ready for the wire, as the poster would have made it.
        if (p.request.ok) {
            EXPECT_TRUE(p.wire.bytes.startsWith(p.request.method + ' ')) << i;
            EXPECT_TRUE(p.wire.bytes.endsWith("\r\n\r\n" + p.request.body)) << i;
            EXPECT_TRUE(p.wire.bytes.contains("\r\nUser-Agent: Test Agent\r\n")) << i;
            EXPECT_EQ(p.address, p.request.url.toString(QUrl::FullyEncoded)) << i;
        } else {
            EXPECT_TRUE(p.wire.bytes.isEmpty()) << i;
        }
    }
}
