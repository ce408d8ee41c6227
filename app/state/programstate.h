#pragma once
// The program-wide records shared by every window: ProgramState and
// SubmissionInfo. Both live for the whole process; nothing here is saved.
#include <QString>
#include <array>
#include <cstdint>

struct ProgramState {
    QString ProductTitle;
    QString AppTitle;
    QString AppDir;            // current directory at start-up, never changed later
    int IconFrame = 0;         // 0..7, shared by every animated window
    int ServerWaitSeconds = 0; // 30..600
    int FeedbackWaitSeconds = 0; // 3..300
    int32_t RunStartTime = 0;  // whole seconds since midnight
    bool ManualPending = false;
    int ManualEngineCount = 0;
    bool UserDataPresent = false;
    bool CatalogPresent = false;
    bool AdPage1 = false;
    bool AdPage2 = false;
    int EngineCount = 0;
    bool CatalogArrived = false;
    bool CatalogRetrieved = false;

    // Fields of the automatic submission window.
    bool UploadPhase = false;
    int32_t ReplyTime = 0;
    bool SkipRequested = false;
    QString ActiveEngineName;
    QString DisplayUrl;
    bool SubmitOk = false;
    int ReplyShowDelay = 0;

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

struct SubmissionInfo {
    QString submitter;
    QString email;
    QString siteTitle;
    QString siteUrl;
    QString category;
    QString state;
    QString country;
    QString description;
    std::array<QString, 4> keywords;
};

ProgramState &programState();
SubmissionInfo &submissionInfo();
// Puts both records back to their empty start values (tests).
void resetProgramState();

// An integer as text, with one leading blank when it is not negative.
QString SpacedNumber(long long n);
// Steps the shared icon frame 0..7 and returns the new value.
int AdvanceIconFrame();

inline const char *kProductTitle = "Korvane Postrider V2.01d";
