#pragma once
// What the report shows: every chosen engine with its outcome, and the site
// data of the run.
#include "state/sitedata.h"

#include <QString>
#include <QVector>

struct ReportEntry {
    QString text;     // as the engine list showed it (manual engines end in "~")
    bool success = false;
    QString note;     // why a failed engine failed, when known
    bool pending = false; // received, not yet confirmed (an IndexNow key still to be checked)
};

struct ReportData {
    QVector<ReportEntry> entries;
    int runStartTime = 0; // whole seconds since midnight
    QString appTitle;
    SiteData site;
};
