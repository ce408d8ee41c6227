#pragma once
// Fetches one document from the maker's server for a run without a window:
// redirects followed as the browser follows them, the start of the answer
// and the whole download each under a limit of its own, a stop honoured at
// once. There is no Stop button to end a download that never finishes.
#include "submission/requestidentity.h"

#include <QByteArray>
#include <QString>
#include <optional>

class PostStop;

struct DownloadLimits {
    qint64 startMs = 30000;         // the answer must begin within this
    qint64 totalMs = 60000;         // and be complete within this
    qint64 maxBytes = 16 * 1024 * 1024;
    RequestIdentity identity;       // the headers that say who asks
};

struct DownloadedDocument {
    int httpStatus = 0;
    QByteArray bytes;
};

// The document at address, or nothing (why says why) when it did not come
// whole within the limits, or the run was stopped.
std::optional<DownloadedDocument> FetchDocumentWithin(const QString &address, const DownloadLimits &limits, PostStop *stop,
                                                   QString *why = nullptr);
