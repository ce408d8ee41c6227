// The whole road against the catalogue server's IndexNow endpoint and its
// demonstration site: the key file checked over the network, the sitemap
// read, the requests posted by the exchange that never posts twice, and
// what the endpoint recorded.
#include "catserverfixture.h"
#include "gtest_qt.h"
#include "indexnow/indexnowannounce.h"
#include "submission/indexnowexchange.h"
#include "indexnow/indexnowkey.h"
#include "indexnow/sitemap.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const QString kKey = QStringLiteral("0123456789abcdef0123");
const QString kDemoKey = QStringLiteral("korvane-demo-5e81c0a94f2b7d36");

// Short limits: nothing here waits for the real ones.
WebFetchLimits FetchLimits()
{
    WebFetchLimits limits;
    limits.silenceMs = 5000;
    limits.totalMs = 10000;
    return limits;
}

IndexNowPostLimits PostLimits()
{
    IndexNowPostLimits limits;
    limits.startMs = 10000;
    limits.totalMs = 20000;
    return limits;
}

bool WaitMs(qint64 ms)
{
    QEventLoop loop;
    QTimer::singleShot(int(ms), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    return true;
}

IndexNowSendSettings Settings(qint64 maxRetryWaitMs = 0)
{
    IndexNowSendSettings settings;
    settings.maxRetryWaitMs = maxRetryWaitMs;
    return settings;
}

QStringList UrlList(const ReceivedRequest &r)
{
    QStringList list;
    for (const QJsonValue &v : QJsonDocument::fromJson(r.body).object().value("urlList").toArray())
        list.append(v.toString());
    return list;
}

class IndexNowServerTest : public ::testing::Test {
protected:
    void start(const QStringList &arguments = {}, const QString &catalogue = {})
    {
        if (!catalogue.isEmpty())
            server.setCatalogueDir(catalogue);
        server.setServerArguments(arguments);
        QString error;
        ASSERT_TRUE(server.start(&error)) << error.toStdString();
        site = {QUrl(server.baseUrl() + "/"), kKey, {}};
        endpoints = {{"Test endpoint", server.baseUrl()}};
    }
    IndexNowAnnouncement announce(const QStringList &addresses, qint64 maxRetryWaitMs = 0)
    {
        return AnnounceToIndexNow(endpoints, site, addresses, NetworkFetcher(FetchLimits()),
                                  ExchangePoster(PostLimits()), WaitMs, Settings(maxRetryWaitMs));
    }
    QStringList pages(int count) const
    {
        QStringList list;
        for (int i = 0; i < count; ++i)
            list.append(server.url(QStringLiteral("/page%1.html").arg(i)));
        return list;
    }

    CatServerFixture server;
    IndexNowSite site;
    QVector<IndexNowEndpoint> endpoints;
};

} // namespace

TEST_F(IndexNowServerTest, GoodSubmissionIsAccepted)
{
    start();
    ASSERT_TRUE(server.writeCatalogueFile("site/" + kKey + ".txt", kKey.toUtf8() + "\n"));
    const IndexNowAnnouncement result = announce(pages(3));
    ASSERT_TRUE(result.keyFile.matches()) << result.keyFile.problem.toStdString();
    ASSERT_EQ(result.endpoints.size(), 1);
    EXPECT_EQ(result.endpoints[0].outcome, IndexNowOutcome::Accepted);
    EXPECT_EQ(result.endpoints[0].sent.value(0).result.status, 200);
    const auto received = server.received("indexnow");
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].field("answer"), "200");
    EXPECT_EQ(received[0].field("host"), "127.0.0.1");
    EXPECT_EQ(received[0].field("key"), kKey);
    EXPECT_EQ(received[0].contentType, "application/json; charset=utf-8");
    EXPECT_EQ(UrlList(received[0]), pages(3));
}

TEST_F(IndexNowServerTest, PendingFirstThenAcceptedOnTheNextRun)
{
    start({"--indexnow-pending-first"});
    ASSERT_TRUE(server.writeCatalogueFile("site/" + kKey + ".txt", kKey.toUtf8()));
    const IndexNowAnnouncement first = announce(pages(2));
    ASSERT_EQ(first.endpoints.size(), 1);
    EXPECT_EQ(first.endpoints[0].outcome, IndexNowOutcome::Pending);
    EXPECT_EQ(first.endpoints[0].sent.value(0).result.status, 202);
    const IndexNowAnnouncement next = announce(pages(2));
    EXPECT_EQ(next.endpoints.value(0).outcome, IndexNowOutcome::Accepted);
    EXPECT_EQ(server.received("indexnow").size(), 2);
}

