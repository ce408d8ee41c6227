/*
 * The texts and rules of the manual submission window, kept apart from its widgets. The auto-fill
 * strings are the site data passed through KeystrokeText, so that special characters are typed
 * literally. Button captions, explanations and hints all come from one table, indexed 0 to 4 for
 * F2 to F6. The marking functions walk the run's engine list and change only manual entries with
 * the given name. The size and layout functions work in twips.
 */
#include "manual/manuallogic.h"

#include "manual/keystrokes.h"
#include "state/textfile.h"

#include <QRect>

namespace {

struct AutoFillKeyText {
    const char *caption;
    const char *opening;
    const char *hint;
};

// The row order matches AutoFillKeys and the key number index + 2. The functions below index this
// table directly, so callers pass 0 to kAutoFillKeyCount - 1.
const AutoFillKeyText kAutoFill[kAutoFillKeyCount] = {
    {"F2 - Your Name", "To insert your name ", "Select a field on the form,  then press F2 to insert your name."},
    {"F3 -  E-Mail", "To insert your E-Mail address ",
     "Select a field on the form,  then press F3 to insert your E-Mail address."},
    {"F4 - Site Name", "To insert your site name ",
     "Select a field on the form,  then press F4 to insert your site name."},
    {"F5 - URL", "To insert the URL for your site ", "Select a field on the form,  then press F5 to insert your URL."},
    {"F6 - Description", "To insert the description for your site ",
     "Select a field on the form,  then press F6 to insert your site description."},
};

bool IsManualEngineNamed(const RunEngine &engine, const QString &engineName)
{
    return engine.isManual() && engine.name == engineName;
}

} // namespace

AutoFillKeys BuildAutoFillKeys(const SiteData &site)
{
    // Values are given in the field order of AutoFillKeys. The description appears twice: once as
    // written, and once through OneLineText before bracing.
    return {KeystrokeText(site.submitter), KeystrokeText(site.email), KeystrokeText(site.siteTitle),
            KeystrokeText(site.siteUrl), KeystrokeText(site.description),
            KeystrokeText(OneLineText(site.description))};
}


QString AutoFillButtonCaption(int index) { return QString::fromLatin1(kAutoFill[index].caption); }

QString AutoFillExplanation(int index)
{
    // For index 2 this ends with "F4 on the keyboard".
    return QString::fromLatin1(kAutoFill[index].opening)
        + QStringLiteral("place the cursor inside the box you wish to fill then press ")
        + QStringLiteral("F%1 on the keyboard").arg(index + 2);
}

QString AutoFillHint(int index) { return QString::fromLatin1(kAutoFill[index].hint); }

QString ManualCaption(const QString &appTitle) { return appTitle + QStringLiteral(" - Manual Submission"); }

QString PageHint()
{
    return QStringLiteral("When the page has loaded,  use the submission form below to submit to this engine "
                          "manually,  then click on the 'next engine' button at the base of this form to move to "
                          "the next engine.");
}

QString StartHint()
{
    return QStringLiteral("To start manual Submission select the 'Start Submission' Button at the base of this "
                          "form.  To skip manual submission use the 'Exit' button at any time. ");
}

QString ReloadHint() { return QStringLiteral("Use Reload to return the the initial start-up form for this engine."); }

QString EngineHeading(const ManualEngine &engine)
{
    // "NA" stands for no display text.
    if (engine.description != QLatin1String("NA"))
        return engine.description;
    return QStringLiteral("Submission to: ") + engine.name;
}

QString CompletionText()
{
    return QStringLiteral("Manual Submission has been completed - click ok to complete Automatic Submission.");
}

QString ExitQuestion() { return QStringLiteral("Are you sure you want to exit?"); }

std::optional<QString> TransferStatusText(int stateCode, bool fromEvent)
{
    // Code 2 and any unlisted code return nothing, so the Status line keeps its text. fromEvent
    // only changes the text for code 0.
    switch (stateCode) {
    case 0: return QStringLiteral("No transfer is in progress at present") + (fromEvent ? QStringLiteral("\"") : QString());
    case 1: return QStringLiteral("Form Transfer has been initiated");
    case 3: return QStringLiteral("Data is being transferred from Search Engine");
    case 4: return QStringLiteral("An error occured during the data transfer!");
    case 5: return QStringLiteral("Document received.");
    default: return std::nullopt;
    }
}

bool MarkManualVisited(RunLists &lists, const QString &engineName)
{
    // Only the first matching manual engine is marked, and the search stops there.
    for (RunEngine &engine : lists.engines) {
        if (IsManualEngineNamed(engine, engineName)) {
            engine.outcome = {EngineOutcome::Success, 0};
            return true;
        }
    }
    return false;
}

void MarkManualFailed(RunLists &lists, const QString &engineName)
{
    // Unlike MarkManualVisited, this marks every matching manual engine, not just the first.
    if (engineName.isEmpty())
        return;
    for (RunEngine &engine : lists.engines)
        if (IsManualEngineNamed(engine, engineName))
            engine.outcome = {EngineOutcome::MarkedFailed, 0};
}

QSize SnappedManualSize(QSize twips)
{
    QSize s = twips;
    // Only a dimension under its minimum changes, and it snaps to a value above that minimum: 4000
    // wide becomes 4300, while 4200 stays as it is.
    if (s.width() < 4200)
        s.setWidth(4300);
    if (s.height() < 1800)
        s.setHeight(1900);
    return s;
}

ManualLayout LayOutManual(QSize twips)
{
    // Every rectangle is measured from the outer size. For 6000 x 4000 the view is 5900 x 1800 at
    // y 1050, the bottom row sits at y 2950, Next starts at x 4450 and Failed at x 2900.
    const int w = twips.width(), h = twips.height();
    ManualLayout l;
    l.label2 = QRect(10, 625, w - 100, 375);
    l.view = QRect(0, 1050, w - 100, h - 2200);
    l.status = QRect(1000, h - 1050, w - 4200, 315);
    l.exitButton = QRect(10, h - 1050, 855, 315);
    l.nextButton = QRect(w - 1550, h - 1050, 1395, 315);
    l.failedButton = QRect(w - 3100, h - 1050, 1485, 315);
    return l;
}
