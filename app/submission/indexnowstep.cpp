/*
 * Builds the list of addresses an IndexNow run announces and sends them to each endpoint in turn,
 * reporting each step through the driver's hooks. CollectIndexNowAddresses fills an
 * IndexNowAddressList, and AnnounceToEndpoints checks its refusal before anything else. Then every
 * endpoint is planned, the list is offered to the driver and the key file is checked, and only
 * after all that are requests sent. A refusal, an unready transport, a refused plan, a declined
 * list or a bad key file judges every endpoint alike. A stop request returns without judging the
 * endpoints not yet reached.
 */
#include "submission/indexnowstep.h"

#include "indexnow/indexnowannounce.h"
#include "indexnow/indexnowkey.h"
#include "indexnow/indexnowrequest.h"

#include <QElapsedTimer>

namespace {

QUrl siteAddressOf(const SiteData &site) { return QUrl::fromUserInput(site.siteUrl.trimmed()); }

IndexNowSite indexNowSite(const SiteData &site) { return {siteAddressOf(site), site.indexNowKey, {}}; }

// The reason an endpoint's first request that was not accepted gave.
QString firstReason(const QVector<IndexNowSent> &sent)
{
    for (const IndexNowSent &row : sent)
        if (row.result.outcome != IndexNowOutcome::Accepted)
            return row.result.reason;
    return {};
}

// The status of the last request actually posted, among the rows up to and including the first one
// not accepted. For rows accepted with 200, accepted with 200, then TryLater with 429, followed by
// one more row, the result is 429. A row with no posts keeps the status before it, and 0 means
// nothing was posted.
int lastStatus(const QVector<IndexNowSent> &sent)
{
    int status = 0;
    for (const IndexNowSent &row : sent) {
        if (row.posts > 0)
            status = row.result.status;
        if (row.result.outcome != IndexNowOutcome::Accepted)
            break;
    }
    return status;
}

// Gives every endpoint the same outcome and reason, with no sent rows and zero seconds, for the
// stops that come before any endpoint is sent to.
void judgeAll(const QVector<IndexNowEndpoint> &endpoints, const EngineOutcome &outcome, const QString &reason,
              const IndexNowHooks &hooks)
{
    for (const IndexNowEndpoint &endpoint : endpoints) {
        IndexNowEngineResult r;
        r.endpoint = endpoint;
        r.postAddress = IndexNowPostAddress(endpoint.base).toString();
        r.outcome = outcome;
        r.reason = reason;
        if (hooks.judged)
            hooks.judged(r);
    }
}

} // namespace

IndexNowAddressList CollectIndexNowAddresses(const SiteData &site, bool withSitemap, const QDateTime &since,
                                             const IndexNowTransport &transport)
{
    IndexNowAddressList list;
    list.sitemapAsked = withSitemap;
    list.since = since;
    const QUrl address = siteAddressOf(site);
    if (!IsWebAddress(address)) {
        list.refusal = QStringLiteral("the site's address %1 is not a web address").arg(site.siteUrl);
        return list;
    }
    if (!IsValidIndexNowKey(site.indexNowKey)) {
        list.refusal = site.indexNowKey.isEmpty()
            ? QStringLiteral("the site has no IndexNow key")
            : QStringLiteral("the IndexNow key \"%1\" is not a key (8 to 128 letters, digits or \"-\")")
                  .arg(site.indexNowKey);
        return list;
    }
    // The site's address always goes first. Without the sitemap, or with no fetch, it is the only
    // address.
    list.addresses << address.toString();
    if (!withSitemap || !transport.fetch)
        return list;
    const SitemapAddresses pages =
        CollectSitemapPages(SitemapAddressOf(address), address, transport.fetch, transport.sitemap);
    list.sitemapPages = int(pages.pages.size());
    list.problems = pages.problems;
    // sitemapPages counts every page the sitemap listed, but only pages changed since are added,
    // and a page already in the list is skipped.
    for (const QString &page : PagesChangedSince(pages.pages, since))
        if (!list.addresses.contains(page))
            list.addresses << page;
    return list;
}

EngineOutcome EngineOutcomeFor(IndexNowOutcome outcome, int status)
{
    switch (outcome) {
    case IndexNowOutcome::Accepted: return {EngineOutcome::Success, status};
    case IndexNowOutcome::Pending: return {EngineOutcome::Pending, status};
    case IndexNowOutcome::BadFormat:
    case IndexNowOutcome::KeyNotValid:
    case IndexNowOutcome::Unprocessable: return {EngineOutcome::HttpError, status};
    case IndexNowOutcome::TryLater: return {EngineOutcome::TryLater, status};
    // A failure with status 400 or more is an HTTP error; below that, including 0, it is a
    // transfer error.
    case IndexNowOutcome::Failed:
        return status >= 400 ? EngineOutcome{EngineOutcome::HttpError, status}
                             : EngineOutcome{EngineOutcome::TransferError, status};
    case IndexNowOutcome::NotSent: return {EngineOutcome::None, 0};
    }
    // Reached only for a value outside the enum's listed cases.
    return {EngineOutcome::TransferError, status};
}

