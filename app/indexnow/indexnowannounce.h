#pragma once
// Announcing the site's addresses to the chosen endpoints, in the order
// that keeps it honest: the key file is checked first and, when it is
// missing or wrong, nothing is sent anywhere; the addresses are checked
// next and one off the host stops everything; then each endpoint gets its
// own requests, so that one endpoint's failure is never charged to the next.
#include "indexnow/endpointlist.h"
#include "indexnow/indexnowsender.h"
#include "indexnow/keyfilecheck.h"

struct IndexNowEndpointResult {
    IndexNowEndpoint endpoint;
    QVector<IndexNowSent> sent; // one row per request
    IndexNowOutcome outcome = IndexNowOutcome::NotSent;
};

struct IndexNowAnnouncement {
    KeyFileCheck keyFile;
    QString refusal;                           // the addresses or settings that stopped the plan
    QVector<IndexNowEndpointResult> endpoints; // empty when nothing was sent
};

// The key file's address for the site: keyLocation when set, else the
// usual place on the site's host.
QUrl KeyFileAddressOf(const IndexNowSite &site);

IndexNowAnnouncement AnnounceToIndexNow(const QVector<IndexNowEndpoint> &endpoints, const IndexNowSite &site,
                                        const QStringList &addresses, const FetchWebDocument &fetch,
                                        const PostIndexNowJson &post, const WaitIndexNowMs &wait,
                                        const IndexNowSendSettings &settings = {});
