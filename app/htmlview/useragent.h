#pragma once
// What the program's requests tell a web server about the program: the
// browser view and the run from the command line say the same, so that an
// engine sees one program whichever way it is posted to.
#include <QByteArray>

// The User-Agent: the browser engine's own form, naming its Chromium
// version, without the words that mark an embedded or headless browser.
QByteArray BrowserUserAgent();
// The Accept-Language both send.
QByteArray BrowserAcceptLanguage();
