#pragma once
// The view that only downloads: QtNetwork behind the HtmlView interface.
#include "htmlview.h"
#include "submission/requestidentity.h"

#include <QPointer>
#include <QTimer>

class QNetworkAccessManager;
class QNetworkReply;

class FetchView : public HtmlView {
    Q_OBJECT
public:
    FetchView(QObject *parent, const RequestIdentity &identity);
    ~FetchView() override;

    void LoadUrl(const QString &address) override;
    void CancelLoad() override;
    QByteArray DocumentBytes() const override { return m_bytes; }
    QString DocumentText() const override;
    bool LoadComplete() const override { return m_complete; }
    qint64 BytesTotal() const override;
    qint64 BytesReceived() const override { return m_bytes.size(); }
    // Nothing is ever shown here, so there is no form: ends at once as a
    // failed transfer.
    void SubmitForm() override;
    int TransferState() const override { return m_state; }
    void setDeferImages(bool) override {}
    QString CurrentUrl() const override { return m_url; }
    int HttpStatus() const override { return m_httpStatus; }
    bool TransferFailed() const override { return m_failed; }

    // A document larger than maxBytes, or one that sends nothing for
    // stallMs, is refused as a failed transfer: no download can fill the
    // memory or hold its caller for ever.
    static constexpr qint64 kDefaultMaxBytes = 16 * 1024 * 1024;
    static constexpr int kDefaultStallMs = 60 * 1000;
    void setLimits(qint64 maxBytes, int stallMs);
    // Why the last transfer failed, when it was refused by a limit.
    QString refusal() const { return m_refusal; }

private:
    void begin();
    void setState(int code);
    void reportReady();
    void endLater(bool failed, bool complete);
    void dropReply();
    void onMetaData();
    void onReadyRead();
    void onFinished();
    void refuse(const QString &why);

    QNetworkAccessManager *m_network = nullptr;
    RequestIdentity m_identity;
    QPointer<QNetworkReply> m_reply;
    quint64 m_generation = 0;
    QString m_url;
    QByteArray m_bytes;
    qint64 m_expected = -1;
    bool m_ready = false;
    bool m_complete = false;
    bool m_failed = false;
    int m_httpStatus = 0;
    int m_state = NoTransfer;
    qint64 m_maxBytes = kDefaultMaxBytes;
    QTimer m_stallTimer;
    QString m_refusal;
};
