#pragma once
// Engine-list entries written as the list draws them: "Hand~" is the manual
// engine "Hand", any other text an automatic engine of that name.
#include "submission/runinput.h"
#include "submission/runlists.h"

inline EngineListEntry ListEntry(const QString &text, bool selected = true)
{
    if (text.endsWith(QLatin1Char('~')))
        return {text.chopped(1), EngineKind::Manual, selected};
    return {text, EngineKind::Automatic, selected};
}

// An engine of a run, written the same way; nothing recorded yet.
inline RunEngine RunEngineOf(const QString &text)
{
    const EngineListEntry entry = ListEntry(text);
    return {entry.name, entry.kind, {}, {}, {}};
}
