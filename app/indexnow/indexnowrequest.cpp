/*
 * Builds the POST requests for one endpoint. It derives the post address from the endpoint base
 * and validates the site, key and key location. Each distinct address is then checked, and the
 * list is split into JSON bodies of at most perRequest addresses. Any refusal returns a plan with
 * no requests.
 */
#include "indexnow/indexnowrequest.h"

#include "indexnow/indexnowkey.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

QUrl IndexNowPostAddress(const QString &endpointBase)
{
    QUrl url(endpointBase.trimmed(), QUrl::StrictMode);
    if (!IsWebAddress(url) || url.hasQuery() || url.hasFragment())
        return {};
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/indexnow"));
    return url;
}

QByteArray IndexNowBody(const QString &host, const QString &key, const QUrl &keyLocation, const QStringList &addresses)
{
    QJsonObject body;
    body.insert(QStringLiteral("host"), host);
    body.insert(QStringLiteral("key"), key);
    // An empty keyLocation stands for the root key file, and the field is left out of the body.
    if (!keyLocation.isEmpty())
        body.insert(QStringLiteral("keyLocation"), keyLocation.toString(QUrl::FullyEncoded));
    body.insert(QStringLiteral("urlList"), QJsonArray::fromStringList(addresses));
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

namespace {

QString addressRefusal(const QString &address, const IndexNowSite &site, const QUrl &keyLocation)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!IsWebAddress(url))
        return QStringLiteral("%1 is not a web address (http or https)").arg(address);
    if (!IsOnSiteHost(url, site.address))
        return QStringLiteral("%1 is not on the site's host %2").arg(address, site.address.host());
    if (!keyLocation.isEmpty() && !KeyLocationCovers(keyLocation, url))
        return QStringLiteral("%1 is not under the folder of the key file %2")
            .arg(address, keyLocation.toString(QUrl::FullyEncoded));
    return {};
}

} // namespace

IndexNowPlan PlanIndexNowRequests(const QString &endpointBase, const IndexNowSite &site, const QStringList &addresses,
                                  int perRequest)
{
    IndexNowPlan plan;
    const QUrl postAddress = IndexNowPostAddress(endpointBase);
    if (postAddress.isEmpty()) {
        plan.refusal = QStringLiteral("the endpoint %1 is not a web address").arg(endpointBase);
        return plan;
    }
    if (!IsWebAddress(site.address)) {
        plan.refusal = QStringLiteral("the site's address %1 is not a web address").arg(site.address.toString());
        return plan;
    }
    if (!IsValidIndexNowKey(site.key)) {
        plan.refusal = QStringLiteral("the key is not 8 to 128 letters, digits and \"-\"");
        return plan;
    }
    QUrl keyLocation;
    // A keyLocation equal to /<key>.txt on the site's host is treated like none, so the body omits
    // it and no folder check applies.
    if (!site.keyLocation.isEmpty() && !IsRootKeyLocation(site.keyLocation, site.address, site.key)) {
        if (!IsOnSiteHost(site.keyLocation, site.address)) {
            plan.refusal = QStringLiteral("the key file %1 is not on the site's host %2")
                               .arg(site.keyLocation.toString(), site.address.host());
            return plan;
        }
        keyLocation = site.keyLocation;
    }
    QStringList unique;
    QSet<QString> seen;
    for (const QString &address : addresses) {
        // Duplicates are matched by exact string. A refused address ends the plan, so everything
        // in seen has already passed and a repeat is dropped unchecked.
        if (seen.contains(address))
            continue;
        // Checks run in the order web address, site host, key folder, and the first one that fails
        // names the address.
        if (const QString why = addressRefusal(address, site, keyLocation); !why.isEmpty()) {
            plan.refusal = why;
            return plan;
        }
        seen.insert(address);
        unique.append(address);
    }
    // perRequest is kept within 1 to kMaxIndexNowAddresses; with 25000 distinct addresses and the
    // default, the requests hold 10000, 10000 and 5000.
    const int step = std::clamp(perRequest, 1, kMaxIndexNowAddresses);
    for (qsizetype start = 0; start < unique.size(); start += step) {
        const QStringList part = unique.mid(start, step);
        plan.requests.append({postAddress, IndexNowBody(site.address.host(), site.key, keyLocation, part), part});
    }
    return plan;
}
