// The requests built for an endpoint, what its answers mean, and how the
// sender goes through them.
#include "gtest_qt.h"
#include "indexnow/indexnowanswer.h"
#include "indexnow/indexnowrequest.h"
#include "indexnow/indexnowsender.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Sixteen characters is within the valid length, so the refusals below come from the addresses and
// sites, not from the key.
const QString kKey = QStringLiteral("0123456789abcdef");

// Every site here has the same root and key. An empty keyLocation gives an empty QUrl, which the
// planner treats as the usual place at the root.
IndexNowSite Site(const QString &keyLocation = {})
{
    return {QUrl("https://www.example.com/"), kKey, QUrl(keyLocation)};
}

// Numbers the addresses from 0, so Pages(25000) ends with page24999. Repeats only appear when two
// lists are joined.
QStringList Pages(int count, const QString &prefix = QStringLiteral("https://www.example.com/page"))
{
    QStringList pages;
    for (int i = 0; i < count; ++i)
        pages.append(prefix + QString::number(i));
    return pages;
}

} // namespace

// IndexNowPostAddress appends "/indexnow" to the base whether or not the base ends in a slash, and
// keeps the port. A base with no scheme, or one that carries a query, gives an empty URL.
TEST(IndexNowRequest, PostAddressFromTheEndpointBase)
{
    EXPECT_EQ(IndexNowPostAddress("https://api.example").toString(), "https://api.example/indexnow");
    EXPECT_EQ(IndexNowPostAddress("https://api.example/").toString(), "https://api.example/indexnow");
    EXPECT_EQ(IndexNowPostAddress("http://127.0.0.1:8765").toString(), "http://127.0.0.1:8765/indexnow");
    EXPECT_TRUE(IndexNowPostAddress("api.example").isEmpty());
    EXPECT_TRUE(IndexNowPostAddress("https://api.example/?x=1").isEmpty());
}

TEST(IndexNowRequest, BodyNamesHostKeyAndAddresses)
{
    const IndexNowPlan plan =
        PlanIndexNowRequests("https://api.example", Site(),
                             {"https://www.example.com/", QString::fromUtf8("https://www.example.com/caf\u00e9")});
    ASSERT_FALSE(plan.refused()) << plan.refusal.toStdString();
    ASSERT_EQ(plan.requests.size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(plan.requests[0].body).object();
    EXPECT_EQ(body.value("host").toString(), "www.example.com");
    EXPECT_EQ(body.value("key").toString(), kKey);
    EXPECT_FALSE(body.contains("keyLocation")); // the usual place goes unsaid
    EXPECT_EQ(body.value("urlList").toArray().size(), 2);
    EXPECT_EQ(body.value("urlList").toArray()[1].toString(), QString::fromUtf8("https://www.example.com/caf\u00e9"));
    EXPECT_TRUE(plan.requests[0].body.contains("caf\xC3\xA9")); // UTF-8, not escaped
    EXPECT_EQ(plan.requests[0].postAddress.toString(), "https://api.example/indexnow");
}

// keyLocation is written only when the key file lies somewhere other than the key plus ".txt" at
// the root; naming that root file outright still leaves it out. When it is written, every address
// must sit under that file's folder, which is why shop pages are used.
TEST(IndexNowRequest, KeyLocationOnlyWhenNotTheUsualPlace)
{
    const IndexNowPlan usual =
        PlanIndexNowRequests("https://api.example", Site("https://www.example.com/" + kKey + ".txt"), Pages(1));
    EXPECT_FALSE(QJsonDocument::fromJson(usual.requests.value(0).body).object().contains("keyLocation"));
    const IndexNowPlan elsewhere =
        PlanIndexNowRequests("https://api.example", Site("https://www.example.com/shop/key.txt"),
                             Pages(2, "https://www.example.com/shop/p"));
    ASSERT_FALSE(elsewhere.refused()) << elsewhere.refusal.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(elsewhere.requests[0].body).object().value("keyLocation").toString(),
              "https://www.example.com/shop/key.txt");
}

