/*
 * Turns a batch run's records into what a script reads: the run's JSON document, the dry-run plan
 * as text and as JSON, and the engine and type lists as text and as JSON. RunJson and PlanJson
 * share runHead, which writes the program, site, times and options, and each then adds one object
 * per engine. OutcomeCode gives the outcome word that the engine objects and the run's totals both
 * use. All JSON leaves through document, indented.
 */
#include "batch/batchresults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <cmath>
#include <iterator>

namespace {

// Rounds to milliseconds for the JSON: 1.23456 s becomes round(1234.56) / 1000 = 1.235.
double rounded(double seconds) { return std::round(seconds * 1000) / 1000; }

// The wait seconds come from the run record, which holds the values actually used, not from the
// options' optional values, which may be unset.
QJsonObject optionsJson(const BatchRunRecord &run)
{
    const BatchOptions &o = run.options;
    QJsonObject engines;
    engines.insert(QStringLiteral("names"), QJsonArray::fromStringList(o.engines.names));
    engines.insert(QStringLiteral("types"), QJsonArray::fromStringList(o.engines.types));
    engines.insert(QStringLiteral("all"), o.engines.all);
    QJsonObject j;
    j.insert(QStringLiteral("dataFolder"), o.appDir);
    j.insert(QStringLiteral("session"), o.sessionFile);
    j.insert(QStringLiteral("engines"), engines);
    j.insert(QStringLiteral("concurrency"), o.concurrency);
    j.insert(QStringLiteral("serverWaitSeconds"), run.serverWaitSeconds);
    j.insert(QStringLiteral("feedbackWaitSeconds"), run.feedbackWaitSeconds);
    j.insert(QStringLiteral("downloadWaitSeconds"), o.downloadWaitSeconds);
    j.insert(QStringLiteral("refreshCatalogue"), o.refreshCatalogue);
    j.insert(QStringLiteral("uploadScripts"), o.uploadScripts);
    j.insert(QStringLiteral("dryRun"), o.dryRun);
    j.insert(QStringLiteral("skipRecentDays"), o.skipRecentDays);
    j.insert(QStringLiteral("retryFailed"), o.retryFailed);
    j.insert(QStringLiteral("ledger"), o.recordInLedger);
    return j;
}

QJsonObject runHead(const BatchRunRecord &run)
{
    QJsonObject j;
    j.insert(QStringLiteral("program"), run.programTitle);
    j.insert(QStringLiteral("version"), run.version);
    QJsonObject site;
    site.insert(QStringLiteral("title"), run.siteTitle);
    site.insert(QStringLiteral("url"), run.siteUrl);
    j.insert(QStringLiteral("site"), site);
    j.insert(QStringLiteral("started"), run.started.toString(Qt::ISODateWithMs));
    j.insert(QStringLiteral("ended"), run.ended.toString(Qt::ISODateWithMs));
    j.insert(QStringLiteral("options"), optionsJson(run));
    // A ledger id of 0 means the run was not recorded, and it is written as null; any other id is
    // written as a number.
    j.insert(QStringLiteral("ledgerRun"), run.ledgerRunId ? QJsonValue(double(run.ledgerRunId)) : QJsonValue());
    // The left-out list appears only when --skip-recent removed an engine, so its absence means
    // none.
    if (!run.leftOut.isEmpty())
        j.insert(QStringLiteral("leftOutAsRecent"), QJsonArray::fromStringList(run.leftOut));
    return j;
}

// Per request: the addresses sent, the endpoint's status and what it meant.
QJsonObject indexNowJson(const BatchIndexNowResult &r)
{
    QJsonArray requests;
    int addressCount = 0;
    for (const IndexNowSent &sent : r.requests) {
        QJsonObject q;
        q.insert(QStringLiteral("addresses"), QJsonArray::fromStringList(sent.addresses));
        q.insert(QStringLiteral("posts"), sent.posts);
        q.insert(QStringLiteral("status"), sent.result.status);
        q.insert(QStringLiteral("outcome"), IndexNowOutcomeName(sent.result.outcome));
        q.insert(QStringLiteral("reason"), sent.result.reason);
        requests.append(q);
        // Only requests that posted count towards addressesSent: two requests of 10 and 5
        // addresses, the second with no posts, give 10.
        if (sent.posts > 0)
            addressCount += int(sent.addresses.size());
    }
    QJsonObject o;
    o.insert(QStringLiteral("outcome"), r.outcome);
    o.insert(QStringLiteral("addressesSent"), addressCount);
    o.insert(QStringLiteral("requests"), requests);
    return o;
}

QJsonObject plannedIndexNowJson(const IndexNowPlanned &p)
{
    QJsonObject o;
    o.insert(QStringLiteral("postAddress"), p.postAddress);
    o.insert(QStringLiteral("addressCount"), int(p.list.addresses.size()));
    o.insert(QStringLiteral("addresses"), QJsonArray::fromStringList(p.list.addresses));
    o.insert(QStringLiteral("sitemap"), p.list.sitemapAsked);
    o.insert(QStringLiteral("since"),
             p.list.since.isValid() ? QJsonValue(p.list.since.toString(Qt::ISODate)) : QJsonValue());
    if (!p.list.problems.isEmpty())
        o.insert(QStringLiteral("sitemapProblems"), QJsonArray::fromStringList(p.list.problems));
    if (!p.list.refusal.isEmpty())
        o.insert(QStringLiteral("refusal"), p.list.refusal);
    return o;
}

QJsonObject engineJson(const BatchEngineResult &r)
{
    QJsonObject o;
    o.insert(QStringLiteral("name"), r.name);
    o.insert(QStringLiteral("type"), r.type);
    o.insert(QStringLiteral("outcome"), OutcomeCode(r));
    o.insert(QStringLiteral("reason"), r.reason);
    // detail falls back to the reason when the post left none.
    o.insert(QStringLiteral("detail"), r.post.detail.isEmpty() ? r.reason : r.post.detail);
    o.insert(QStringLiteral("address"), r.address);
    o.insert(QStringLiteral("method"), QString::fromLatin1(r.method));
    // finalAddress is empty for an engine that was never sent, whatever the post result holds.
    o.insert(QStringLiteral("finalAddress"), r.post.sent ? r.post.finalUrl : QString());
    o.insert(QStringLiteral("finalMethod"), QString::fromLatin1(r.post.method));
    o.insert(QStringLiteral("redirects"), r.post.redirects);
    o.insert(QStringLiteral("httpStatus"), r.outcome.httpStatus);
    o.insert(QStringLiteral("seconds"), rounded(r.post.seconds));
    o.insert(QStringLiteral("answerBytes"), double(r.post.answerBytes));
    if (r.indexNow.isIndexNow)
        o.insert(QStringLiteral("indexNow"), indexNowJson(r.indexNow));
    return o;
}

QByteArray document(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Indented); }

} // namespace