void AnnounceToEndpoints(const QVector<IndexNowEndpoint> &endpoints, const SiteData &site,
                         const IndexNowAddressList &list, const IndexNowTransport &transport,
                         const IndexNowHooks &hooks)
{
    const auto status = [&hooks](const QString &text) {
        if (hooks.status)
            hooks.status(text);
    };
    if (!list.refusal.isEmpty()) {
        judgeAll(endpoints, {EngineOutcome::Refused, 0}, list.refusal, hooks);
        return;
    }
    if (!transport.ready()) {
        judgeAll(endpoints, {EngineOutcome::TransferError, 0},
                 QStringLiteral("this run cannot reach IndexNow endpoints"), hooks);
        return;
    }
    // Every plan first: an address off the site's host refuses the whole
    // announcement before anything is fetched or sent.
    const IndexNowSite indexSite = indexNowSite(site);
    QVector<IndexNowPlan> plans;
    for (const IndexNowEndpoint &endpoint : endpoints) {
        plans.append(PlanIndexNowRequests(endpoint.base, indexSite, list.addresses));
        if (plans.last().refused()) {
            judgeAll(endpoints, {EngineOutcome::Refused, 0},
                     QStringLiteral("%1: %2").arg(endpoint.name, plans.last().refusal), hooks);
            return;
        }
    }
    if (hooks.addressesFound && !hooks.addressesFound(list)) {
        judgeAll(endpoints, {EngineOutcome::Skipped, 0}, QStringLiteral("not sent: the list was declined"), hooks);
        return;
    }
    // A stop here returns before the key file is fetched, and no endpoint is judged.
    if (hooks.stopRequested && hooks.stopRequested())
        return;
    status(QStringLiteral("IndexNow: checking the key file"));
    const KeyFileCheck keyFile = CheckKeyFile(KeyFileAddressOf(indexSite), indexSite.key, transport.fetch);
    if (!keyFile.matches()) {
        if (hooks.keyFileProblem)
            hooks.keyFileProblem(keyFile);
        const auto kind =
            keyFile.state == KeyFileState::Wrong ? EngineOutcome::KeyFileWrong : EngineOutcome::KeyFileMissing;
        judgeAll(endpoints, {kind, keyFile.status}, keyFile.problem + QLatin1Char(' ') + keyFile.instruction, hooks);
        return;
    }
    // plans[i] belongs to endpoints[i] because plans was built in the same order, and any refusal
    // returned before this point. A stop between endpoints leaves the earlier ones judged and the
    // rest not.
    for (qsizetype i = 0; i < endpoints.size(); ++i) {
        if (hooks.stopRequested && hooks.stopRequested())
            return;
        status(QStringLiteral("IndexNow: %1 addresses to %2").arg(list.addresses.size()).arg(endpoints[i].name));
        IndexNowEngineResult r;
        r.endpoint = endpoints[i];
        r.postAddress = IndexNowPostAddress(endpoints[i].base).toString();
        QElapsedTimer clock;
        clock.start();
        r.sent = SendIndexNowRequests(plans[i].requests, transport.post, transport.wait, transport.send);
        r.seconds = clock.nsecsElapsed() / 1e9;
        // The outcome pairs the endpoint's combined outcome with lastStatus, so a failure after
        // accepted requests reports the failing request's status.
        r.outcome = EngineOutcomeFor(EndpointOutcome(r.sent), lastStatus(r.sent));
        r.reason = firstReason(r.sent);
        if (hooks.judged)
            hooks.judged(r);
    }
}

QString IndexNowAddressText(const IndexNowAddressList &list, int maxShown)
{
    QString text = list.addresses.size() == 1 ? QStringLiteral("1 address for IndexNow:")
                                              : QStringLiteral("%1 addresses for IndexNow:").arg(list.addresses.size());
    // With 12 addresses and maxShown 10, ten address lines follow the count, then "... and 2
    // more".
    for (qsizetype i = 0; i < list.addresses.size() && i < maxShown; ++i)
        text += QLatin1Char('\n') + list.addresses[i];
    if (list.addresses.size() > maxShown)
        text += QStringLiteral("\n... and %1 more").arg(list.addresses.size() - maxShown);
    if (list.sitemapAsked)
        text += QStringLiteral("\n(the sitemap lists %1 pages; %2)")
                    .arg(list.sitemapPages)
                    .arg(list.since.isValid()
                             ? QStringLiteral("those changed since %1 are sent").arg(list.since.toString(Qt::ISODate))
                             : QStringLiteral("every one is sent the first time"));
    for (const QString &problem : list.problems)
        text += QLatin1Char('\n') + problem;
    return text;
}
