#include "webengineenv.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <unistd.h>

namespace {
void setUnlessGiven(const char *name, const char *value)
{
    if (!qEnvironmentVariableIsSet(name))
        qputenv(name, value);
}

// Adds a switch to the engine's command line unless the user gave it.
void addEngineSwitch(QByteArray &flags, const QByteArray &name, const QByteArray &value = QByteArray())
{
    if (flags.contains(name))
        return;
    if (!flags.isEmpty())
        flags += ' ';
    flags += name;
    if (!value.isEmpty())
        flags += '=' + value;
}
} // namespace

void PrepareWebEngineEnvironment()
{
    // The engine's sandbox refuses to run for the superuser; only then is
    // it turned off. Ordinary users keep it.
    if (geteuid() == 0)
        setUnlessGiven("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Software drawing works everywhere (also on machines without a GPU and
    // under a virtual display) and lets a view be grabbed as an image.
    setUnlessGiven("QT_QUICK_BACKEND", "software");
    // Nothing is drawn with OpenGL, so the system's GL driver is not loaded:
    // on a machine without a GPU it is a software rasteriser that brings a
    // whole compiler with it (about 35 MB).
    setUnlessGiven("QT_XCB_GL_INTEGRATION", "none");

    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // A run moves its view between a local page and an engine's answer for
    // every engine; a fresh page process for each move costs about 0.2 s
    // per engine, so the pages of one profile share one. A profile never
    // shares its process with another, so the manual window's pages (in a
    // profile of their own) keep a process apart from the run's.
    addEngineSwitch(flags, "--renderer-process-limit", "1");
    // The program shows simple form pages one at a time: the engine's
    // smaller caches and its quicker memory release suit that, and keep a
    // long run's page process small.
    addEngineSwitch(flags, "--enable-low-end-device-mode");
    // The script engine's memory reducer collects a page's heap some seconds
    // after it loads. A run's page is replaced long before that matters, and
    // during a long wait for an engine's answer that collection was most of
    // the processor time the wait cost.
    addEngineSwitch(flags, "--js-flags", "--no-memory-reducer");
    // Without the sandbox, the engine's zygote processes only keep idle
    // copies of the engine in memory; page processes are started directly.
    if (qEnvironmentVariableIntValue("QTWEBENGINE_DISABLE_SANDBOX") == 1)
        addEngineSwitch(flags, "--no-zygote");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}
