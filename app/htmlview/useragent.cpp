#include "htmlview/useragent.h"

#include <QtWebEngineCore/qtwebenginecoreglobal.h>

QByteArray BrowserUserAgent()
{
    // Only a version text: reading it starts nothing of the browser engine.
    return QByteArrayLiteral("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/")
        + qWebEngineChromiumVersion() + QByteArrayLiteral(" Safari/537.36");
}

QByteArray BrowserAcceptLanguage() { return QByteArrayLiteral("en-US,en;q=0.9"); }
