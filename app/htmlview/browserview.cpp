#include "browserview.h"

#include "viewaddress.h"
#include "viewpage.h"
#include "useragent.h"

#include <QAuthenticator>
#include <QChildEvent>
#include <QEvent>
#include <QTimer>
#include <QVariant>
#include <QWebEngineClientCertificateSelection>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <csignal>
#include <memory>
#include <sys/types.h>

namespace {

// Submits the first form without running its page's submit handlers, the
// way a press of its submit button would send it. The prototype's method is
// used because a field named "submit" hides the form's own.
const char *const SubmitFirstFormScript =
    "(function(){var f=document.forms[0];if(!f)return false;"
    "HTMLFormElement.prototype.submit.call(f);return true;})()";

// The text of a plain-text document, or the markup of any other.
const char *const DocumentScript =
    "(function(){var d=document;if(!d||!d.documentElement)return '';"
    "var t=d.contentType||'';"
    "if(t.indexOf('html')<0&&t.indexOf('xml')<0&&d.body)return d.body.textContent;"
    "var s=d.doctype?'<!DOCTYPE '+d.doctype.name+'>\\n':'';"
    "return s+d.documentElement.outerHTML;})()";

bool IsHttp(const QUrl &url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

} // namespace

BrowserView::BrowserView(QWidget *parent, ViewPage *page, Shows shows)
    : HtmlView(parent), m_view(new QWebEngineView(parent))
{
    // The default profile keeps nothing on disk: no cache, no cookies.
    m_page = page ? page : new ViewPage(QWebEngineProfile::defaultProfile(), m_view);
    m_page->setParent(m_view);
    m_view->setPage(m_page);
    const RequestIdentity identity = BrowserIdentity();
    m_page->profile()->setHttpUserAgent(QString::fromLatin1(identity.userAgent));
    m_page->profile()->setHttpAcceptLanguage(QString::fromLatin1(identity.acceptLanguage));
    QWebEngineSettings *settings = m_page->settings();
    // Pages written by the program hold the user's data as UTF-8.
    settings->setDefaultTextEncoding(QStringLiteral("utf-8"));
    // The program's own pages are local files that post to web servers,
    // which the engine allows only with remote access for local content.
    // That access would also let a script in such a page read any web
    // address, and the pages hold text from scripts and the user unescaped:
    // so no page script runs in that view (the program's own scripts run
    // apart from the page's and are not affected). No local page reads
    // another local file in any view (ViewPage).
    const bool ownPages = shows == Shows::OwnPages;
    m_page->ownPages = ownPages;
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, ownPages);
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, !ownPages);
    // A failed connection leaves the view as it was instead of showing an
    // error page, so it is never mistaken for an answer.
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);

    // Only what the program asks for is fetched: no page icons.
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    settings->setAttribute(QWebEngineSettings::TouchIconsEnabled, false);

    connect(m_page, &QWebEnginePage::authenticationRequired, this, [this](const QUrl &, QAuthenticator *auth) {
        if (m_page->unattended)
            *auth = QAuthenticator(); // refused: the answer is the server's 401 page
    });
    connect(m_page, &QWebEnginePage::proxyAuthenticationRequired, this,
            [this](const QUrl &, QAuthenticator *auth, const QString &) {
                if (m_page->unattended)
                    *auth = QAuthenticator();
            });
    connect(m_page, &QWebEnginePage::selectClientCertificate, this, [this](QWebEngineClientCertificateSelection sel) {
        if (m_page->unattended)
            sel.selectNone();
    });
    connect(m_page->profile(), &QWebEngineProfile::downloadRequested, this, [this](QWebEngineDownloadRequest *d) {
        if (m_page->unattended && d->page() == m_page)
            d->cancel();
    });
    connect(m_page, &QWebEnginePage::loadingChanged, this, &BrowserView::onLoadingChanged);
    connect(m_page, &QWebEnginePage::urlChanged, this, &BrowserView::onUrlChanged);
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this, &BrowserView::onProcessEnded);
    watchForMouse(m_view);
}

BrowserView::~BrowserView()
{
    // The widget belongs to the parent window; take it along when the view
    // goes first.
    if (m_view)
        m_view->deleteLater();
}