TEST_F(IndexNowServerTest, MissingOrWrongKeyFileSendsNothing)
{
    start();
    struct Case {
        const char *what;
        QByteArray file; // empty: no file
        KeyFileState state;
        const char *problemPart;
    };
    const Case cases[] = {
        {"missing", {}, KeyFileState::Missing, "the site answered 404"},
        {"wrong", "another-key-00000", KeyFileState::Wrong, "something other than the key"},
        {"too large", QByteArray(8000, 'a'), KeyFileState::Wrong, "larger than 4096 bytes"},
    };
    for (const Case &c : cases) {
        QFile::remove(server.catalogueDir() + "/site/" + kKey + ".txt");
        if (!c.file.isEmpty()) {
            ASSERT_TRUE(server.writeCatalogueFile("site/" + kKey + ".txt", c.file));
        }
        const IndexNowAnnouncement result = announce(pages(2));
        EXPECT_EQ(result.keyFile.state, c.state) << c.what;
        EXPECT_TRUE(result.keyFile.problem.contains(QString::fromLatin1(c.problemPart)))
            << c.what << ": " << result.keyFile.problem.toStdString();
        EXPECT_EQ(result.keyFile.address.toString(), server.url("/" + kKey + ".txt"));
        EXPECT_TRUE(result.keyFile.instruction.contains(kKey + ".txt"));
        EXPECT_TRUE(result.endpoints.isEmpty()) << c.what;
    }
    EXPECT_TRUE(server.received("indexnow").isEmpty());
}

TEST_F(IndexNowServerTest, EndpointRefusesWhatAKeyFileDoesNotVouchFor)
{
    start();
    // Posted without the check: the endpoint itself looks for the file.
    const IndexNowPlan plan = PlanIndexNowRequests(server.baseUrl(), site, pages(1));
    auto sent = SendIndexNowRequests(plan.requests, ExchangePoster(PostLimits()), WaitMs, Settings());
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].result.outcome, IndexNowOutcome::KeyNotValid);
    EXPECT_TRUE(sent[0].result.reason.contains("Key file not found at " + server.url("/" + kKey + ".txt")))
        << sent[0].result.reason.toStdString();

    ASSERT_TRUE(server.writeCatalogueFile("site/" + kKey + ".txt", "not-the-key"));
    sent = SendIndexNowRequests(plan.requests, ExchangePoster(PostLimits()), WaitMs, Settings());
    EXPECT_TRUE(sent.value(0).result.reason.contains("does not hold the key")) << sent[0].result.reason.toStdString();

    // Bodies the program never sends, to see the endpoint judge them.
    struct Case {
        QByteArray body;
        IndexNowOutcome outcome;
    };
    const QByteArray page = server.url("/a.html").toUtf8();
    const Case cases[] = {
        {"not json", IndexNowOutcome::BadFormat},
        {"{\"host\":\"127.0.0.1\",\"key\":\"" + kKey.toUtf8() + "\"}", IndexNowOutcome::BadFormat},
        {"{\"host\":\"127.0.0.1\",\"key\":\"short\",\"urlList\":[\"" + page + "\"]}", IndexNowOutcome::Unprocessable},
        {"{\"host\":\"127.0.0.1\",\"key\":\"" + kKey.toUtf8() + "\",\"urlList\":[\"http://elsewhere.example/\"]}",
         IndexNowOutcome::Unprocessable},
    };
    for (const Case &c : cases) {
        const IndexNowAnswer answer = PostIndexNowJsonOnce(IndexNowPostAddress(server.baseUrl()), c.body, PostLimits());
        EXPECT_EQ(ClassifyIndexNowAnswer(answer, QDateTime::currentDateTimeUtc()).outcome, c.outcome)
            << c.body.toStdString() << " answered " << answer.status;
    }
}

TEST_F(IndexNowServerTest, AddressOnAnotherHostIsRefusedBeforeSending)
{
    start();
    ASSERT_TRUE(server.writeCatalogueFile("site/" + kKey + ".txt", kKey.toUtf8()));
    const IndexNowAnnouncement result = announce(pages(2) << "http://elsewhere.example/page.html");
    EXPECT_TRUE(result.refusal.contains("http://elsewhere.example/page.html is not on the site's host"))
        << result.refusal.toStdString();
    EXPECT_TRUE(result.endpoints.isEmpty());
    EXPECT_TRUE(server.received("indexnow").isEmpty());
    // Not even the key file was fetched.
    for (const QJsonValue &r : server.allRequests())
        EXPECT_NE(r.toObject().value("path").toString(), "/" + kKey + ".txt");
}

