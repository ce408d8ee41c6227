#pragma once
// Fetching one document from a web site (the key file, a sitemap) under
// limits: redirects followed a few times and only to web addresses, the
// answer cut off when it falls silent, takes too long in all, or grows past
// its size. A fetch may be repeated safely, unlike the announcement itself.
#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

struct WebDocument {
    int status = 0;    // 0 when no answer came
    QByteArray bytes;  // the body, when it came whole
    QString error;     // why it did not come whole; empty when it did
    QUrl finalAddress; // after redirects
    bool arrived() const { return error.isEmpty() && status == 200; }
};

struct WebFetchLimits {
    qint64 silenceMs = 15000; // longest pause in the answer
    qint64 totalMs = 30000;   // the whole fetch, redirects included
    qint64 maxBytes = 4096;   // larger documents are refused
    int maxRedirects = 5;
};

// How the readers here get a document: address and the most bytes wanted.
// Tests hand in documents of their own.
using FetchWebDocument = std::function<WebDocument(const QUrl &address, qint64 maxBytes)>;

// The document at address over the network (runs a local event loop).
WebDocument FetchWebDocumentWithin(const QUrl &address, const WebFetchLimits &limits);
// A fetch function over the network with these limits; the size asked for
// by the caller replaces limits.maxBytes.
FetchWebDocument NetworkFetcher(const WebFetchLimits &limits);
