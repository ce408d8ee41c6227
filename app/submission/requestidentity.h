#pragma once
// What the program's requests tell a web server about the program: the
// browser view and the run from the command line say the same, so that an
// engine sees one program whichever way it is posted to. The browser side
// knows the browser engine's version and fills this in.
#include <QByteArray>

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
