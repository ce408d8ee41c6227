#pragma once
// What a batch run tells a script: one record per chosen engine and the
// run's JSON document, the plan of a dry run, and the engine list.
#include "batch/batchoptions.h"
#include "submission/formposter.h"
#include "submission/formrequest.h"
#include "submission/indexnowstep.h"
#include "catalogue/engines.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>
#include <optional>

// What an IndexNow endpoint was sent and answered.
struct BatchIndexNowResult {
    bool isIndexNow = false;
    QVector<IndexNowSent> requests; // one per request, with its addresses and answer
    QString outcome;                // "accepted", "pending", ... or why nothing was sent
};

// One chosen engine's result.
struct BatchEngineResult {
    QString name;
    QString type;
    EngineOutcome outcome;
    PostResult post;     // how its post went (empty when it was not posted)
    QString address;     // where its form is sent
    QByteArray method;   // as its form says
    QString reason;      // the report's wording (empty on success)
    BatchIndexNowResult indexNow = {};
};

// A word for an engine's result in the JSON ("success", "timeout",
// "interrupted", "not_posted", ...).
QString OutcomeCode(const BatchEngineResult &result);

// The run as a whole, for its JSON document.
struct BatchRunRecord {
    QString programTitle;
    QString version;
    QString siteTitle;
    QString siteUrl;
    QDateTime started;
    QDateTime ended;
    BatchOptions options;
    double serverWaitSeconds = 0;
    double feedbackWaitSeconds = 0;
    int exitStatus = 0;
    QString stoppedBy; // "SIGINT", "SIGTERM", or empty
    qint64 ledgerRunId = 0; // the run's id in the submission ledger (0: not recorded)
    QStringList leftOut;    // engines --skip-recent left out
    QVector<BatchEngineResult> engines;
};
QByteArray RunJson(const BatchRunRecord &run);

// What a dry run would announce to an IndexNow endpoint.
struct IndexNowPlanned {
    QString postAddress;
    IndexNowAddressList list;
};

// One engine of a dry run; an IndexNow endpoint has its addresses instead
// of a form.
struct PlannedPost {
    QString name;
    QString type;
    FormRequest request;
    std::optional<IndexNowPlanned> indexNow = std::nullopt;
};
// What --dry-run prints for one engine.
QByteArray DryRunText(const PlannedPost &post);
// What --dry-run --json writes: every request that would be sent.
QByteArray PlanJson(const BatchRunRecord &run, const QVector<PlannedPost> &posts);

// One line of --list-engines.
struct ListedEngine {
    QString name;
    QString type;  // empty for a manual engine
    EngineKind kind = EngineKind::Automatic;
    bool isManual() const { return kind == EngineKind::Manual; }
    // As the engine list draws it (manual engines end in "~").
    QString listText() const { return EngineListText(name, kind); }
};
QByteArray EngineListText(const QVector<ListedEngine> &engines);
QByteArray EngineListJson(const QVector<ListedEngine> &engines);
QByteArray TypeListText();
QByteArray TypeListJson();
