/*
 * Waits on a local event loop that a single-shot timer ends, or the view's ready, ended or
 * destroyed signal. WaitQuietly hands this sleep to WaitUntil, which tests the condition between
 * sleeps.
 */
#include "run/runwait.h"

#include "htmlview/htmlview.h"
#include "state/clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

void WaitForEvents(qint64 ms, HtmlView *view)
{
    if (!QCoreApplication::instance())
        return;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (view) {
        QObject::connect(view, &HtmlView::DocumentReady, &loop, &QEventLoop::quit);
        QObject::connect(view, &HtmlView::RetrievalEnded, &loop, &QEventLoop::quit);
        QObject::connect(view, &QObject::destroyed, &loop, &QEventLoop::quit);
    }
    // QTimer takes int milliseconds, so the wait is bounded to a day. A negative ms becomes a zero
    // timer, which ends the loop on its first pass.
    timer.start(int(qBound<qint64>(0, ms, qint64(24) * 3600 * 1000)));
    loop.exec();
}

bool WaitQuietly(const std::function<bool()> &cond, qint64 timeoutMs, HtmlView *view, qint64 checkMs)
{
    return WaitUntil(cond, timeoutMs, checkMs, [view](qint64 ms) { WaitForEvents(ms, view); });
}
