#pragma once
// The start-up sequence: titles, splash, the data directory, the first-run
// check, reading the data files and the messages about them. What it read
// goes back to the caller, which hands it to the main window.
#include "startup/startupdata.h"

#include <QString>
#include <functional>
#include <optional>

// The first-run setup: obtains the missing files in appDir and returns when
// both are written and its downloads have returned (true), or when the user
// gave up (false; it has told the user).
using FirstRunSetupFunction = std::function<bool(const QString &appDir, bool userDataPresent, bool catalogPresent)>;

struct StartupOptions {
    double splashSeconds = 10; // how long the splash stays (whole-second deadline)
    QString appDir = {};       // the program folder; empty: the current folder
    // Without it, a missing file ends start-up with a message.
    FirstRunSetupFunction firstRun = {};
};

// Runs start-up. Returns nothing when the program must end (the caller ends
// it); the messages have been shown.
std::optional<StartupData> RunStartup(const StartupOptions &options);