QWidget *BrowserView::widget()
{
    return m_view;
}

void BrowserView::setUnattended(bool unattended)
{
    m_page->unattended = unattended;
    m_page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, !unattended);
}

bool BrowserView::PageResponds(qint64 limitMs)
{
    if (m_page->renderProcessPid() <= 0)
        return true; // no process: the next load starts one
    struct Answer {
        bool arrived = false;
        QPointer<QEventLoop> wait;
    };
    // Shared with the callback, which may come after the wait gave up.
    auto answer = std::make_shared<Answer>();
    m_page->runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld, [answer](const QVariant &) {
        answer->arrived = true;
        if (answer->wait)
            answer->wait->quit();
    });
    const auto wake = [answer, this](QEventLoop &loop) {
        answer->wait = &loop;
        connect(m_page, &QWebEnginePage::renderProcessTerminated, &loop, &QEventLoop::quit);
        connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    };
    const QPointer<BrowserView> self(this); // the wait lets anything happen, even the view's end
    return WaitQuietly([&] { return !self || answer->arrived || m_page->renderProcessPid() <= 0; }, limitMs, wake,
                       -1);
}

void BrowserView::RestartPage()
{
    // A process busy in an endless script takes no more orders, not even a
    // stop: it is ended, and the next load starts a new one. The engine
    // notices the end a moment later; a load asked for before that would go
    // to the dying process and be lost.
    CancelLoad();
    const qint64 pid = m_page->renderProcessPid();
    if (pid > 0) {
        m_restarting = true;
        bool ended = false;
        const auto noteEnd = connect(m_page, &QWebEnginePage::renderProcessTerminated, this, [&ended] { ended = true; });
        ::kill(pid_t(pid), SIGKILL);
        const QPointer<BrowserView> self(this);
        WaitQuietly([&] { return ended || !self; }, 5000,
                    [this](QEventLoop &loop) {
                        connect(m_page, &QWebEnginePage::renderProcessTerminated, &loop, &QEventLoop::quit);
                        connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
                    }, -1);
        if (!self)
            return;
        disconnect(noteEnd);
        m_restarting = false;
    }
    m_pageLoading = false;
}

void BrowserView::onProcessEnded()
{
    // Views of the program may share a page process; when it was ended for
    // another view's page, a page this view shows between transfers (not a
    // form's answer) comes back.
    if (m_restarting || m_active || m_loadedUrl.isEmpty() || m_page->url() != m_loadedUrl)
        return;
    QTimer::singleShot(0, this, [this, url = m_loadedUrl] {
        if (!m_active && m_page->url() == url)
            m_page->load(url);
    });
}

void BrowserView::begin()
{
    ++m_generation;
    m_active = true;
    m_started = false;
    m_replacing = false;
    m_ready = false;
    m_complete = false;
    m_failed = false;
    m_httpStatus = 0;
    m_startUrl.clear();
    m_document.clear();
}

void BrowserView::setState(int code)
{
    m_state = code;
    emit TransferStateChanged(code);
}

void BrowserView::reportReady()
{
    if (m_ready)
        return;
    m_ready = true;
    setState(DataArriving);
    emit DocumentReady();
}

void BrowserView::LoadUrl(const QString &address)
{
    begin();
    setState(NoTransfer);
    const QUrl url = UrlFromAddress(address);
    // Only web pages and, in a view of the program's own pages, local files
    // are loaded: never a "javascript:" address, which would run inside the
    // page on show.
    if (!url.isValid() || !m_page->admitLoad(url)) {
        const quint64 generation = m_generation;
        // Reported from the event loop, as every other ending is.
        QMetaObject::invokeMethod(this, [this, generation] {
            if (generation == m_generation && m_active)
                finish(true, false);
        }, Qt::QueuedConnection);
        return;
    }
    // A load that replaces one still running gets no start of its own.
    m_started = m_pageLoading;
    m_replacing = m_pageLoading;
    m_loadedUrl = url;
    m_startUrl = m_pageLoading ? url : QUrl();
    m_page->load(url);
}

void BrowserView::CancelLoad()
{
    // Whatever the stopped transfer still reports is ignored.
    ++m_generation;
    m_active = false;
    if (m_page)
        m_page->triggerAction(QWebEnginePage::Stop);
    if (m_state == FormTransferStarted || m_state == DataArriving)
        setState(NoTransfer);
}

