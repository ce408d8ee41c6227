#include "htmlview/useragent.h"

#include <QtWebEngineCore/qtwebenginecoreglobal.h>

RequestIdentity BrowserIdentity()
{
    // Only a version text: reading it starts nothing of the browser engine.
    RequestIdentity identity;
    identity.userAgent = ChromeUserAgent(qWebEngineChromiumVersion());
    return identity;
}
