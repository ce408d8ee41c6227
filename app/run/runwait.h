#pragma once
// The run's waits: one local event loop per pass that sleeps until the view
// reports progress or the next deadline comes, instead of waking every few
// milliseconds. Buttons and timers run inside, as in any yield.
#include <QtGlobal>
#include <functional>

class HtmlView;

// Runs the event loop for at most ms milliseconds; returns early when view
// (if given) reports DocumentReady or RetrievalEnded.
void WaitForEvents(qint64 ms, HtmlView *view = nullptr);

// Waits until cond() holds, testing it whenever view reports and at least
// every checkMs. timeoutMs < 0: no limit. Returns cond().
bool WaitQuietly(const std::function<bool()> &cond, qint64 timeoutMs = -1, HtmlView *view = nullptr,
                 qint64 checkMs = 100);