// 25000 addresses split at 10000 per request into 10000, 10000 and 5000, in order. So the second
// request starts at page10000, the last ends at page24999, and each body lists only its own
// addresses.
TEST(IndexNowRequest, SplitsIntoRequestsOfTenThousand)
{
    const IndexNowPlan plan = PlanIndexNowRequests("https://api.example", Site(), Pages(25000));
    ASSERT_FALSE(plan.refused());
    ASSERT_EQ(plan.requests.size(), 3);
    EXPECT_EQ(plan.requests[0].addresses.size(), 10000);
    EXPECT_EQ(plan.requests[1].addresses.size(), 10000);
    EXPECT_EQ(plan.requests[2].addresses.size(), 5000);
    EXPECT_EQ(plan.requests[1].addresses.first(), "https://www.example.com/page10000");
    EXPECT_EQ(plan.requests[2].addresses.last(), "https://www.example.com/page24999");
    EXPECT_EQ(QJsonDocument::fromJson(plan.requests[2].body).object().value("urlList").toArray().size(), 5000);
    // Exactly the limit is one request; a repeated address is sent once.
    EXPECT_EQ(PlanIndexNowRequests("https://api.example", Site(), Pages(10000)).requests.size(), 1);
    const IndexNowPlan twice = PlanIndexNowRequests("https://api.example", Site(), Pages(3) + Pages(3));
    // Six addresses holding three repeats become one request of the three in their first order.
    EXPECT_EQ(twice.requests.value(0).addresses, Pages(3));
}

// A refusal leaves requests empty and quotes the offending address. The site is checked as well: a
// key file on another host or a too-short key refuses the plan even when the pages are fine.
TEST(IndexNowRequest, RefusedBeforeSendingNamingTheAddress)
{
    struct Case {
        IndexNowSite site;
        QStringList addresses;
        const char *refusalPart;
    };
    const Case cases[] = {
        {Site(), Pages(2) << "https://elsewhere.example/page",
         "https://elsewhere.example/page is not on the site's host"},
        {Site(), {"ftp://www.example.com/file"}, "ftp://www.example.com/file is not a web address"},
        {Site(), {"www.example.com/page"}, "www.example.com/page is not a web address"},
        {Site("https://www.example.com/shop/key.txt"),
         {"https://www.example.com/blog/1"},
         "https://www.example.com/blog/1 is not under the folder of the key file"},
        {Site("https://other.example/key.txt"), Pages(1), "is not on the site's host"},
        {{QUrl("https://www.example.com/"), "short", {}}, Pages(1), "the key is not"},
    };
    for (const Case &c : cases) {
        // In the first row a single foreign address among good ones refuses the whole plan, so no
        // part of it is sent.
        const IndexNowPlan plan = PlanIndexNowRequests("https://api.example", c.site, c.addresses);
        EXPECT_TRUE(plan.requests.isEmpty());
        EXPECT_TRUE(plan.refusal.contains(QString::fromUtf8(c.refusalPart))) << plan.refusal.toStdString();
    }
}

namespace {

// Fields go in the order status, Retry-After, content type, body and network error; the error is
// left empty here. One row below sets it directly, with status 0 standing for no answer.
IndexNowAnswer Answer(int status, const QByteArray &body = {}, const QByteArray &retryAfter = {},
                      const QByteArray &contentType = "application/json")
{
    return {status, retryAfter, contentType, body, {}};
}

// Retry-After dates are measured against this fixed UTC clock, so the waits they give are exact.
const QDateTime kNow(QDate(2026, 12, 14), QTime(11, 0), Qt::UTC);

} // namespace

