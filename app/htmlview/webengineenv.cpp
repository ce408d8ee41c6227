#include "webengineenv.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <unistd.h>

void PrepareWebEngineEnvironment()
{
    // The engine's sandbox refuses to run for the superuser; only then is
    // it turned off. Ordinary users keep it.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Software drawing works everywhere (also on machines without a GPU and
    // under a virtual display) and lets a view be grabbed as an image.
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    // A run moves its view between a local page and an engine's answer for
    // every engine; a fresh page process for each move costs about 0.2 s
    // per engine, so the program's pages share one.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--renderer-process-limit")) {
        flags += flags.isEmpty() ? "" : " ";
        flags += "--renderer-process-limit=1";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}
