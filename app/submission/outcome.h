#pragma once
// How the post to one engine ended, kept on the engine's entry of the run so
// that the report can say why an engine failed.
#include <QString>

struct EngineOutcome {
    enum Kind {
        None,              // nothing recorded (manual engines, or not reached)
        Success,           // the server answered in time with a good status
        TimedOut,          // no answer within the server wait
        Skipped,           // the user skipped the engine
        ScriptError,       // the script is missing, unreadable or broken
        TransferError,     // the connection was refused or dropped
        HttpError,         // the answer carried an HTTP status of 400 or above
        PageError,         // the page file could not be written
        PageNotLoaded,     // the local page itself failed to load
        PageNotResponding, // the view's page process stopped answering
        NoScript,          // the engine has no row in the engine catalogue
        NotVisited,        // a manual engine the manual window never showed
        MarkedFailed,      // a manual engine the user marked "Failed Submission"
        // IndexNow endpoints:
        Pending,        // 202: received, the key still to be checked; neither success nor failure
        TryLater,       // 429, and a wait longer than the run allows
        KeyFileMissing, // the site does not serve the key file: nothing was sent
        KeyFileWrong,   // the key file holds something else: nothing was sent
        Refused,        // an address or setting refused before anything was sent
    };
    Kind kind = None;
    int httpStatus = 0;

    bool succeeded() const { return kind == Success; }
    // A pending endpoint has not failed: a later run asks again.
    bool pending() const { return kind == Pending; }
    bool failed() const { return kind != None && kind != Success && kind != Pending; }
    // A short note for the report ("no answer in time", "HTTP status 500").
    QString note() const;
    // The outcome's name for files and scripts ("success", "timeout", ...).
    QString code() const;
};