void BrowserView::SubmitForm()
{
    begin();
    m_loadedUrl.clear();
    m_started = m_pageLoading;
    setState(FormTransferStarted);
    const quint64 generation = m_generation;
    m_page->runJavaScript(QString::fromLatin1(SubmitFirstFormScript), QWebEngineScript::ApplicationWorld,
                          [this, generation](const QVariant &submitted) {
                              if (generation != m_generation || !m_active)
                                  return;
                              if (!submitted.toBool() && !m_started)
                                  finish(true, false); // no form to send
                          });
}

void BrowserView::onUrlChanged(const QUrl &)
{
    // The new document has been committed: the answer has begun to arrive.
    if (m_active && m_started)
        reportReady();
}

void BrowserView::onLoadingChanged(const QWebEngineLoadingInfo &info)
{
    const bool starting = info.status() == QWebEngineLoadingInfo::LoadStartedStatus;
    m_pageLoading = starting;
    if (!m_active)
        return;
    if (starting) {
        m_started = true;
        m_replacing = false;
        m_startUrl = info.url();
        return;
    }
    if (!m_started)
        return; // the end of an earlier navigation
    // A navigation given up for a newer one ends with an abort under its
    // own address; that is not the end of the newer one. When the newer
    // one replaced it before it ended, the abort may come under the newer
    // one's address: the newer one's own end follows.
    const bool aborted = info.status() == QWebEngineLoadingInfo::LoadStoppedStatus
        || (info.errorDomain() != QWebEngineLoadingInfo::HttpStatusCodeDomain && info.errorCode() == -3);
    if (aborted && ((!m_startUrl.isEmpty() && info.url() != m_startUrl) || m_replacing))
        return;
    // An answer that brings no document to show (204, 205, 304, a file to
    // download) ends the navigation as aborted, under the address it went
    // to, without telling its status: the server did answer.
    if (aborted && IsHttp(info.url())) {
        finish(false, false);
        return;
    }
    const bool httpAnswer = info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain;
    if (httpAnswer && IsHttp(info.url()))
        m_httpStatus = info.errorCode();
    // A document arrived when the load succeeded or the server answered
    // with an error status (which still brings the server's page).
    if (!aborted && (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus || httpAnswer))
        finish(false, true);
    else
        finish(true, false);
}

void BrowserView::finish(bool failed, bool hasDocument)
{
    const quint64 generation = m_generation;
    if (!hasDocument) {
        m_active = false;
        m_failed = failed;
        setState(failed ? TransferError : DocumentReceived);
        emit RetrievalEnded();
        return;
    }
    reportReady();
    // Take the document's text before telling that it is over, so that a
    // caller woken by RetrievalEnded finds it.
    m_page->runJavaScript(QString::fromLatin1(DocumentScript), QWebEngineScript::ApplicationWorld,
                          [this, generation](const QVariant &text) {
                              if (generation != m_generation || !m_active)
                                  return;
                              m_document = text.toString();
                              m_active = false;
                              m_complete = true;
                              setState(DocumentReceived);
                              emit RetrievalEnded();
                          });
}

qint64 BrowserView::BytesTotal() const
{
    return m_complete ? m_document.toUtf8().size() : 0;
}

qint64 BrowserView::BytesReceived() const
{
    return BytesTotal();
}

void BrowserView::setDeferImages(bool defer)
{
    m_page->settings()->setAttribute(QWebEngineSettings::AutoLoadImages, !defer);
}

QString BrowserView::CurrentUrl() const
{
    return m_page->url().toString();
}

void BrowserView::watchForMouse(QObject *object)
{
    object->installEventFilter(this);
    for (QObject *child : object->children())
        if (child->isWidgetType())
            watchForMouse(child);
}

bool BrowserView::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
        emit ViewMouseMove();
        break;
    case QEvent::ChildPolished: {
        // The surface that takes the mouse is created by the engine later.
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (child && child->isWidgetType())
            watchForMouse(child);
        break;
    }
    default:
        break;
    }
    return HtmlView::eventFilter(watched, event);
}
