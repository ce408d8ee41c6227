#pragma once
// The embedded HTML view as the program uses it: fetch a document by address
// (http:// or a local file), show it, submit its first form, and report
// progress by events. Loading is asynchronous: operations return at once.
#include "state/wait.h"

#include <QByteArray>
#include <QEventLoop>
#include <QObject>
#include <QString>

class QWidget;

class HtmlView : public QObject {
    Q_OBJECT
public:
    // StateCode of the transfer object.
    enum TransferStateCode {
        NoTransfer = 0,
        FormTransferStarted = 1,
        DataArriving = 3,
        TransferError = 4,
        DocumentReceived = 5,
    };

    using QObject::QObject;
    ~HtmlView() override = default;

    // Start fetching; a new call replaces a running fetch. "file:///" plus a
    // local path (either separator) loads a local file.
    virtual void LoadUrl(const QString &address) = 0;
    // Stop the current fetch.
    virtual void CancelLoad() = 0;
    // The fetched document exactly as received, once complete.
    virtual QByteArray DocumentBytes() const = 0;
    // The same, decoded as text (UTF-8, Latin-1 where not UTF-8).
    virtual QString DocumentText() const = 0;
    virtual bool LoadComplete() const = 0;
    virtual qint64 BytesTotal() const = 0;
    virtual qint64 BytesReceived() const = 0;
    // Sends the first form of the shown document to its action address by
    // its method, then fetches and shows the answer like a load. Text,
    // hidden and checked radio inputs, a select's selected option and a text
    // area's content are sent under the names written in the page.
    virtual void SubmitForm() = 0;
    virtual int TransferState() const = 0;
    virtual void setDeferImages(bool defer) = 0;
    virtual QString CurrentUrl() const = 0;

    // Outcome of the last fetch or post, for judging it: the HTTP status of
    // the answer (0 when none arrived or it was not http), and whether the
    // transfer ended with an error and no document.
    virtual int HttpStatus() const = 0;
    virtual bool TransferFailed() const = 0;

    // The widget that shows the document; nullptr for a view that only fetches.
    virtual QWidget *widget() { return nullptr; }

    // A view that nobody watches: its pages never show a dialog, open a
    // window, ask for a login or a certificate, or start a download; what
    // they would have asked is answered at once.
    virtual void setUnattended(bool) {}
    // Whether the process behind the page answers a question within
    // limitMs (the wait yields to the event loop). A page busy for ever in
    // its own script never does.
    virtual bool PageResponds(qint64 limitMs)
    {
        Q_UNUSED(limitMs);
        return true;
    }
    // The process behind the page no longer answers: end it and wait until
    // it is gone, so that the next load starts a new one.
    virtual void RestartPage() {}

signals:
    // A document (or a form's answer) has begun to arrive.
    void DocumentReady();
    // The fetch is over (also after an error).
    void RetrievalEnded();
    void TransferStateChanged(int stateCode);
    void ViewMouseMove();
};

// Builds the address of a local file as the views load it.
QString FileUrlForPath(const QString &path);

// A wait's wake signals for a view: its DocumentReady and RetrievalEnded,
// and its end. No view: nothing wakes the wait early.
inline WakeSignals WakeOnView(HtmlView *view)
{
    if (!view)
        return {};
    return [view](QEventLoop &loop) {
        QObject::connect(view, &HtmlView::DocumentReady, &loop, &QEventLoop::quit);
        QObject::connect(view, &HtmlView::RetrievalEnded, &loop, &QEventLoop::quit);
        QObject::connect(view, &QObject::destroyed, &loop, &QEventLoop::quit);
    };
}
