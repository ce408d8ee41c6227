#pragma once
// The program-wide record shared by every window: the settings, titles and
// the few flags that several windows set and read. It lives for the whole
// process; nothing here is saved. The site's data travels as SiteData, the
// run keeps its own working state.
#include <QString>
#include <cstdint>

struct ProgramState {
    QString ProductTitle;
    QString AppTitle;
    QString AppDir;            // the program folder chosen at start-up, never changed later
    int IconFrame = 0;         // 0..7, shared by every animated window
    int ServerWaitSeconds = 0; // 30..600
    int FeedbackWaitSeconds = 0; // 3..300
    // Manual engines are in the engine list and their phase is not over: set
    // by the main window's box, cleared by the manual window, read by the run.
    bool ManualPending = false;
    bool UserDataPresent = false;
    bool CatalogPresent = false;
    // Sponsor pages from the maker's server: one shown at the start of a run
    // and between posts (category line "ad1"), one after the run ("ad2").
    bool SponsorPageDuringRun = false;
    bool SponsorPageAfterRun = false;

    // Settings of the build, overridable on the command line.
    QString MakerServer;   // base address, no trailing slash
    QString MakerContact;  // contact e-mail address

    // Waits that are not user options (splash, sponsor pages, catalogue
    // refresh). Tests shorten them; the program uses the defaults.
    double SplashSeconds = 10;
    double AdPageSeconds = 10;
    double CategoryRefreshSeconds = 30;
    double ChecklistSeconds = 15;

    // Absolute address of a path on the maker's web server ("/wizard/...").
    QString MakerUrl(const QString &path) const;
};

ProgramState &programState();
// Puts the record back to its start values (tests).
void resetProgramState();

// An integer as text, with one leading blank when it is not negative.
QString SpacedNumber(long long n);
// Steps the shared icon frame 0..7 and returns the new value.
int AdvanceIconFrame();

inline const char *kProductTitle = "Korvane Postrider V" KORPOST_VERSION;
