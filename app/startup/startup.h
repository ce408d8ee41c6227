#pragma once
// Start-up's reading of the data files: the user data, the category file,
// the engine index rebuilt from the scripts and loaded back, and the
// messages the user must see. No window is touched here.
#include "catalogue/datafiles.h"
#include "startup/startupdata.h"
#include "state/messagestyle.h"

#include <QString>
#include <QVector>

struct StartupMessage {
    QString text;
    MsgStyle style = MsgPlain;
    QString title;
};

struct StartupOutcome {
    StartupData data;
    IndexResult index;
    QVector<StartupMessage> messages; // in the order they are shown
};

// The names of the two files start-up needs in AppDir that are missing.
QStringList MissingStartupFiles(const QString &appDir);
// Reads the user data and the category file, rebuilds the engine index from
// the scripts and loads it back, and collects the messages to show.
StartupOutcome ReadStartupFiles(const QString &appDir);

QString UpdateNoticeText(int expectedScriptCount);
// The message of a start whose data folder is empty or missing: it offers
// the update.
QString NoEngineScriptsText(const QString &appDir);
// " 57 engines available"
QString EnginesAvailableText(int count);
