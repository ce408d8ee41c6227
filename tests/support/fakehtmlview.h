#pragma once
// A scripted HtmlView: loads finish at once (the page file's text is kept),
// and each form post is answered as the next queued Answer says.
#include "htmlview/htmlview.h"

#include <QFile>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVector>
#include <QWidget>

struct FakeAnswer {
    enum Kind { Ok, Never, Drop };
    Kind kind = Ok;
    int delayMs = 0;  // until the answer begins (DocumentReady)
    int bodyMs = 0;   // from its beginning to RetrievalEnded
    int status = 200;

    static FakeAnswer ok(int delay = 0, int body = 0) { return {Ok, delay, body, 200}; }
    static FakeAnswer status_(int code) { return {Ok, 0, 0, code}; }
    static FakeAnswer never() { return {Never, 0, 0, 0}; }
    static FakeAnswer drop(int delay = 0) { return {Drop, delay, 0, 0}; }
};

// What a load of an http address gives.
struct FakeDocument {
    QString text;
    int status = 200;
    bool never = false;  // nothing ever arrives
    bool fail = false;   // the connection is refused
    QByteArray raw = {}; // the bytes, when they are not the text's UTF-8
};

class FakeHtmlView : public HtmlView {
public:
    explicit FakeHtmlView(QWidget *parent = nullptr, bool withWidget = true) : HtmlView(parent)
    {
        if (withWidget)
            m_widget = new QWidget(parent);
    }
    ~FakeHtmlView() override { delete m_widget.data(); }

    QVector<FakeAnswer> answers;   // consumed one per SubmitForm; Ok when empty
    QHash<QString, FakeDocument> documents; // by address; others load empty
    QStringList loads;             // every LoadUrl address
    QStringList postedPages;       // the page text at each SubmitForm
    int cancels = 0;
    bool failLocalLoads = false;
    int hungLocalLoads = 0; // this many local loads never end (a stuck page process)
    int restarts = 0;       // RestartPage calls
    bool responds = true;   // the page process answers (a restart makes it answer again)
    int probes = 0;         // PageResponds calls

    void LoadUrl(const QString &address) override
    {
        ++m_generation;
        loads << address;
        m_failed = false;
        m_status = 0;
        m_current = address;
        const QUrl url(address);
        m_page.clear();
        m_raw.clear();
        if (url.isLocalFile()) {
            QFile f(url.toLocalFile());
            if (f.open(QIODevice::ReadOnly))
                m_page = QString::fromUtf8(f.readAll());
        }
        if (!url.isLocalFile() && documents.contains(address)) {
            const FakeDocument d = documents.value(address);
            if (d.never)
                return;
            later(0, [this, d] {
                if (!d.fail) {
                    m_page = d.text;
                    m_raw = d.raw;
                    m_status = d.status;
                    emit DocumentReady();
                }
                m_failed = d.fail;
                emit RetrievalEnded();
            });
            return;
        }
        if (url.isLocalFile() && hungLocalLoads > 0) {
            --hungLocalLoads;
            return;
        }
        const bool fail = failLocalLoads && url.isLocalFile();
        later(0, [this, fail] {
            if (!fail) {
                emit DocumentReady();
                m_status = 200;
            }
            m_failed = fail;
            emit RetrievalEnded();
        });
    }
    void CancelLoad() override
    {
        ++m_generation;
        ++cancels;
    }
    QByteArray DocumentBytes() const override { return m_raw.isEmpty() ? m_page.toUtf8() : m_raw; }
    QString DocumentText() const override { return m_page; }
    bool LoadComplete() const override { return true; }
    qint64 BytesTotal() const override { return m_page.size(); }
    qint64 BytesReceived() const override { return m_page.size(); }
    void SubmitForm() override
    {
        ++m_generation;
        postedPages << m_page;
        m_status = 0;
        m_failed = false;
        const FakeAnswer a = answers.isEmpty() ? FakeAnswer::ok() : answers.takeFirst();
        switch (a.kind) {
        case FakeAnswer::Never: break;
        case FakeAnswer::Drop:
            later(a.delayMs, [this] {
                m_failed = true;
                emit RetrievalEnded();
            });
            break;
        case FakeAnswer::Ok:
            later(a.delayMs, [this, a] {
                m_status = a.status;
                emit DocumentReady();
                later(a.bodyMs, [this] { emit RetrievalEnded(); }, false);
            });
            break;
        }
    }
    int TransferState() const override { return 0; }
    void setDeferImages(bool) override {}
    bool PageResponds(qint64) override
    {
        ++probes;
        return responds;
    }
    void RestartPage() override
    {
        ++restarts;
        ++m_generation;
        responds = true;
    }
    QString CurrentUrl() const override { return m_current; }
    int HttpStatus() const override { return m_status; }
    bool TransferFailed() const override { return m_failed; }
    QWidget *widget() override { return m_widget; }

private:
    template <typename F> void later(int ms, F f, bool newGeneration = false)
    {
        if (newGeneration)
            ++m_generation;
        const int gen = m_generation;
        QTimer::singleShot(ms, this, [this, gen, f] {
            if (gen == m_generation)
                f();
        });
    }
    QPointer<QWidget> m_widget;
    QString m_page;
    QByteArray m_raw;
    QString m_current;
    int m_generation = 0;
    int m_status = 0;
    bool m_failed = false;
};

Q_DECLARE_METATYPE(FakeAnswer)
Q_DECLARE_METATYPE(FakeDocument)