// ClassifyIndexNowAnswer maps 200 to Accepted, 202 to Pending, and 400, 403 and 422 to their own
// outcomes. 429 becomes TryLater, and 500, 301 and a network error become Failed. The reason adds
// text from the body: a JSON "message", a plain-text body as it stands, or the visible words of
// HTML with style and script left out.
TEST(IndexNowAnswer, Classified)
{
    struct Case {
        IndexNowAnswer answer;
        IndexNowOutcome outcome;
        const char *reasonPart;
    };
    const Case cases[] = {
        {Answer(200), IndexNowOutcome::Accepted, "received"},
        {Answer(202), IndexNowOutcome::Pending, "key validation pending"},
        {Answer(400, "{\"code\":\"BadRequest\",\"message\":\"Invalid format\"}"), IndexNowOutcome::BadFormat,
         "bad format (400): Invalid format"},
        {Answer(403, "{\"code\":\"InvalidKey\",\"message\":\"Key file not found\"}"), IndexNowOutcome::KeyNotValid,
         "key not valid (403): Key file not found"},
        {Answer(403, "The key was not found in the file.", {}, "text/plain"), IndexNowOutcome::KeyNotValid,
         "key not valid (403): The key was not found in the file."},
        {Answer(
             403,
             "<html><head><style>p{}</style></head><body><p>Key <b>mismatch</b></p><script>x()</script></body></html>",
             {}, "text/html"),
         IndexNowOutcome::KeyNotValid, "key not valid (403): Key mismatch"},
        {Answer(403), IndexNowOutcome::KeyNotValid, "key not valid (403)"},
        {Answer(422, "{\"message\":\"Url not on the host\"}"), IndexNowOutcome::Unprocessable,
         "(422): Url not on the host"},
        {Answer(429, {}, "30"), IndexNowOutcome::TryLater, "try again in 30 s"},
        {Answer(429), IndexNowOutcome::TryLater, "try later"},
        {Answer(500, "{\"message\":\"Internal error\"}"), IndexNowOutcome::Failed,
         "the endpoint answered 500: Internal error"},
        {Answer(301), IndexNowOutcome::Failed, "answered 301"},
        {{0, {}, {}, {}, "Connection refused"}, IndexNowOutcome::Failed, "Connection refused"},
    };
    for (const Case &c : cases) {
        const IndexNowResult r = ClassifyIndexNowAnswer(c.answer, kNow);
        EXPECT_EQ(r.outcome, c.outcome) << c.answer.status << " " << c.answer.bodyHead.toStdString();
        EXPECT_TRUE(r.reason.contains(QString::fromUtf8(c.reasonPart))) << r.reason.toStdString();
        // The status is copied through unchanged, including 0 when there was no answer.
        EXPECT_EQ(r.status, c.answer.status);
    }
    EXPECT_TRUE(IsIndexNowSuccess(IndexNowOutcome::Accepted));
    EXPECT_FALSE(IsIndexNowSuccess(IndexNowOutcome::Pending)); // not a success, and not a failure either
}

// AnswerBodyReason makes one line: a line end or tab becomes one blank, control bytes are dropped,
// and 5000 characters are cut to exactly kMaxAnswerReasonLength. Binary content and JSON without
// "message" give an empty reason. Markup inside a JSON message stays as literal text.
TEST(IndexNowAnswer, ReasonFromTheBodyIsOneBoundedLineOfPlainText)
{
    const QString reason = AnswerBodyReason(QByteArray(5000, 'x') + "\r\n<b>", "text/plain");
    EXPECT_EQ(reason.size(), kMaxAnswerReasonLength);
    EXPECT_FALSE(reason.contains('\n'));
    EXPECT_EQ(AnswerBodyReason("line one\r\nline\ttwo\x01", "text/plain"), "line one line two");
    EXPECT_EQ(AnswerBodyReason("{\"message\":\"<b>bold</b>\"}", "application/json"), "<b>bold</b>"); // shown as text
    EXPECT_TRUE(AnswerBodyReason(QByteArray("\0\1\2", 3), "application/octet-stream").isEmpty());
    EXPECT_TRUE(AnswerBodyReason("{\"count\":3}", "application/json").isEmpty());
}

