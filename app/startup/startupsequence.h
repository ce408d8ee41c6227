#pragma once
// The start-up sequence of the main window: titles, splash, the data
// directory, the first-run check, reading the data files, the engine list,
// the update notice, caption and counter.
class Form2;

struct StartupOptions {
    double splashSeconds = 10; // how long the splash stays (whole-second deadline)
};

// Runs start-up for the main window, which stays hidden. Returns false when
// the program must end (the caller ends it); the messages have been shown.
bool RunStartup(Form2 &mainWindow, const StartupOptions &options);
