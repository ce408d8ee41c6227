#include "manual/keysender.h"

#include "manual/keystrokes.h"
#include "state/wait.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QWidget>
#include <memory>
#include <optional>

namespace {

QWidget *KeyTarget(QWidget *target)
{
    QWidget *w = target ? target : QApplication::focusWidget();
    while (w && w->focusProxy())
        w = w->focusProxy();
    return w;
}

QWebEngineView *WebViewOf(QWidget *w)
{
    for (QWidget *p = w; p; p = p->parentWidget())
        if (auto *view = qobject_cast<QWebEngineView *>(p))
            return view;
    return nullptr;
}

// Counts the key releases the page has received, in a script world of the
// program's own so that the page's scripts neither see nor disturb it. A
// new document starts at 0 again.
const char *const KeyCounterScript =
    "(function(){if(window.__korpostKeys===undefined){window.__korpostKeys=0;"
    "window.addEventListener('keyup',function(){window.__korpostKeys++;},true);}"
    "return window.__korpostKeys;})()";

// The page's key count, or nothing when the page did not answer in time.
std::optional<int> PageKeyCount(QWebEnginePage *page, int waitLimitMs)
{
    struct Answer {
        bool arrived = false;
        std::optional<int> count;
    };
    // Shared with the callback, which may come after this function gave up.
    auto answer = std::make_shared<Answer>();
    QPointer<QWebEnginePage> guard(page);
    page->runJavaScript(QString::fromLatin1(KeyCounterScript), QWebEngineScript::ApplicationWorld,
                        [answer](const QVariant &v) {
                            answer->arrived = true;
                            bool ok = false;
                            const int n = v.toInt(&ok);
                            if (ok)
                                answer->count = n;
                        });
    WaitUntil([&] { return answer->arrived || !guard; }, waitLimitMs);
    return answer->count;
}

// The focused element, looked for inside frames of the page's own origin.
const char *const FocusTakesLinesScript =
    "(function(){var e=document.activeElement;"
    "while(e&&e.contentDocument&&e.contentDocument.activeElement)e=e.contentDocument.activeElement;"
    "return !!e&&(e.tagName==='TEXTAREA'||e.isContentEditable===true);})()";

// The answer of a short script, or nothing when the page did not give one in time.
std::optional<QVariant> RunPageScript(QWebEnginePage *page, const char *script, int waitLimitMs)
{
    // Shared with the callback, which may come after this function gave up.
    auto answer = std::make_shared<std::optional<QVariant>>();
    QPointer<QWebEnginePage> guard(page);
    page->runJavaScript(QString::fromLatin1(script), QWebEngineScript::ApplicationWorld,
                        [answer](const QVariant &v) { *answer = v; });
    WaitUntil([&] { return answer->has_value() || !guard; }, waitLimitMs);
    return *answer;
}

void SendStroke(QWidget *target, const KeyStroke &k)
{
    QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers, k.text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, k.key, k.modifiers, k.text);
    QCoreApplication::sendEvent(target, &release);
}

} // namespace

bool SendKeys(const QString &notation, QWidget *target, int waitLimitMs)
{
    const ParsedKeys parsed = ParseKeystrokes(notation);
    QPointer<QWidget> to = KeyTarget(target);
    if (!parsed.ok || !to)
        return false;
    QWebEngineView *view = WebViewOf(to);
    QPointer<QWebEnginePage> page = view ? view->page() : nullptr;
    std::optional<int> before;
    if (page)
        before = PageKeyCount(page, waitLimitMs);

    for (const KeyStroke &k : parsed.keys) {
        if (!to)
            break;
        SendStroke(to, k);
    }

    // Widgets of the program handle a sent event before sendEvent returns;
    // a web page gets its keys from another process, so wait until its
    // count has caught up (a key that loaded a new document resets it).
    if (page && before) {
        const int expected = *before + int(parsed.keys.size());
        WaitUntil([&] {
            if (!page)
                return true;
            const std::optional<int> now = PageKeyCount(page, waitLimitMs);
            return !now || *now >= expected || *now < *before;
        }, waitLimitMs);
    }
    return true;
}

bool FocusTakesLines(QWidget *target, int waitLimitMs)
{
    QWidget *to = KeyTarget(target);
    if (!to)
        return false;
    if (QWebEngineView *view = WebViewOf(to)) {
        const std::optional<QVariant> multiLine = RunPageScript(view->page(), FocusTakesLinesScript, waitLimitMs);
        return multiLine && multiLine->toBool();
    }
    return qobject_cast<QPlainTextEdit *>(to) || qobject_cast<QTextEdit *>(to);
}
