/*
 * Runs the first-run download of the category file through a DocumentRequest, reporting each
 * CategoryStep and pausing after most of them, then stores the document as wizdata.kvx. It also
 * writes userdata.kvx and reads the address back from it. The step and pause callbacks are
 * optional, and the pause after Connected is cut short when the transfer fails or the user gives
 * up.
 */
#include "update/categorydownload.h"

#include "catalogue/datafiles.h"
#include "htmlview/htmlview.h"
#include "state/clock.h"
#include "state/textfile.h"
#include "state/wait.h"

#include <cmath>

namespace {
void Step(const CategoryDownloadSteps &steps, CategoryStep s)
{
    if (steps.step)
        steps.step(s);
}

void Pause(const CategoryDownloadSteps &steps, const std::function<bool()> &cutShort = {})
{
    if (steps.pause)
        steps.pause(cutShort ? cutShort : [] { return false; });
}
} // namespace

CategoryDownloadOutcome DownloadCategoryFile(HtmlView *view, const QString &address, const QString &appDir,
                                             const CategoryDownloadSteps &steps, const FetchLimits &limits)
{
    CategoryDownloadOutcome out;
    // A start limit of -1 lets the arrival wait run until arrival, the end of the retrieval, or
    // giving up; the stall and total limits apply to the rest of the transfer.
    DocumentRequest request(view, address, {-1, limits.stallMs, limits.totalMs}, steps.givenUp);
    // "Connected" the moment the answer begins; the rest arrives during the
    // pause, which a failure cuts short.
    const bool connected = request.awaitArrival([&] { Step(steps, CategoryStep::Connected); });
    if (connected) {
        Pause(steps, [&] { return request.failedSoFar() || (steps.givenUp && steps.givenUp()); });
        if (!request.failedSoFar()) {
            Step(steps, CategoryStep::Loading);
            YieldOnce();
        }
    }
    const FetchedDocument doc = request.finish();
    // Giving up is checked again because the user may stop after the transfer completed; nothing
    // is then stored.
    if (doc.status == FetchedDocument::GivenUp || (steps.givenUp && steps.givenUp())) {
        out.status = CategoryDownloadOutcome::GivenUp;
        return out;
    }
    if (doc.status != FetchedDocument::Arrived) {
        // NotConnected is reported only when Connected was, so the window takes back only what it
        // showed.
        if (connected)
            Step(steps, CategoryStep::NotConnected);
        out.status = CategoryDownloadOutcome::NotStored;
        out.error = doc.reason.isEmpty() ? QStringLiteral("nothing arrived") : doc.reason;
        return out;
    }
    Step(steps, CategoryStep::Updated);
    Pause(steps);
    QString error;
    // StoredDocumentBytes appends CR LF to the document before it is written.
    if (!WriteFileAtomically(AppFilePath(appDir, QStringLiteral("wizdata.kvx")), StoredDocumentBytes(doc.bytes),
                             &error)) {
        out.status = CategoryDownloadOutcome::NotStored;
        out.error = error;
        return out;
    }
    Step(steps, CategoryStep::Verified);
    YieldOnce();
    Pause(steps);
    Step(steps, CategoryStep::Finished);
    YieldOnce();
    Pause(steps);
    return out;
}

void PauseThreeSeconds(const std::function<bool()> &cutShort)
{
    const double start = programClock().secondsSinceMidnight();
    // Starting at 10.4 seconds waits 2.6 seconds, until 13.0; starting at exactly 10.0 waits the
    // full 3 seconds.
    const double wait = std::floor(start) + 3 - start;
    WaitUntil([&] {
        return SecondsBetween(start, programClock().secondsSinceMidnight()) >= wait || (cutShort && cutShort());
    });
}

bool WriteFirstRunUserData(const QString &appDir, const QString &appTitle, const QString &email, QString *error)
{
    return WriteUserDataFile(appDir, QStringLiteral("Created using ") + appTitle, email, QStringLiteral("45"),
                             QStringLiteral("6"), error);
}

QString UserDataEmail(const QString &appDir)
{
    QByteArray bytes;
    if (!ReadRegularFile(AppFilePath(appDir, QStringLiteral("userdata.kvx")), kUserDataFileBytes, bytes)
        || LooksBinary(bytes))
        return {};
    TextReader reader(DecodeFileText(bytes));
    QString line, email;
    reader.ReadTextLine(line);
    reader.ReadTextLine(line);
    reader.ReadItem(email);
    // An address that runs to the end of the part read was cut there.
    if (reader.atEnd() && bytes.size() == kUserDataFileBytes)
        return {};
    return email;
}
