#pragma once
// The run's IndexNow step: the chosen endpoints are told the site's
// address, and with the sitemap asked for, the sitemap's pages changed since
// the last announcement an endpoint accepted. The key file is fetched and
// checked first: missing or wrong, nothing is sent anywhere. Each endpoint
// is then judged on its own, so that one endpoint's failure is never
// charged to the next. The driver hands in how the site is read, how a
// request is posted and how a wait passes (the window's waits keep it
// alive; the command line's honour its stop).
#include "indexnow/endpointlist.h"
#include "indexnow/indexnowsender.h"
#include "indexnow/keyfilecheck.h"
#include "indexnow/sitemap.h"
#include "state/sitedata.h"
#include "submission/outcome.h"

#include <QDateTime>
#include <QStringList>
#include <QVector>

struct IndexNowTransport {
    FetchWebDocument fetch; // the key file and the sitemaps
    PostIndexNowJson post;  // one request to an endpoint, sent once
    WaitIndexNowMs wait;    // a Retry-After wait; false when the run was stopped
    IndexNowSendSettings send;
    SitemapLimits sitemap;
    bool ready() const { return fetch && post && wait; }
};

// The addresses a run announces, found before anything is sent.
struct IndexNowAddressList {
    QStringList addresses; // the site's address first, then the sitemap's changed pages
    bool sitemapAsked = false;
    int sitemapPages = 0; // the pages the sitemap listed on the site's host
    QDateTime since;      // the last accepted announcement (invalid: none, every page goes)
    QStringList problems; // what the sitemap walk left out, one line each
    QString refusal;      // why nothing may be sent (no key, no web address); empty when it may
};

// The site's address (as typed, made a full address) and, when asked, the
// sitemap's pages changed after since.
IndexNowAddressList CollectIndexNowAddresses(const SiteData &site, bool withSitemap, const QDateTime &since,
                                             const IndexNowTransport &transport);

// How the announcement to one endpoint ended.
struct IndexNowEngineResult {
    IndexNowEndpoint endpoint;
    QString postAddress; // <base>/indexnow
    EngineOutcome outcome;
    QString reason;             // in words, plain text; empty when accepted
    QVector<IndexNowSent> sent; // one row per request (empty when nothing was sent)
    double seconds = 0;
};

// The outcome of the run's engine for an endpoint's outcome and the last
// status it answered.
EngineOutcome EngineOutcomeFor(IndexNowOutcome outcome, int status);

// The steps of the announcement, as the driver sees them.
struct IndexNowHooks {
    std::function<void(const QString &status)> status;
    // The list is shown before anything is sent; false: the user declined
    // and nothing is sent.
    std::function<bool(const IndexNowAddressList &list)> addressesFound;
    // The key file is missing or wrong: what to put where.
    std::function<void(const KeyFileCheck &check)> keyFileProblem;
    // One endpoint is judged.
    std::function<void(const IndexNowEngineResult &result)> judged;
    std::function<bool()> stopRequested;
};

// Announces addresses to every endpoint, judging each through the hooks.
void AnnounceToEndpoints(const QVector<IndexNowEndpoint> &endpoints, const SiteData &site,
                         const IndexNowAddressList &list, const IndexNowTransport &transport,
                         const IndexNowHooks &hooks);

// "12 addresses for IndexNow:" and the list, for the window and --dry-run;
// at most maxShown addresses, then how many more.
QString IndexNowAddressText(const IndexNowAddressList &list, int maxShown);
