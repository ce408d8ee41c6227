/*
 * Supplies fixed sample rows for the ledger tests: SampleRun builds a run whose site record is
 * turned into JSON by SiteDataJson and whose options hold waits, concurrency and a selection, and
 * SampleSubmission builds one judged engine row whose kind, outcome, status and sizes follow from
 * its name, verdict and position.
 */
#pragma once
// Rows the ledger tests and the recorder helper build: a run of a site and
// a judged engine with every field set, so that a field the ledger drops
// shows up when it is read back.
#include "ledger/ledgerrows.h"
#include "ledger/ledgersite.h"

#include <QJsonArray>

inline LedgerRun SampleRun(const QString &siteAddress, const QDateTime &started, RunMode mode = RunMode::Window)
{
    SiteData site;
    site.submitter = "Ann";
    site.email = "ann@example.com";
    site.siteTitle = "Ann's Garden";
    site.siteUrl = siteAddress;
    site.category = "Home";
    site.state = "Kent";
    site.country = "UK";
    // The description mixes a comma, a line break and double quotes, so a read-back comparison
    // notices if any of them is altered.
    site.description = "Roses,\nand \"tulips\"";
    site.keywords = {"roses", "tulips", "seeds", "soil"};
    LedgerRun run;
    run.started = started;
    run.mode = mode;
    run.programVersion = "2.01d";
    run.siteAddress = siteAddress;
    run.siteTitle = site.siteTitle;
    run.siteData = SiteDataJson(site);
    run.options = QJsonObject{{"serverWait", 45},
                              {"feedbackWait", 6},
                              {"concurrency", 8},
                              {"selection", QJsonArray{"Alpha", "Bravo"}}};
    return run;
}

inline LedgerSubmission SampleSubmission(qint64 runId, int position, const QString &engine, Verdict verdict,
                                         const QDateTime &judged)
{
    LedgerSubmission s;
    s.runId = runId;
    s.position = position;
    s.judged = judged;
    s.engineName = engine;
    s.engineType = "SPIDER";
    // A trailing '~' marks a manual engine: "Delta~" gives Manual, "Alpha" gives Automatic.
    s.kind = engine.endsWith('~') ? EngineKind::Manual : EngineKind::Automatic;
    s.postedTo = "http://engine.example/add?x=" + QString::number(position);
    s.method = "POST";
    s.verdict = verdict;
    // Succeeded gives "success" and status 200; Failed gives "http_error", reason "HTTP status
    // 500" and status 500; any other verdict gives "not_posted", an empty reason and status 200.
    s.outcome = verdict == Verdict::Succeeded ? "success" : verdict == Verdict::Failed ? "http_error" : "not_posted";
    s.reason = verdict == Verdict::Failed ? "HTTP status 500" : QString();
    s.httpStatus = verdict == Verdict::Failed ? 500 : 200;
    s.finalAddress = "http://engine.example/thanks";
    // Both values grow with position, so position 2 gives 3.25 seconds and 1002 bytes and no two
    // rows of a run match.
    s.seconds = 1.25 + position;
    s.answerBytes = 1000 + position;
    return s;
}
