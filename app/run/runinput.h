#pragma once
// What the main window hands to the run at Submit: its engine list with the
// selection, the engine tables, and the three site fields as typed.
#include "catalogue/engines.h"

#include <QString>
#include <QVector>

struct EngineListEntry {
    QString text;      // as the Engines list shows it (manual engines end in "~")
    bool selected = false;
};

struct RunInput {
    QVector<EngineListEntry> engines; // in the list's (sorted) order
    EngineCatalogue catalogue;
    ManualEngineList manual;
    QString siteUrl;   // List1
    QString siteTitle; // List2
    QString email;     // List3
};
