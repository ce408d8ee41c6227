#pragma once
// The poster the runs use: one HTTP/1.1 exchange per request that never
// sends a body twice (a dropped connection is a failure), the answer's
// start and its whole under limits, and only the start of its body kept.
#include "indexnow/indexnowsender.h"

struct IndexNowPostLimits {
    qint64 startMs = 30000;           // the answer must begin within this
    qint64 totalMs = 60000;           // and be complete within this
    qint64 bodyHeadBytes = 16 * 1024; // kept for the reason it may give
};

// Posts body once to address as "application/json; charset=utf-8" (runs a
// local event loop).
IndexNowAnswer PostIndexNowJsonOnce(const QUrl &address, const QByteArray &body, const IndexNowPostLimits &limits);
PostIndexNowJson ExchangePoster(const IndexNowPostLimits &limits = {});
