#pragma once
// What start-up reads from the data files, ready for the main window to
// show.
#include "catalogue/engines.h"
#include "indexnow/endpointlist.h"

#include <QString>
#include <QStringList>

struct StartupData {
    QString email;               // userdata.kvx item 3 -> Text3
    int serverWaitSeconds = 0;   // item 5
    int feedbackWaitSeconds = 0; // item 6
    QStringList categories;      // the category block, in file order
    int expectedScriptCount = 0; // "egr" item, 0 when none
    bool sponsorPageDuringRun = false;
    bool sponsorPageAfterRun = false;
    EngineCatalogue catalogue;   // the engine index as loaded
    QVector<IndexNowEndpoint> indexNowEndpoints; // indexnow.kvx (none when it is missing)
    QStringList countries;       // the fixed country table
    QString selectedCountry;     // "United Kingdom"
};

// The fixed table of 229 countries, in the order they are added.
const QStringList &CountryTable();
