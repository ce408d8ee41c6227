#pragma once
// What the program's requests tell a web server about the program: the
// browser view and the run from the command line say the same, so that an
// engine sees one program whichever way it is posted to. The browser side
// knows the browser engine's version and fills this in.
#include <QByteArray>
#include <QList>
#include <QPair>

struct RequestIdentity {
    QByteArray userAgent;
    QByteArray acceptLanguage = QByteArrayLiteral("en-US,en;q=0.9");
};

// The browser engine's own User-Agent form for its Chromium version,
// without the words that mark an embedded or headless browser.
inline QByteArray ChromeUserAgent(const QByteArray &chromiumVersion)
{
    return QByteArrayLiteral("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/")
        + chromiumVersion + QByteArrayLiteral(" Safari/537.36");
}

// The headers of a request for one of the maker's documents, whichever run
// asks: who asks, the document afresh (never from a cache on the way), and
// the bytes exactly as the server sends them.
inline QList<QPair<QByteArray, QByteArray>> DocumentRequestHeaders(const RequestIdentity &identity)
{
    QList<QPair<QByteArray, QByteArray>> headers;
    if (!identity.userAgent.isEmpty())
        headers.append({QByteArrayLiteral("User-Agent"), identity.userAgent});
    headers.append({QByteArrayLiteral("Accept-Language"), identity.acceptLanguage});
    headers.append({QByteArrayLiteral("Accept-Encoding"), QByteArrayLiteral("identity")});
    headers.append({QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-cache")});
    headers.append({QByteArrayLiteral("Pragma"), QByteArrayLiteral("no-cache")});
    return headers;
}
