#pragma once
// The start-up sequence: titles, splash, the data directory, the first-run
// check, reading the data files and the messages about them. What it read
// goes back to the caller, which hands it to the main window.
#include "startup/startupdata.h"

#include <optional>

struct StartupOptions {
    double splashSeconds = 10; // how long the splash stays (whole-second deadline)
};

// Runs start-up. Returns nothing when the program must end (the caller ends
// it); the messages have been shown.
std::optional<StartupData> RunStartup(const StartupOptions &options);
