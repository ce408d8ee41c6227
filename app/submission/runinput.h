#pragma once
// What the main window hands to the run at Submit: its engine list with the
// selection, the engine tables and the site's data as typed.
#include "catalogue/engines.h"
#include "indexnow/endpointlist.h"
#include "state/sitedata.h"

#include <QString>
#include <QVector>

// One entry of the engine list as the user left it.
struct EngineListEntry {
    QString name;
    EngineKind kind = EngineKind::Automatic;
    bool selected = false;
};

struct RunInput {
    QVector<EngineListEntry> engines; // in the list's (sorted) order
    EngineCatalogue catalogue;
    ManualEngineList manual;
    // How many rows of `manual` are one complete copy of the manual engine
    // file (the rows after them are copies from earlier ticks of the box).
    int manualEngineCount = 0;
    // The catalogue's IndexNow endpoints (indexnow.kvx); the engine list
    // names the chosen ones.
    QVector<IndexNowEndpoint> indexNowEndpoints;
    // Announce the sitemap's changed pages as well as the site's address.
    bool indexNowSitemap = false;
    SiteData site; // its indexNowKey is the key the announcements carry
};
