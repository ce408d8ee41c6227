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
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}
