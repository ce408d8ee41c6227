/*
 * Keeps the one ProgramState of the process, built with the maker server and contact of the build.
 * resetProgramState puts it back to exactly those values.
 */
#include "state/programstate.h"

#include "korpost_config.h"

namespace {
ProgramState makeState()
{
    ProgramState s;
    s.MakerServer = QStringLiteral(KORPOST_MAKER_SERVER);
    s.MakerContact = QStringLiteral(KORPOST_MAKER_CONTACT);
    return s;
}
ProgramState g_state = makeState();
} // namespace

ProgramState &programState() { return g_state; }

void resetProgramState()
{
    g_state = makeState();
}

QString ProgramState::MakerUrl(const QString &path) const
{
    QString base = MakerServer;
    // Every trailing slash is chopped, so a base ending in "/" joined with "/wizard/..." gives one
    // slash.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + path;
}

QString SpacedNumber(long long n)
{
    if (n < 0)
        return QString::number(n);
    return QLatin1Char(' ') + QString::number(n);
}

int AdvanceIconFrame()
{
    int &f = programState().IconFrame;
    const int old = f;
    f = old + 1;
    // Frames run 1..7 and then 0, and any value of 7 or above wraps to 0.
    if (old >= 7)
        f = 0;
    return f;
}