QString OutcomeCode(const BatchEngineResult &result)
{
    // A cut-off post reads "interrupted" whatever its outcome says, so the engine objects and the
    // totals agree on it.
    return result.post.interrupted ? QStringLiteral("interrupted") : result.outcome.code();
}

QByteArray RunJson(const BatchRunRecord &run)
{
    QJsonObject j = runHead(run);
    // Counts the records for each outcome word, and each word becomes a key in the totals beside
    // "engines", the number of records. Three records with success, success and timeout give
    // engines 3, success 2 and timeout 1.
    QMap<QString, int> totals;
    QJsonArray engines;
    for (const BatchEngineResult &r : run.engines) {
        ++totals[OutcomeCode(r)];
        engines.append(engineJson(r));
    }
    QJsonObject totalsJson;
    totalsJson.insert(QStringLiteral("engines"), int(run.engines.size()));
    for (auto it = totals.cbegin(); it != totals.cend(); ++it)
        totalsJson.insert(it.key(), it.value());
    j.insert(QStringLiteral("totals"), totalsJson);
    j.insert(QStringLiteral("exitStatus"), run.exitStatus);
    // stoppedBy is null rather than an empty string when no signal ended the run.
    j.insert(QStringLiteral("stoppedBy"), run.stoppedBy.isEmpty() ? QJsonValue() : QJsonValue(run.stoppedBy));
    j.insert(QStringLiteral("engines"), engines);
    return document(j);
}

