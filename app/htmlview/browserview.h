#pragma once
// The view that shows pages: Qt WebEngine behind the HtmlView interface.
#include "htmlview.h"

#include <QPointer>
#include <QUrl>
#include <QWebEngineView>

class QWebEngineLoadingInfo;
class ViewPage;

class BrowserView : public HtmlView {
    Q_OBJECT
public:
    // What the view shows. OwnPages: the local pages the program writes,
    // which post to web servers, and the answers; no page script runs in it.
    // WebPages: web pages only, with their scripts (the manual window's).
    enum class Shows { OwnPages, WebPages };
    // page: the page to show, for a view whose page behaves differently
    // (taken over); by default an ordinary page of the default profile.
    explicit BrowserView(QWidget *parent, ViewPage *page = nullptr, Shows shows = Shows::OwnPages);
    ~BrowserView() override;

    void LoadUrl(const QString &address) override;
    void CancelLoad() override;
    // For a text document its text; for an HTML document the markup as the
    // page holds it once loaded. Empty after a failed transfer.
    QByteArray DocumentBytes() const override { return m_document.toUtf8(); }
    QString DocumentText() const override { return m_document; }
    bool LoadComplete() const override { return m_complete; }
    qint64 BytesTotal() const override;
    qint64 BytesReceived() const override;
    void SubmitForm() override;
    int TransferState() const override { return m_state; }
    void setDeferImages(bool defer) override;
    QString CurrentUrl() const override;
    int HttpStatus() const override { return m_httpStatus; }
    bool TransferFailed() const override { return m_failed; }
    QWidget *widget() override;
    void setUnattended(bool unattended) override;
    bool PageResponds(qint64 limitMs) override;
    void RestartPage() override;

    QWebEngineView *webView() const { return m_view; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void begin();
    void setState(int code);
    void reportReady();
    void onLoadingChanged(const QWebEngineLoadingInfo &info);
    void onUrlChanged(const QUrl &url);
    void finish(bool failed, bool hasDocument);
    void onProcessEnded();
    void watchForMouse(QObject *object);

    QPointer<QWebEngineView> m_view;
    ViewPage *m_page = nullptr;

    // The transfer now running. Each LoadUrl or SubmitForm starts a new one;
    // events of an earlier one that arrive late are told apart by the
    // generation number and by waiting for the new one's start.
    quint64 m_generation = 0;
    bool m_pageLoading = false; // the page is between a start and an end
    bool m_active = false;
    bool m_started = false;
    bool m_replacing = false; // a load over a running one, not yet started itself
    bool m_ready = false;
    bool m_complete = false;
    bool m_failed = false;
    int m_httpStatus = 0;
    int m_state = NoTransfer;
    QUrl m_startUrl;
    QUrl m_loadedUrl;         // the address of the last LoadUrl, until a form is sent
    bool m_restarting = false; // this view ends its own page process
    QString m_document;
};