TEST_F(IndexNowServerTest, TooManyRequestsWaitsAsRetryAfterSaysWithinTheBound)
{
    start({"--indexnow-rate", "1", "--indexnow-rate-window-ms", "3000"});
    ASSERT_TRUE(server.writeCatalogueFile("site/" + kKey + ".txt", kKey.toUtf8()));
    EXPECT_EQ(announce(pages(1)).endpoints.value(0).outcome, IndexNowOutcome::Accepted);
    QList<qint64> waits;
    auto announceWaiting = [&](qint64 maxRetryWaitMs) {
        return AnnounceToIndexNow(endpoints, site, pages(1), NetworkFetcher(FetchLimits()), ExchangePoster(PostLimits()),
                                  [&](qint64 ms) {
                                      waits.append(ms);
                                      return WaitMs(ms);
                                  },
                                  Settings(maxRetryWaitMs));
    };

    // A bound shorter than the endpoint asks for: "try later" at once.
    const IndexNowSent later = announceWaiting(100).endpoints.value(0).sent.value(0);
    EXPECT_EQ(later.result.outcome, IndexNowOutcome::TryLater);
    EXPECT_EQ(later.result.status, 429);
    EXPECT_EQ(later.posts, 1);
    EXPECT_GE(later.result.retryAfterMs, 1000);
    EXPECT_LE(later.result.retryAfterMs, 3000);
    EXPECT_TRUE(waits.isEmpty());

    // Within the bound: it waits as asked and posts once more.
    const IndexNowSent again = announceWaiting(5000).endpoints.value(0).sent.value(0);
    EXPECT_EQ(again.result.outcome, IndexNowOutcome::Accepted) << again.result.reason.toStdString();
    EXPECT_EQ(again.posts, 2);
    ASSERT_EQ(waits.size(), 1);
    EXPECT_GE(waits[0], 1000);
    QStringList answers;
    for (const ReceivedRequest &r : server.received("indexnow"))
        answers.append(r.field("answer"));
    EXPECT_EQ(answers, QStringList({"200", "429", "429", "200"}));
}

TEST_F(IndexNowServerTest, LargeSitemapGoesOutInRequestsOfTenThousand)
{
    start();
    ASSERT_TRUE(server.writeCatalogueFile("site/" + kKey + ".txt", kKey.toUtf8()));
    QByteArray xml = "<?xml version=\"1.0\"?><urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">";
    for (int i = 0; i < 25000; ++i)
        xml += "<url><loc>@SERVER@/p/" + QByteArray::number(i) + "</loc><lastmod>2026-10-01</lastmod></url>\n";
    ASSERT_TRUE(server.writeCatalogueFile("site/sitemap.xml", xml + "</urlset>"));
    WebFetchLimits limits = FetchLimits();
    const SitemapAddresses found =
        CollectSitemapPages(SitemapAddressOf(site.address), site.address, NetworkFetcher(limits));
    ASSERT_EQ(found.pages.size(), 25000) << found.problems.join("\n").toStdString();
    const IndexNowAnnouncement result = announce(PagesChangedSince(found.pages, {}));
    ASSERT_EQ(result.endpoints.size(), 1);
    ASSERT_EQ(result.endpoints[0].sent.size(), 3);
    EXPECT_EQ(result.endpoints[0].outcome, IndexNowOutcome::Accepted);
    QStringList counts;
    for (const ReceivedRequest &r : server.received("indexnow"))
        counts.append(r.field("urls") + "/" + r.field("answer"));
    EXPECT_EQ(counts, QStringList({"10000/200", "10000/200", "5000/200"}));
}

TEST_F(IndexNowServerTest, DemoSiteIndexAndOnlyChangedPagesTheSecondTime)
{
    start({}, CatServerFixture::DemoCatalogueDir());
    site.key = kDemoKey;
    const SitemapAddresses found =
        CollectSitemapPages(SitemapAddressOf(site.address), site.address, NetworkFetcher(FetchLimits()));
    EXPECT_EQ(found.filesRead, 3); // the index and its two sitemaps
    EXPECT_TRUE(found.problems.isEmpty()) << found.problems.join("\n").toStdString();
    ASSERT_EQ(found.pages.size(), 5);

    const IndexNowAnnouncement first = announce(PagesChangedSince(found.pages, {}));
    ASSERT_TRUE(first.keyFile.matches()) << first.keyFile.problem.toStdString();
    EXPECT_EQ(first.endpoints.value(0).outcome, IndexNowOutcome::Accepted);

    // The last accepted announcement was on 2026-07-01: only two pages changed since.
    const QDateTime since(QDate(2026, 7, 1), QTime(0, 0), Qt::UTC);
    const IndexNowAnnouncement second = announce(PagesChangedSince(found.pages, since));
    EXPECT_EQ(second.endpoints.value(0).outcome, IndexNowOutcome::Accepted);
    const auto received = server.received("indexnow");
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(UrlList(received[0]).size(), 5);
    EXPECT_EQ(UrlList(received[1]), QStringList({server.url("/news/autumn-sale.html"), server.url("/products.html")}));

    // The catalogue's endpoint list names this server.
    const WebDocument list = FetchWebDocumentWithin(QUrl(server.url("/wizard/indexnow.kvx")), FetchLimits());
    ASSERT_TRUE(list.arrived()) << list.error.toStdString();
    const IndexNowEndpointList read = ReadIndexNowEndpoints(list.bytes);
    ASSERT_EQ(read.endpoints.size(), 1);
    EXPECT_EQ(read.endpoints[0].base, server.baseUrl());
}

