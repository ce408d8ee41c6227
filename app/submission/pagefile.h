#pragma once
// The run's temporary page file: "tmp" + N + ".htm" in AppDir, N drawn at
// random from 0 to 499 until the name is free.
#include <QString>
#include <functional>

struct PageFileChoice {
    bool ok = false;
    QString path;    // the page file, created with the line "File Open"
    QString error;   // why no page file could be made (for the user)
};

// Draws names with random() (a fraction in [0, 1)). Drawing is bounded: when
// many draws in a row meet existing files, the free names are looked for in
// order, and when all 500 are taken the choice fails.
PageFileChoice ChoosePageFile(const QString &appDir, const std::function<double()> &random);

// The message shown when no page file could be made.
QString PageFileProblemMessage(const PageFileChoice &choice);
