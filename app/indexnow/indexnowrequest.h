#pragma once
// The IndexNow requests for one endpoint: POST <endpoint>/indexnow with a
// JSON body naming the host, the key, the key file's place when it is not
// the usual one, and up to kMaxIndexNowAddresses addresses. Every address
// must lie on the site's host and under the key file's folder; one that
// does not stops the plan before anything is sent.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVector>

inline constexpr int kMaxIndexNowAddresses = 10000;

struct IndexNowSite {
    QUrl address; // the site's address, which names its host
    QString key;
    QUrl keyLocation; // empty: the key file is "/<key>.txt" on the site's host
};

struct IndexNowRequest {
    QUrl postAddress;      // <endpoint>/indexnow
    QByteArray body;       // UTF-8 JSON
    QStringList addresses; // the body's urlList
};

struct IndexNowPlan {
    QVector<IndexNowRequest> requests; // empty when refused or nothing is to be sent
    // Why nothing may be sent, naming the offending address or setting;
    // empty when the plan may go out.
    QString refusal;
    bool refused() const { return !refusal.isEmpty(); }
};

// "<endpoint>/indexnow" for an endpoint's base address ("https://api.example"
// or "https://api.example/"); empty when the base is not a web address.
QUrl IndexNowPostAddress(const QString &endpointBase);
// The JSON body: {"host","key"[,"keyLocation"],"urlList"}.
QByteArray IndexNowBody(const QString &host, const QString &key, const QUrl &keyLocation, const QStringList &addresses);
// The requests that announce addresses (duplicates sent once, in the order
// given) to the endpoint, perRequest addresses at most in each.
IndexNowPlan PlanIndexNowRequests(const QString &endpointBase, const IndexNowSite &site, const QStringList &addresses,
                                  int perRequest = kMaxIndexNowAddresses);