// RetryAfterMs reads whole seconds, with blanks allowed around them, or an HTTP date in any of the
// three forms shown, measured from the clock; a date 90 seconds ahead gives 90000. A past date
// gives 0. An impossible date, a negative number, words, an empty value or a number too large to
// hold give -1.
TEST(IndexNowAnswer, RetryAfterInSecondsOrAsADate)
{
    EXPECT_EQ(RetryAfterMs("120", kNow), 120000);
    EXPECT_EQ(RetryAfterMs(" 0 ", kNow), 0);
    EXPECT_EQ(RetryAfterMs("Mon, 14 Dec 2026 11:01:30 GMT", kNow), 90000);
    EXPECT_EQ(RetryAfterMs("Mon, 14 Dec 2026 10:00:00 GMT", kNow), 0); // already past
    EXPECT_EQ(RetryAfterMs("Monday, 14-Dec-26 11:00:05 GMT", kNow), 5000);
    EXPECT_EQ(RetryAfterMs("Mon Dec 14 11:00:07 2026", kNow), 7000);
    EXPECT_EQ(RetryAfterMs("Mon, 31 Feb 2026 11:00:00 GMT", kNow), -1);
    EXPECT_EQ(RetryAfterMs("-5", kNow), -1);
    EXPECT_EQ(RetryAfterMs("soon", kNow), -1);
    EXPECT_EQ(RetryAfterMs("", kNow), -1);
    EXPECT_EQ(RetryAfterMs("99999999999999999999", kNow), -1);
    // The date form also reaches the result's retryAfterMs: 10 seconds after the clock gives
    // 10000.
    const IndexNowResult dated = ClassifyIndexNowAnswer(Answer(429, {}, "Mon, 14 Dec 2026 11:00:10 GMT"), kNow);
    EXPECT_EQ(dated.retryAfterMs, 10000);
}

namespace {

// A poster that answers from a list and counts what it was given.
struct ScriptedPoster {
    // Answers are used front first; once the list is empty, every further post is answered 200.
    QList<IndexNowAnswer> answers;
    // Each posted body is kept in order, so the number of posts and whether a retry resent the
    // same body can be checked.
    QList<QByteArray> bodies;
    // The lambda captures this, so the ScriptedPoster must outlive every use of the poster it
    // returns.
    PostIndexNowJson poster()
    {
        return [this](const QUrl &, const QByteArray &body) {
            bodies.append(body);
            return answers.isEmpty() ? Answer(200) : answers.takeFirst();
        };
    }
};

// Only the longest allowed Retry-After wait and the clock are set, and the clock is pinned to
// kNow.
IndexNowSendSettings Settings(qint64 maxWaitMs)
{
    IndexNowSendSettings s;
    s.maxRetryWaitMs = maxWaitMs;
    s.now = [] { return kNow; };
    return s;
}

} // namespace

// A 429 asking for 2 seconds is within the 5000 ms limit. So SendIndexNowRequests calls the wait
// function once, between 2000 and 3000 ms, then posts the same body again, and posts counts both
// attempts.
TEST(IndexNowSender, WaitsAsRetryAfterSaysThenPostsOnceMore)
{
    const IndexNowPlan plan = PlanIndexNowRequests("https://api.example", Site(), Pages(3));
    ScriptedPoster endpoint{{Answer(429, {}, "2"), Answer(200)}, {}};
    QList<qint64> waits;
    const auto sent = SendIndexNowRequests(
        plan.requests, endpoint.poster(),
        [&](qint64 ms) {
            waits.append(ms);
            return true;
        },
        Settings(5000));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].result.outcome, IndexNowOutcome::Accepted);
    EXPECT_EQ(sent[0].posts, 2);
    ASSERT_EQ(waits.size(), 1);
    EXPECT_GE(waits[0], 2000);
    EXPECT_LE(waits[0], 3000);
    EXPECT_EQ(endpoint.bodies.size(), 2);
    EXPECT_EQ(endpoint.bodies[0], endpoint.bodies[1]);
}

