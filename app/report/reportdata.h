#pragma once
// What the report shows: every chosen engine with its outcome, and the site
// data of the run.
#include <QString>
#include <QVector>
#include <array>

struct ReportEntry {
    QString text;     // as the engine list showed it (manual engines end in "~")
    bool success = false;
    QString note;     // why a failed engine failed, when known
};

struct ReportData {
    QVector<ReportEntry> entries;
    int runStartTime = 0; // whole seconds since midnight
    QString appTitle;
    QString siteTitle;
    QString siteUrl;
    QString email;
    std::array<QString, 4> keywords;
};
