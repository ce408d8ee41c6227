// IndexNow engines in "korpost --batch", end to end against the catalogue
// server's endpoint: the key file checked before anything is sent, each
// endpoint's answer judged (200, 202 then 200, 429 and its Retry-After),
// the sitemap's changed pages only on the second run, and what the JSON,
// the report and standard error say.
#include "batchfolder.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

namespace {

const QString kDemoKey = QStringLiteral("korvane-demo-5e81c0a94f2b7d36");

QByteArray sitemapText(const QString &base, const QList<QPair<QString, QString>> &pages)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
    for (const auto &[path, lastmod] : pages) {
        const QString loc = path.startsWith("http") ? path : base + path;
        xml += "<url><loc>" + loc.toUtf8() + "</loc><lastmod>" + lastmod.toUtf8() + "</lastmod></url>\n";
    }
    return xml + "</urlset>\n";
}

// One server with its options, its site (key file and sitemap) and a
// program folder whose session names the server as the site.
struct IndexNowSetup {
    CatServerFixture server;
    std::unique_ptr<BatchFolder> folder;

    bool start(const QStringList &serverOptions, const QString &key = kDemoKey, const QByteArray &keyFile = {})
    {
        server.setServerArguments(serverOptions);
        if (!server.start())
            return false;
        folder = std::make_unique<BatchFolder>(server);
        folder->addEngine("Alpha Now", "SPIDER", "/engine/ok/alpha", "POST", {"text,title,%SITENAME%"});
        folder->writeFile("indexnow.kvx",
                          ("IndexNow Test," + server.baseUrl() + "\r\nIndexNow Other," + server.baseUrl() + "\r\n")
                              .toUtf8());
        server.writeCatalogueFile("site/" + kDemoKey + ".txt", keyFile.isEmpty() ? kDemoKey.toUtf8() : keyFile);
        writeSitemap({{"/a.html", "2026-01-10"}, {"/b.html", "2026-02-01"}});
        SiteData site = SampleSite();
        site.siteUrl = server.baseUrl() + "/";
        site.indexNowKey = key;
        return folder->writeFile("data/indexnow site.sav", SessionFileBytes(site));
    }
    void writeSitemap(const QList<QPair<QString, QString>> &pages)
    {
        server.writeCatalogueFile("site/sitemap.xml", sitemapText(server.baseUrl(), pages));
    }
    BatchProcessResult run(const QStringList &more)
    {
        return folder->runBatch(QStringList{"--session", "indexnow site", "--no-refresh", "--engine", "IndexNow Test",
                                            "--json", folder->path("run.json"), "--report", folder->path("report.txt")}
                                + more);
    }
    QJsonObject endpoint() const
    {
        for (const QJsonValue &e : ReadJsonObject(folder->path("run.json"))["engines"].toArray())
            if (e.toObject()["type"].toString() == "INDEXNOW")
                return e.toObject();
        return {};
    }
    QStringList sentAddresses() const
    {
        QStringList out;
        for (const QJsonValue &q : endpoint()["indexNow"].toObject()["requests"].toArray())
            for (const QJsonValue &a : q.toObject()["addresses"].toArray())
                out << a.toString();
        return out;
    }
    QString report() const
    {
        QFile f(folder->path("report.txt"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

} // namespace

class TestBatchIndexNow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(QFile::exists(BatchFolder::program()), qPrintable(BatchFolder::program())); }

    // 200: the site's address and, with --sitemap, every sitemap page the
    // first time; the second time only the page changed since, recorded
    // as accepted in the ledger between the runs.
    void acceptedThenOnlyChangedPages()
    {
        IndexNowSetup s;
        QVERIFY(s.start({}));
        const QString base = s.server.baseUrl();
        BatchProcessResult r = s.run({"--sitemap"});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QCOMPARE(s.endpoint()["outcome"].toString(), QString("success"));
        QCOMPARE(s.endpoint()["httpStatus"].toInt(), 200);
        QCOMPARE(s.endpoint()["address"].toString(), base + "/indexnow");
        QCOMPARE(s.sentAddresses(), QStringList({base + "/", base + "/a.html", base + "/b.html"}));
        QCOMPARE(s.server.received("indexnow").size(), 1);
        // The other endpoint was not chosen.
        QCOMPARE(ReadJsonObject(s.folder->path("run.json"))["engines"].toArray().size(), 1);

        const QString tomorrow = QDateTime::currentDateTimeUtc().addDays(1).toString(Qt::ISODate);
        s.writeSitemap(
            {{"/a.html", "2026-01-10"}, {"/b.html", tomorrow}, {"http://elsewhere.example/c.html", tomorrow}});
        s.server.clearReceived();
        r = s.run({"--sitemap"});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QCOMPARE(s.sentAddresses(), QStringList({base + "/", base + "/b.html"}));
        // The page on another host is never sent; the run says so.
        QVERIFY2(r.err.contains("1 addresses not on the site's host"), r.err.constData());
        QCOMPARE(s.server.received("indexnow").size(), 1);
    }

    // 202 is pending, neither success nor failure: the report lists it on
    // its own and the exit status is not 0; the next run is accepted.
    void pendingThenAccepted()
    {
        IndexNowSetup s;
        QVERIFY(s.start({"--indexnow-pending-first"}));
        BatchProcessResult r = s.run({});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(s.endpoint()["outcome"].toString(), QString("pending"));
        QCOMPARE(s.endpoint()["httpStatus"].toInt(), 202);
        QVERIFY2(s.report().contains("is pending") && s.report().contains("IndexNow Test  (pending"),
                 qPrintable(s.report()));
        QVERIFY(!s.report().section("failed.", 1).section("pending", 0, 0).contains("IndexNow Test"));
        r = s.run({});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QCOMPARE(s.endpoint()["outcome"].toString(), QString("success"));
    }

    // A missing or wrong key file, or a key that is not one: nothing is
    // sent, and the user is told what to put where.
    void nothingSentWithoutGoodKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("keyFile");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing")
            << "korvane-no-such-key-1234" << QByteArray() << "key_file_missing"
            << "Put a file named korvane-no-such-key-1234.txt that holds only the text korvane-no-such-key-1234";
        QTest::newRow("wrong") << kDemoKey << QByteArray("someone-elses-key") << "key_file_wrong"
                               << "holds something other than the key";
        QTest::newRow("not a key") << "bad key!" << QByteArray() << "refused"
                                   << "is not a key";
    }
    void nothingSentWithoutGoodKey()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, keyFile);
        QFETCH(QString, outcome);
        QFETCH(QString, message);
        IndexNowSetup s;
        QVERIFY(s.start({}, key, keyFile));
        const BatchProcessResult r = s.run({"--quiet"});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(s.endpoint()["outcome"].toString(), outcome);
        QVERIFY2(s.endpoint()["reason"].toString().contains(message), qPrintable(s.endpoint()["reason"].toString()));
        if (outcome != "refused") // the key file's own words reach standard error even with --quiet
            QVERIFY2(QString::fromUtf8(r.err).contains(message), r.err.constData());
        QVERIFY(s.server.received("indexnow").isEmpty());
    }

    // 429: waited for as Retry-After says and sent once more; past the
    // run's bound, "try later" at once.
    void tooManyRequests_data()
    {
        QTest::addColumn<QString>("windowMs");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<int>("posts");
        QTest::newRow("waited for") << "1500"
                                    << "success" << 2;
        QTest::newRow("beyond the bound") << "600000"
                                          << "try_later" << 1;
    }
    void tooManyRequests()
    {
        QFETCH(QString, windowMs);
        QFETCH(QString, outcome);
        QFETCH(int, posts);
        IndexNowSetup s;
        QVERIFY(s.start({"--indexnow-rate", "1", "--indexnow-rate-window-ms", windowMs}));
        QCOMPARE(s.run({}).exitCode, 0);
        s.server.clearReceived();
        s.run({});
        QCOMPARE(s.endpoint()["outcome"].toString(), outcome);
        const QJsonArray requests = s.endpoint()["indexNow"].toObject()["requests"].toArray();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].toObject()["posts"].toInt(), posts);
        QCOMPARE(s.server.received("indexnow").size(), posts);
    }

    // The endpoints are engines of type INDEXNOW: listed, chosen by type,
    // and planned by a dry run with the addresses and their count.
    void chosenAndPlannedLikeEngines()
    {
        IndexNowSetup s;
        QVERIFY(s.start({}));
        const QByteArray list = s.folder->runBatch({"--list-engines"}).out;
        QVERIFY2(list.contains("IndexNow Test\tINDEXNOW\tindexnow\n"), list.constData());
        const BatchProcessResult r = s.folder->runBatch(
            {"--session", "indexnow site", "--type", "INDEXNOW", "--sitemap", "--dry-run", "--json", "-"});
        QCOMPARE(r.exitCode, 0);
        const QJsonArray engines = QJsonDocument::fromJson(r.out).object()["engines"].toArray();
        QCOMPARE(engines.size(), 2); // both endpoints, not the form engine
        QCOMPARE(engines[0]["indexNow"]["addressCount"].toInt(), 3);
        QCOMPARE(engines[0]["address"].toString(), s.server.baseUrl() + "/indexnow");
        QVERIFY(s.server.received("indexnow").isEmpty());
    }

    // The demonstration folder the catalogue server prepares: its session
    // names the server's own site with the key its key file holds, so the
    // demo's IndexNow engine is accepted.
    void demoFolderIsAccepted()
    {
        CatServerFixture server;
        QTemporaryDir app;
        server.setCatalogueDir(CatServerFixture::DemoCatalogueDir());
        server.setServerArguments({"--prepare-appdir", app.path()});
        QVERIFY(server.start());
        QProcess p;
        p.setProgram(BatchFolder::program());
        p.setArguments({"--batch", "--data-dir", app.path(), "--server", server.baseUrl(), "--session", "demo site",
                        "--type", "INDEXNOW", "--sitemap", "--no-refresh", "--no-ledger", "--json", "-"});
        const BatchProcessResult r = BatchFolder::finish(p);
        QVERIFY2(r.exitCode == 0, r.err.constData());
        const QJsonObject engine = QJsonDocument::fromJson(r.out).object()["engines"].toArray()[0].toObject();
        QCOMPARE(engine["name"].toString(), QString("IndexNow Demo Endpoint"));
        QCOMPARE(engine["outcome"].toString(), QString("success"));
        QCOMPARE(engine["indexNow"].toObject()["addressesSent"].toInt(), 6); // the site and the sitemaps' five pages
    }
};

QTEST_GUILESS_MAIN(TestBatchIndexNow)
#include "batchindexnow_test.moc"
