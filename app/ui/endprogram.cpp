#include "ui/endprogram.h"

#include <cstdio>
#include <cstdlib>

namespace {
std::function<void(int)> g_handler;
}

void setEndProgramHandler(std::function<void(int)> handler) { g_handler = std::move(handler); }

void EndProgram(int code)
{
    if (g_handler) {
        g_handler(code);
        return;
    }
    // Every data file is written completely within one operation, so nothing
    // is pending here, and the process ends at once, also from inside a
    // nested wait. The windows are not asked to close: a window whose close
    // means "Stop!" would ask its question again after the user's yes.
    std::fflush(nullptr);
    std::_Exit(code);
}