QByteArray DryRunText(const PlannedPost &p)
{
    // Each engine's block begins with "name (type)" and ends with an empty line, so blocks stand
    // apart when they are joined.
    QByteArray out = p.name.toUtf8() + " (" + p.type.toUtf8() + ")\n";
    if (p.indexNow) {
        // An IndexNow endpoint with a refusal prints only why it would not be sent; otherwise it
        // prints its POST address and its address list.
        if (!p.indexNow->list.refusal.isEmpty())
            return out + "not sent: " + p.indexNow->list.refusal.toUtf8() + "\n\n";
        out += "POST " + p.indexNow->postAddress.toUtf8() + '\n';
        return out + IndexNowAddressText(p.indexNow->list, int(p.indexNow->list.addresses.size())).toUtf8() + "\n\n";
    }
    // A form that could not be built prints its error instead of a request.
    if (!p.request.ok)
        return out + "not sent: " + p.request.error.toUtf8() + "\n\n";
    out += p.request.method + ' ' + p.request.url.toEncoded() + '\n';
    // Only a POST shows its content type and body, after an empty line as in HTTP; other methods
    // carry their data in the address.
    if (p.request.method == "POST")
        out += "Content-Type: " + p.request.contentType + "\n\n" + p.request.body + '\n';
    return out + '\n';
}

QByteArray PlanJson(const BatchRunRecord &run, const QVector<PlannedPost> &posts)
{
    QJsonObject j = runHead(run);
    QJsonArray engines;
    for (const PlannedPost &p : posts) {
        QJsonObject o;
        o.insert(QStringLiteral("name"), p.name);
        o.insert(QStringLiteral("type"), p.type);
        if (p.indexNow) {
            // Here "sent" means would be sent: true unless the address list carries a refusal.
            o.insert(QStringLiteral("sent"), p.indexNow->list.refusal.isEmpty());
            o.insert(QStringLiteral("method"), QStringLiteral("POST"));
            o.insert(QStringLiteral("address"), p.indexNow->postAddress);
            o.insert(QStringLiteral("indexNow"), plannedIndexNowJson(*p.indexNow));
            engines.append(o);
            continue;
        }
        o.insert(QStringLiteral("sent"), p.request.ok);
        if (!p.request.ok) {
            o.insert(QStringLiteral("reason"), p.request.error);
        } else {
            o.insert(QStringLiteral("method"), QString::fromLatin1(p.request.method));
            o.insert(QStringLiteral("address"), QString::fromLatin1(p.request.url.toEncoded()));
            o.insert(QStringLiteral("charset"), QString::fromLatin1(p.request.charset));
            if (p.request.method == "POST") {
                o.insert(QStringLiteral("contentType"), QString::fromLatin1(p.request.contentType));
                // The body's bytes: as text when they are UTF-8, else in base 64.
                const QString text = QString::fromUtf8(p.request.body);
                // Bytes that are not valid UTF-8 decode with replacement characters and so do not
                // encode back to the same bytes; such a body is written in base 64.
                if (text.toUtf8() == p.request.body)
                    o.insert(QStringLiteral("body"), text);
                else
                    o.insert(QStringLiteral("bodyBase64"), QString::fromLatin1(p.request.body.toBase64()));
            }
        }
        engines.append(o);
    }
    j.insert(QStringLiteral("engines"), engines);
    return document(j);
}

QByteArray EngineListText(const QVector<ListedEngine> &engines)
{
    QByteArray out;
    // One tab-separated line per engine: the name as the list draws it, then the type or "-" for a
    // manual engine, then manual, indexnow or automatic.
    for (const ListedEngine &e : engines)
        out += e.listText().toUtf8() + '\t' + (e.isManual() ? QByteArray("-") : e.type.toUtf8()) + '\t'
            + (e.isManual()                         ? "manual"
                   : e.kind == EngineKind::IndexNow ? "indexnow"
                                                    : "automatic")
            + '\n';
    return out;
}

QByteArray EngineListJson(const QVector<ListedEngine> &engines)
{
    QJsonArray list;
    for (const ListedEngine &e : engines) {
        QJsonObject o;
        o.insert(QStringLiteral("name"), e.name);
        // A manual engine has no type, so its type is written as null.
        o.insert(QStringLiteral("type"), e.isManual() ? QJsonValue() : QJsonValue(e.type));
        o.insert(QStringLiteral("manual"), e.isManual());
        list.append(o);
    }
    QJsonObject j;
    j.insert(QStringLiteral("engines"), list);
    return document(j);
}

// Lists the types one per line in kEngineTypes order, with the IndexNow type last; TypeListJson
// gives the same types in the same order.
QByteArray TypeListText()
{
    QByteArray out;
    for (const char *type : kEngineTypes)
        out += QByteArray(type) + '\n';
    return out + kIndexNowEngineType + '\n';
}

QByteArray TypeListJson()
{
    QJsonArray types;
    for (const char *type : kEngineTypes)
        types.append(QString::fromLatin1(type));
    types.append(QString::fromLatin1(kIndexNowEngineType));
    QJsonObject j;
    j.insert(QStringLiteral("types"), types);
    return document(j);
}