TEST_F(IndexNowServerTest, KeyFileOnAnotherSiteIsFetchedFromThere)
{
    start();
    CatServerFixture other;
    ASSERT_TRUE(other.writeCatalogueFile("site/" + kKey + ".txt", kKey.toUtf8()));
    QString error;
    ASSERT_TRUE(other.start(&error)) << error.toStdString();
    site.address = QUrl(other.baseUrl() + "/");
    QStringList addresses{other.url("/index.html")};
    EXPECT_EQ(announce(addresses).endpoints.value(0).outcome, IndexNowOutcome::Accepted);
    // The site goes away after the check: the endpoint cannot vouch for the key.
    const IndexNowPlan plan = PlanIndexNowRequests(server.baseUrl(), site, addresses);
    other.stop();
    const auto sent = SendIndexNowRequests(plan.requests, ExchangePoster(PostLimits()), WaitMs, Settings());
    EXPECT_EQ(sent.value(0).result.outcome, IndexNowOutcome::KeyNotValid) << sent.value(0).result.reason.toStdString();
}

TEST_F(IndexNowServerTest, DroppedOrSilentEndpointFailsAndIsPostedOnce)
{
    start();
    IndexNowPostLimits limits = PostLimits();
    limits.startMs = 400;
    struct Case {
        const char *endpoint; // the demonstration engines stand in for endpoints that misbehave
        const char *reasonPart;
    };
    const Case cases[] = {
        {"/engine/drop", "closed without an answer"},
        {"/engine/never", "no answer within 0.4 s"},
    };
    for (const Case &c : cases) {
        server.clearReceived();
        const IndexNowPlan plan = PlanIndexNowRequests(server.url(c.endpoint), site, pages(2));
        const auto sent = SendIndexNowRequests(plan.requests, ExchangePoster(limits), WaitMs, Settings(5000));
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].result.outcome, IndexNowOutcome::Failed) << c.endpoint;
        EXPECT_TRUE(sent[0].result.reason.contains(QString::fromLatin1(c.reasonPart))) << sent[0].result.reason.toStdString();
        EXPECT_EQ(sent[0].posts, 1);
        // The body went out once: a dropped connection is no reason to send it again.
        EXPECT_EQ(server.received("engine").size(), 1) << c.endpoint;
    }
}

TEST_F(IndexNowServerTest, KeyFileFetchHasSilenceAndTotalLimits)
{
    start();
    ASSERT_TRUE(server.writeCatalogueFile("site/" + kKey + ".txt", kKey.toUtf8()));
    WebFetchLimits limits;
    limits.silenceMs = 300;
    limits.totalMs = 700;
    struct Case {
        const char *beside; // the catalogue server's file beside the key file
        QByteArray value;
        const char *problemPart;
    };
    const Case cases[] = {
        {".delay", "5000", "fell silent"},      // nothing for five seconds
        {".trickle", "100", "took longer than"}, // a byte every 0.1 s: never silent, never done in time
    };
    for (const Case &c : cases) {
        QFile::remove(server.catalogueDir() + "/site/" + kKey + ".txt.delay");
        QFile::remove(server.catalogueDir() + "/site/" + kKey + ".txt.trickle");
        ASSERT_TRUE(server.writeCatalogueFile("site/" + kKey + ".txt" + c.beside, c.value));
        QElapsedTimer timer;
        timer.start();
        const KeyFileCheck check =
            CheckKeyFile(IndexNowKeyFileAddress(site.address, kKey), kKey, NetworkFetcher(limits));
        EXPECT_FALSE(check.matches()) << c.beside;
        EXPECT_TRUE(check.problem.contains(QString::fromLatin1(c.problemPart))) << check.problem.toStdString();
        EXPECT_LT(timer.elapsed(), 4000) << c.beside;
    }
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
