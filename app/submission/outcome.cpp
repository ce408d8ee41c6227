/*
 * Turns an outcome's kind into two strings: code() gives a fixed lower-case name for files and
 * scripts, and note() gives a short cause for the report. Both switches name every Kind, so the
 * return after each one runs only when kind holds a number outside the enum.
 */
#include "submission/outcome.h"

QString EngineOutcome::code() const
{
    switch (kind) {
    // None is written as "not_posted" rather than after the enum value, so a stored code shows
    // that the engine was never posted to.
    case None: return QStringLiteral("not_posted");
    case Success: return QStringLiteral("success");
    case TimedOut: return QStringLiteral("timeout");
    case Skipped: return QStringLiteral("skipped");
    case ScriptError: return QStringLiteral("script_error");
    case TransferError: return QStringLiteral("transfer_error");
    case HttpError: return QStringLiteral("http_error");
    case PageError: return QStringLiteral("page_error");
    case PageNotLoaded: return QStringLiteral("page_not_loaded");
    case PageNotResponding: return QStringLiteral("page_not_responding");
    case NoScript: return QStringLiteral("no_script");
    case NotVisited: return QStringLiteral("not_visited");
    case MarkedFailed: return QStringLiteral("marked_failed");
    case Pending: return QStringLiteral("pending");
    case TryLater: return QStringLiteral("try_later");
    case KeyFileMissing: return QStringLiteral("key_file_missing");
    case KeyFileWrong: return QStringLiteral("key_file_wrong");
    case Refused: return QStringLiteral("refused");
    }
    // Reached only for a kind outside the enum.
    return QStringLiteral("unknown");
}

QString EngineOutcome::note() const
{
    switch (kind) {
    case None:
    // None and Success have no note, so ReportLine shows the engine's list text alone for them.
    case Success: return {};
    case TimedOut: return QStringLiteral("no answer in time");
    case Skipped: return QStringLiteral("skipped");
    case ScriptError: return QStringLiteral("script error");
    case TransferError: return QStringLiteral("connection failed");
    // HttpError is the only kind that reads httpStatus: a status of 503 gives "HTTP status 503".
    // For every other kind the field is ignored.
    case HttpError: return QStringLiteral("HTTP status %1").arg(httpStatus);
    case PageError: return QStringLiteral("page file could not be written");
    case PageNotLoaded: return QStringLiteral("page could not be loaded");
    case PageNotResponding: return QStringLiteral("page did not respond");
    case NoScript: return QStringLiteral("no script installed");
    case NotVisited: return QStringLiteral("not visited");
    case MarkedFailed: return QStringLiteral("marked failed");
    case Pending: return QStringLiteral("pending: received, the key is still to be checked");
    case TryLater: return QStringLiteral("try later: too many requests");
    case KeyFileMissing: return QStringLiteral("key file missing; nothing sent");
    case KeyFileWrong: return QStringLiteral("key file wrong; nothing sent");
    case Refused: return QStringLiteral("refused before sending");
    }
    // A kind outside the enum has no note, like a success.
    return {};
}