TEST(IndexNowSender, TryLaterWhenTheWaitIsTooLongOrTheSecondPostIsRefused)
{
    struct Case {
        QList<IndexNowAnswer> answers;
        qint64 maxWaitMs;
        int posts;
        int waits;
        const char *reasonPart;
    };
    // A wait of 120 s exceeds the 5000 ms limit, so there is no wait and no second post. A 429
    // with no Retry-After gives nothing to wait for. A second 429 after one wait ends in TryLater,
    // not a third post.
    const Case cases[] = {
        {{Answer(429, {}, "120")}, 5000, 1, 0, "try again in 120 s"},
        {{Answer(429)}, 5000, 1, 0, "try later"},
        {{Answer(429, {}, "1"), Answer(429, {}, "1")}, 5000, 2, 1, "again after waiting; try later"},
    };
    for (const Case &c : cases) {
        const IndexNowPlan plan = PlanIndexNowRequests("https://api.example", Site(), Pages(2));
        ScriptedPoster endpoint{c.answers, {}};
        int waits = 0;
        const auto sent = SendIndexNowRequests(
            plan.requests, endpoint.poster(),
            [&](qint64) {
                ++waits;
                return true;
            },
            Settings(c.maxWaitMs));
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].result.outcome, IndexNowOutcome::TryLater);
        EXPECT_EQ(sent[0].posts, c.posts);
        EXPECT_EQ(waits, c.waits);
        EXPECT_TRUE(sent[0].result.reason.contains(QString::fromUtf8(c.reasonPart)))
            << sent[0].result.reason.toStdString();
    }
}

// 25000 pages make three requests. A 202 does not stop sending, but after the 403 the third
// request is reported as NotSent, with its 5000 addresses and zero posts. Only two bodies reach
// the endpoint.
TEST(IndexNowSender, AfterARefusalTheRestIsNotSent)
{
    const IndexNowPlan plan = PlanIndexNowRequests("https://api.example", Site(), Pages(25000));
    ScriptedPoster endpoint{{Answer(202), Answer(403, "{\"message\":\"Key file not found\"}")}, {}};
    const auto sent = SendIndexNowRequests(
        plan.requests, endpoint.poster(), [](qint64) { return true; }, Settings(0));
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0].result.outcome, IndexNowOutcome::Pending);
    EXPECT_EQ(sent[1].result.outcome, IndexNowOutcome::KeyNotValid);
    EXPECT_EQ(sent[2].result.outcome, IndexNowOutcome::NotSent);
    EXPECT_EQ(sent[2].posts, 0);
    EXPECT_EQ(sent[2].addresses.size(), 5000);
    EXPECT_EQ(endpoint.bodies.size(), 2);
    EXPECT_EQ(EndpointOutcome(sent), IndexNowOutcome::Pending);
}

// A wait function that returns false stops sending: the 429 is kept as TryLater and the body is
// posted only once.
TEST(IndexNowSender, StoppedWhileWaitingIsNotPostedAgain)
{
    const IndexNowPlan plan = PlanIndexNowRequests("https://api.example", Site(), Pages(2));
    ScriptedPoster endpoint{{Answer(429, {}, "1")}, {}};
    const auto sent = SendIndexNowRequests(
        plan.requests, endpoint.poster(), [](qint64) { return false; }, Settings(5000));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].result.outcome, IndexNowOutcome::TryLater);
    EXPECT_EQ(endpoint.bodies.size(), 1);
}

// An empty list gives NotSent and all-Accepted gives Accepted. One Failed among Accepted and
// NotSent makes the whole endpoint Failed.
TEST(IndexNowSender, EndpointOutcome)
{
    auto row = [](IndexNowOutcome o) { return IndexNowSent{{}, {o, {}, 0, -1}, 1}; };
    EXPECT_EQ(EndpointOutcome({}), IndexNowOutcome::NotSent);
    EXPECT_EQ(EndpointOutcome({row(IndexNowOutcome::Accepted), row(IndexNowOutcome::Accepted)}),
              IndexNowOutcome::Accepted);
    EXPECT_EQ(EndpointOutcome(
                  {row(IndexNowOutcome::Accepted), row(IndexNowOutcome::Failed), row(IndexNowOutcome::NotSent)}),
              IndexNowOutcome::Failed);
}
