/*
 * Announces addresses to several endpoints. Every endpoint's plan is built before any network use,
 * then the key file is fetched once for all of them. Only when it matches does each endpoint get
 * its own SendIndexNowRequests run and outcome.
 */
#include "indexnow/indexnowannounce.h"

#include "indexnow/indexnowkey.h"

QUrl KeyFileAddressOf(const IndexNowSite &site)
{
    return site.keyLocation.isEmpty() ? IndexNowKeyFileAddress(site.address, site.key) : site.keyLocation;
}

IndexNowAnnouncement AnnounceToIndexNow(const QVector<IndexNowEndpoint> &endpoints, const IndexNowSite &site,
                                        const QStringList &addresses, const FetchWebDocument &fetch,
                                        const PostIndexNowJson &post, const WaitIndexNowMs &wait,
                                        const IndexNowSendSettings &settings)
{
    IndexNowAnnouncement announcement;
    // The plans first: an address off the host is refused without a fetch.
    QVector<IndexNowPlan> plans;
    for (const IndexNowEndpoint &endpoint : endpoints) {
        // plans stays index-aligned with endpoints because each plan is appended in the same order
        // and the loop returns on the first refusal.
        plans.append(PlanIndexNowRequests(endpoint.base, site, addresses));
        if (plans.last().refused()) {
            announcement.refusal = QStringLiteral("%1: %2").arg(endpoint.name, plans.last().refusal);
            return announcement;
        }
    }
    // Reached only when no plan was refused; a key file that does not match returns with endpoints
    // left empty.
    announcement.keyFile = CheckKeyFile(KeyFileAddressOf(site), site.key, fetch);
    if (!announcement.keyFile.matches())
        return announcement;
    for (qsizetype i = 0; i < endpoints.size(); ++i) {
        IndexNowEndpointResult result;
        result.endpoint = endpoints[i];
        result.sent = SendIndexNowRequests(plans[i].requests, post, wait, settings);
        result.outcome = EndpointOutcome(result.sent);
        announcement.endpoints.append(result);
    }
    return announcement;
}
