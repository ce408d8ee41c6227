#pragma once
// The IndexNow endpoint list of the catalogue (indexnow.kvx): one line per
// endpoint, its name and its base address as two items ("IndexNow,
// https://api.example"); requests go to "<base>/indexnow". Blank lines are
// passed over; a line without both items, whose name holds control
// characters, or whose address is not a web address, is left out and named.
#include <QByteArray>
#include <QString>
#include <QVector>

inline constexpr int kMaxIndexNowEndpoints = 100;
// The list's file in the program folder, and the most of it ever read.
inline constexpr char kIndexNowEndpointsFile[] = "indexnow.kvx";
inline constexpr qint64 kMaxIndexNowEndpointsBytes = 64 * 1024;

struct IndexNowEndpoint {
    QString name;
    QString base; // http or https, no query
};

struct SkippedIndexNowEndpoint {
    int line = 0;
    QString reason;
};

struct IndexNowEndpointList {
    QVector<IndexNowEndpoint> endpoints; // in file order, each name once
    QVector<SkippedIndexNowEndpoint> skipped;
    bool cut = false; // more than kMaxIndexNowEndpoints
    QString problem;  // the whole file was refused (not text)
};

// Whether base may be an endpoint: an http or https address with a host
// and no query, user name or fragment.
bool IsIndexNowEndpointBase(const QString &base);
IndexNowEndpointList ReadIndexNowEndpoints(const QByteArray &bytes);
// The list in the program folder; none when the file is missing (a program
// folder from before IndexNow), the problem set when it cannot be read.
IndexNowEndpointList ReadIndexNowEndpointFile(const QString &appDir);
