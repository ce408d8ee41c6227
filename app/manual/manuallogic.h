#pragma once
// The rules of the manual submission window, apart from its widgets: its
// texts, the keystroke strings, how visiting or failing an engine marks the
// run's entries, and the size limits.
#include "catalogue/engines.h"
#include "submission/runlists.h"
#include "state/sitedata.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

// The five auto-fill strings, typed by F2 to F6.
struct AutoFillKeys {
    QString name;        // F2
    QString email;       // F3
    QString title;       // F4
    QString url;         // F5
    QString description; // F6
    // F6 into a one-line field, where a line break would send the form: each
    // line break (CR LF, CR or LF) typed as a blank.
    QString descriptionOneLine;
};
AutoFillKeys BuildAutoFillKeys(const SiteData &site);

// The auto-fill keys F2..F6 in button order (index 0 = F2).
constexpr int kAutoFillKeyCount = 5;
QString AutoFillButtonCaption(int index);
// The explanation a click on an auto-fill button shows, and the hint the
// mouse over it sets.
QString AutoFillExplanation(int index);
QString AutoFillHint(int index);
inline const QString kAutoFillTitle = QStringLiteral("Auto-Fill");

QString ManualCaption(const QString &appTitle);
QString PageHint();
QString StartHint();
QString ReloadHint();
// The heading for an engine: its display text, or "Submission to: " and
// its name when it has none ("NA").
QString EngineHeading(const ManualEngine &engine);
QString CompletionText();
inline const QString kCompletionTitle = QStringLiteral("Finished Manual Submissions!");
QString ExitQuestion();

// The Status line for a transfer state code; nothing for a code that leaves
// the line as it is. The event's text for code 0 ends in a double quote.
std::optional<QString> TransferStatusText(int stateCode, bool fromEvent);

// Visiting an engine counts as success for the first chosen manual engine
// of that name. Returns whether one was chosen.
bool MarkManualVisited(RunLists &lists, const QString &engineName);
// "Failed Submission": every chosen manual engine of that name is marked
// failed. No engine (empty name): nothing.
void MarkManualFailed(RunLists &lists, const QString &engineName);

// The window's outer size in twips after a resize: too narrow snaps to
// 4300 wide, too low to 1900 high.
QSize SnappedManualSize(QSize twips);

// Where the controls go for an outer size W x H (twips).
struct ManualLayout {
    QRect label2, view, status, exitButton, nextButton, failedButton;
};
ManualLayout LayOutManual(QSize twips);
