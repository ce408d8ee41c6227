#pragma once
// Fetching one document through a view, as the data update and the first
// run do it: a document counts only when it begins to arrive with a status
// below 400 and then arrives whole. Every wait yields to the event loop and
// ends early when the caller gives up.
#include <QByteArray>
#include <QString>
#include <functional>

class HtmlView;

// Polled during the waits; true when the user gave up.
using GiveUpCheck = std::function<bool()>;

struct FetchedDocument {
    enum Status {
        Arrived,   // whole, status below 400
        NotInTime, // nothing began to arrive within the limit
        Refused,   // an error status, a failed or stalled transfer
        GivenUp,   // the caller gave up
    };
    Status status = NotInTime;
    QByteArray bytes;
    int httpStatus = 0;
    QString reason; // for Refused
};

struct FetchLimits {
    qint64 startMs = -1;  // until the document begins to arrive; < 0: no limit
    qint64 stallMs = 60000; // once arriving: no new byte for this long ends it
};

// Fetches address once. onArrival runs the moment the document begins to
// arrive (before it is complete).
FetchedDocument FetchOnce(HtmlView *view, const QString &address, const FetchLimits &limits,
                          const GiveUpCheck &givenUp, const std::function<void()> &onArrival = {});

// Fetches address until it arrives whole: a request that has not begun to
// arrive after retryMs, or that failed, is made again once retryMs have
// passed since it was made. onArrival runs at the first arrival only.
FetchedDocument FetchWithRetry(HtmlView *view, const QString &address, qint64 retryMs, qint64 stallMs,
                               const GiveUpCheck &givenUp, const std::function<void()> &onArrival = {});

// The bytes a downloaded document is stored as: the document followed by
// one CR LF.
QByteArray StoredDocumentBytes(const QByteArray &document);
