#pragma once
// Fetching one document through a view, as the data update and the first
// run do it: a document counts only when it begins to arrive with a status
// below 400 and then arrives whole. Every wait yields to the event loop,
// has a limit of its own and ends early when the caller gives up.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

class HtmlView;

// Polled during the waits; true when the user gave up.
using GiveUpCheck = std::function<bool()>;

struct FetchedDocument {
    enum Status {
        Arrived,   // whole, status below 400
        NotInTime, // nothing began to arrive within the limit
        Refused,   // an error status, a failed, stalled or endless transfer
        GivenUp,   // the caller gave up
    };
    Status status = NotInTime;
    QByteArray bytes;
    int httpStatus = 0;
    QString reason; // for Refused
};

struct FetchLimits {
    qint64 startMs = -1;    // until the document begins to arrive; < 0: no limit
    qint64 stallMs = 60000; // once arriving: no new byte for this long ends it
    // From the request to the whole document; < 0: no limit. A server that
    // sends a byte now and then never stalls, so this is what ends it.
    qint64 totalMs = -1;
};

// One request in flight through a view, in two steps: awaiting the start of
// the answer, then the rest of it. Between the two the caller may show that
// the answer has begun.
class DocumentRequest {
public:
    DocumentRequest(HtmlView *view, const QString &address, const FetchLimits &limits, const GiveUpCheck &givenUp);
    // Waits until an answer with a status below 400 begins to arrive (true),
    // or the request ends without one, is late or is given up (false).
    // onArrival runs the moment the answer begins.
    bool awaitArrival(const std::function<void()> &onArrival = {});
    // Whether the transfer has already ended badly (an error status or a
    // failed connection): a wait in between can be cut short by it.
    bool failedSoFar() const;
    // Waits for the rest of the document (or, after a false awaitArrival,
    // tells why nothing came).
    FetchedDocument finish();

private:
    HtmlView *m_view;
    FetchLimits m_limits;
    GiveUpCheck m_givenUp;
    std::function<void()> m_onArrival;
    QObject m_guard; // holds the connections to the view for this request
    qint64 m_requested = 0;
    bool m_arriving = false;
    bool m_ended = false;
    bool m_awaited = false;
};

// Fetches address once. onArrival runs the moment the document begins to
// arrive (before it is complete).
FetchedDocument FetchOnce(HtmlView *view, const QString &address, const FetchLimits &limits,
                          const GiveUpCheck &givenUp, const std::function<void()> &onArrival = {});

// Fetches address until it arrives whole: a request that has not begun to
// arrive after limits.startMs, or that failed, is made again once startMs
// have passed since it was made. After giveUpMs (< 0: never) no further
// request is made and the last one's result is returned. onArrival runs at
// the first arrival only.
FetchedDocument FetchWithRetry(HtmlView *view, const QString &address, const FetchLimits &limits, qint64 giveUpMs,
                               const GiveUpCheck &givenUp, const std::function<void()> &onArrival = {});

// The bytes a downloaded document is stored as: the document followed by
// one CR LF.
QByteArray StoredDocumentBytes(const QByteArray &document);
