#pragma once
// The first run's download of the category file and the user data file it
// writes before. No window here: the progress window follows the steps.
#include "update/documentfetch.h"

#include <QString>
#include <functional>

// The steps the progress window shows, in order.
enum class CategoryStep {
    Connected,   // the document has begun to arrive
    NotConnected, // it began but then failed: "Connected" is taken back
    Loading,     // "Connection made - loading data"
    Updated,     // the document is complete
    Verified,    // the file is written
    Finished,
};

struct CategoryDownloadSteps {
    std::function<void(CategoryStep)> step;
    // The pause after a tick; the program waits until the whole second at
    // its start plus 3, or until cutShort says the transfer has failed.
    std::function<void(const std::function<bool()> &cutShort)> pause;
    GiveUpCheck givenUp;
};

struct CategoryDownloadOutcome {
    enum Status { Stored, GivenUp, NotStored };
    Status status = Stored;
    QString error; // NotStored: why
};

// Fetches address (no time limit until it begins to arrive: the user may
// give up; then limits.stallMs and limits.totalMs) and stores it as
// wizdata.kvx in appDir. An error page or a failed transfer is never
// stored, and never shown as "Connected".
CategoryDownloadOutcome DownloadCategoryFile(HtmlView *view, const QString &address, const QString &appDir,
                                             const CategoryDownloadSteps &steps, const FetchLimits &limits);

// The pause of the first run: yields until the whole second at its start
// plus 3 (two to three seconds), or until cutShort is true.
void PauseThreeSeconds(const std::function<bool()> &cutShort = {});

// Writes userdata.kvx as the first run does: the address typed, waits 45
// and 6.
bool WriteFirstRunUserData(const QString &appDir, const QString &appTitle, const QString &email,
                           QString *error = nullptr);
// The address to prefill the welcome window with: the third item of an
// existing userdata.kvx after its two heading lines; empty when unreadable.
QString UserDataEmail(const QString &appDir);
