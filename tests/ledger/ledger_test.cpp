// The submission ledger: its schema, what it keeps and gives back, the
// choices of later runs, its evidence and its budget, and how it behaves
// when the file or the folder is not what it should be.
#include "gtest_qt.h"
#include "ledger/ledger.h"
#include "ledger/ledgerexport.h"
#include "ledger/ledgersite.h"
#include "ledgerfixture.h"
#include "writefault.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A fixed instant in UTC, so run times, cut-offs and time-derived names come out the same on every
// run; the damaged-copy suffix expected below is this instant written as year, month, day, then
// hour, minute, second.
const QDateTime kNow(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

// Counts back from kNow, not from the wall clock, so daysAgo(30) is exactly thirty days before the
// fixed instant and can sit on a cut-off.
QDateTime daysAgo(int days) { return kNow.addDays(-days); }

// Gives an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncate replaces any earlier content, and empty bytes leave a zero-length file. ASSERT_TRUE in
// a void helper returns only from this helper, and the calling test goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Keeps only the permission bits, so 0700 or 0600 compare directly; a path that stat cannot reach
// gives 0, which never equals an expected mode.
mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// A statement run on the file from outside the ledger, on a connection of
// its own: the first value it gives.
QVariant outsideQuery(const QString &path, const QString &statement)
{
    // Stays null when the file cannot be opened, when the statement fails, or when it yields no
    // row.
    QVariant value;
    {
        // The connection and query live in the inner block so that both are destroyed before
        // removeDatabase; Qt warns when a connection that is still in use is removed. Because the
        // name "probe" is fixed, two calls cannot overlap.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "probe");
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(statement) && q.next())
                value = q.value(0);
        }
    }
    // Leaves no named connection behind, so the next call can add "probe" again.
    QSqlDatabase::removeDatabase("probe");
    return value;
}

QVariant pragma(const QString &path, const QString &name) { return outsideQuery(path, "PRAGMA " + name); }

// Records one run of a site with the given engines and verdicts.
qint64 recordRun(Ledger &ledger, const QString &site, const QDateTime &when,
                 const QVector<std::pair<QString, Verdict>> &engines)
{
    // SampleRun comes from the fixture and fills the site fields that later tests read back.
    LedgerRun run = SampleRun(site, when);
    // EXPECT_GT does not stop the helper, so a ledger that is off still gets its submissions tried
    // with id 0.
    const qint64 id = ledger.beginRun(run);
    EXPECT_GT(id, 0);
    // Positions follow the order of the list, starting at 0, and history reads them back in that
    // order.
    int position = 0;
    for (const auto &[name, verdict] : engines) {
        LedgerSubmission s = SampleSubmission(id, position++, name, verdict, when);
        // The ledger's problem text is printed only when a write is refused.
        EXPECT_TRUE(ledger.recordSubmission(s)) << ledger.problem().toStdString();
    }
    // Each run ends a minute after it started, so ended is always valid for runs made here.
    ledger.endRun(id, when.addSecs(60));
    return id;
}

// The head and the total are equal, so nothing is cut and exactly bytes bytes count against the
// budget; evidenceOf(1000) is a 1000-byte answer of 'x' with no headers or screenshot.
EvidenceInput evidenceOf(qint64 bytes)
{
    EvidenceInput e;
    e.answerHead = QByteArray(bytes, 'x');
    e.answerTotalBytes = bytes;
    return e;
}

// Each test gets its own temporary folder, removed afterwards; ledgerPath is the file name the
// ledger is expected to create inside it.
class LedgerTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString folder() const { return dir.path(); }
    QString ledgerPath() const { return dir.filePath("ledger.sqlite"); }
};
} // namespace

TEST(NormalisedSiteAddress, OneFormPerSite)
{
    const struct {
        const char *given;
        const char *normal;
    } cases[] = {
        {"http://example.com", "http://example.com"},
        {"http://example.com/", "http://example.com"},
        {"HTTP://Example.COM/", "http://example.com"},
        {"http://example.com:80/", "http://example.com"},
        {"https://example.com:443/shop/", "https://example.com/shop"},
        {"https://example.com:80/", "https://example.com:80"},
        {"http://example.com:8080/", "http://example.com:8080"},
        {"http://example.com/Shop/Roses//", "http://example.com/Shop/Roses"},
        {"http://example.com/a?Q=1", "http://example.com/a?Q=1"},
        {"http://example.com/#top", "http://example.com"},
        {"  www.example.com  ", "http://www.example.com"},
        {"example.com:8080/x/", "http://example.com:8080/x"},
        {"", ""},
        {"not an address", "not an address"},
    };
    // The given text is printed with a failure so the failing case can be told apart.
    for (const auto &c : cases)
        EXPECT_EQ(NormalisedSiteAddress(c.given), QString(c.normal)) << c.given;
}

TEST_F(LedgerTest, FreshLedgerHasTheSchemaInWalMode)
{
    // Opened again while it holds no run yet, then by a second connection.
    for (const Ledger::Check check : {Ledger::Check::Daily, Ledger::Check::Daily, Ledger::Check::JustChecked}) {
        // No budget is passed, so the saved or default budget applies; the check mode varies per
        // pass, and the last pass uses JustChecked.
        Ledger ledger(folder(), std::nullopt, QDateTime::currentDateTimeUtc(), check);
        ASSERT_TRUE(ledger.isOpen()) << ledger.problem().toStdString();
        // A fresh or reopened sound ledger has nothing to tell the user.
        EXPECT_TRUE(ledger.takeProblem().isEmpty());
    }
    // Read through a separate connection, so it reflects what is on disk, not what the ledger
    // holds in memory.
    EXPECT_EQ(pragma(ledgerPath(), "user_version").toInt(), Ledger::kSchemaVersion);
    EXPECT_EQ(pragma(ledgerPath(), "journal_mode").toString(), QString("wal"));
}

// An empty file is a database of schema 0 and is taken forward; a file of
// a newer schema is left alone and the ledger is off with the reason.
TEST_F(LedgerTest, MigratesForwardAndLeavesNewerSchemasAlone)
{
    // A zero-length file, which SQLite opens as an empty database whose user_version is 0.
    writeFile(ledgerPath(), QByteArray());
    {
        Ledger ledger(folder());
        ASSERT_TRUE(ledger.isOpen()) << ledger.problem().toStdString();
        // Recording a run proves the migrated file can be written.
        recordRun(ledger, "http://a.example", kNow, {{"Alpha", Verdict::Succeeded}});
    }
    EXPECT_EQ(pragma(ledgerPath(), "user_version").toInt(), Ledger::kSchemaVersion);
    EXPECT_TRUE(pragma(ledgerPath(), QString("user_version = %1").arg(Ledger::kSchemaVersion + 1)).isNull());
    // Snapshot of the newer file, to prove later that opening it wrote nothing.
    const QByteArray before = readFile(ledgerPath());
    // The newer file is neither migrated nor treated as damaged: the ledger stays off, gives the
    // reason, and keeps no damaged copy.
    Ledger newer(folder());
    EXPECT_FALSE(newer.isOpen());
    EXPECT_TRUE(newer.takeProblem().contains("newer version of the program"));
    EXPECT_TRUE(newer.damagedKeptAs().isEmpty());
    // Byte-for-byte equality shows that opening a newer schema neither renamed nor rewrote the
    // file.
    EXPECT_EQ(readFile(ledgerPath()), before);
}

// The settings live in the ledger: defaults until saved, kept for the next
// ledger, out-of-range values held to their range, and a ledger of schema
// 1 (no settings table, answers as whole files) taken forward with its
// runs intact.
TEST_F(LedgerTest, SettingsAreKeptAndAnOlderLedgerGainsThem)
{
    qint64 runId = 0;
    {
        Ledger ledger(folder());
        // With no settings saved, every field equals its default.
        EXPECT_EQ(ledger.settings(), LedgerSettings{});
        EXPECT_EQ(ledger.settings().skipRecentDays, 30);
        // The default budget is 200 MiB, 209715200 bytes.
        EXPECT_EQ(ledger.evidenceBudgetBytes(), 200LL * 1024 * 1024);
        runId = recordRun(ledger, "http://a.example", kNow, {{"Alpha", Verdict::Succeeded}});
    }
    // Back to schema 1, as an earlier program left it.
    {
        // Its own connection name, so it does not clash with "probe" used by outsideQuery.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "downgrade");
        db.setDatabaseName(ledgerPath());
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // Drops the index first, then the settings table, then the three evidence location
        // columns, and sets user_version to 1, in that order. Each step must succeed or the test
        // stops.
        for (const char *undo : {"DROP INDEX submissions_accepted_indexnow", "DROP TABLE settings",
                                 "ALTER TABLE submissions DROP COLUMN evidence_answer_offset",
                                 "ALTER TABLE submissions DROP COLUMN evidence_headers_offset",
                                 "ALTER TABLE submissions DROP COLUMN evidence_headers_bytes", "PRAGMA user_version = 1"})
            ASSERT_TRUE(q.exec(undo)) << undo << " " << q.lastError().text().toStdString();
    }
    // Called after the block has destroyed the query and the connection, as with outsideQuery.
    QSqlDatabase::removeDatabase("downgrade");
    {
        Ledger ledger(folder());
        ASSERT_TRUE(ledger.isOpen()) << ledger.problem().toStdString();
        // No settings table exists at version 1, so after migration the defaults come back.
        EXPECT_EQ(ledger.settings(), LedgerSettings{});
        // The run recorded before the downgrade is still readable after migrating forward.
        EXPECT_TRUE(ledger.runHistory(runId).has_value());
        // This first save is overwritten by the next one; the next one's days lie one past the
        // maximum and are expected back as the maximum.
        EXPECT_TRUE(ledger.saveSettings({0, 5}));
        EXPECT_TRUE(ledger.saveSettings({LedgerSettings::kMaxSkipRecentDays + 1, 7}));
    }
    // Checked by a separate connection after the ledger has closed, so the migrated version is on
    // disk.
    EXPECT_EQ(pragma(ledgerPath(), "user_version").toInt(), Ledger::kSchemaVersion);
    // The index of accepted IndexNow announcements came back with the steps.
    EXPECT_TRUE(outsideQuery(ledgerPath(), "SELECT sql FROM sqlite_schema WHERE name = 'submissions_accepted_indexnow'")
                    .toString()
                    .contains("engine_type = 'INDEXNOW'"));
    // A new ledger proves the settings came from the file and not from the earlier object.
    Ledger again(folder());
    EXPECT_EQ(again.settings().skipRecentDays, LedgerSettings::kMaxSkipRecentDays);
    EXPECT_EQ(again.settings().evidenceBudgetMegabytes, 7);
    // No budget given: the one saved; a budget given wins.
    EXPECT_EQ(again.evidenceBudgetBytes(), 7LL * 1024 * 1024);
    // A budget passed to the constructor overrides the saved 7 MiB, even when it is smaller.
    EXPECT_EQ(Ledger(folder(), 1234).evidenceBudgetBytes(), 1234);
}

// A ledger of schema 4 checked a row's verdict against a list, for which
// SQLite builds a table for every row written. Its submissions table is
// made again: rows and ids kept, new ids after the highest ever given (not
// the highest left), the indexes back, and a row written without a table.
TEST_F(LedgerTest, SubmissionsTableMadeAgainKeepsRowsAndIds)
{
    // Three rows of one run; their ids are captured so the rebuild can be shown to keep them.
    qint64 runId = 0;
    QVector<qint64> ids;
    {
        Ledger ledger(folder());
        runId = recordRun(ledger, "http://a.example", kNow,
                          {{"Alpha", Verdict::Succeeded}, {"Bravo", Verdict::Failed}, {"Charlie", Verdict::NotJudged}});
        const std::optional<LedgerRunHistory> history = ledger.runHistory(runId);
        ASSERT_TRUE(history.has_value());
        for (const LedgerSubmission &s : history->submissions)
            ids << s.id;
    }
    ASSERT_EQ(ids.size(), 3);
    // EXPLAIN only compiles the insert and lists its bytecode, so no row is written; column 1 of
    // each bytecode row holds the opcode name.
    const QString insert = "EXPLAIN INSERT INTO submissions (run_id, position, judged, engine, engine_type, kind, "
                           "posted_to, method, outcome, verdict, reason, http_status, final_address, seconds, "
                           "answer_bytes, evidence_state, evidence_answer, evidence_headers, evidence_screenshot, "
                           "evidence_kept_bytes) VALUES (1, 0, '', '', '', 'manual', '', '', '', 'failed', '', 0, '', "
                           "0, 0, '', '', '', '', 0)";
    // Counts OpenEphemeral opcodes, each one a temporary table SQLite builds for a single insert;
    // 0 means the verdict check needs none.
    const auto tablesBuiltForARow = [&] {
        int built = 0;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "explain");
            db.setDatabaseName(ledgerPath());
            EXPECT_TRUE(db.open());
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(insert)) << q.lastError().text().toStdString();
            while (q.next())
                built += q.value(1).toString() == "OpenEphemeral";
        }
        QSqlDatabase::removeDatabase("explain");
        return built;
    };
    // The current schema checks the verdict without any temporary table.
    EXPECT_EQ(tablesBuiltForARow(), 0);
    // Back to schema 4, as the program before left it, its last row gone.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "downgrade");
        db.setDatabaseName(ledgerPath());
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        const QString version = QString::number(pragma(ledgerPath(), "schema_version").toInt() + 1);
        // Rewrites the verdict check from a chain of ORs into an IN list, the form that builds a
        // temporary table for each row, then deletes the highest id so that the highest id left is
        // lower than the highest ever given.
        const QStringList undo{
            "PRAGMA writable_schema = ON",
            "UPDATE sqlite_schema SET sql = replace(sql, 'verdict = ''succeeded'' OR verdict = ''failed'' OR "
            "verdict = ''not_judged''', 'verdict IN (''succeeded'', ''failed'', ''not_judged'')') "
            "WHERE name = 'submissions'",
            "PRAGMA schema_version = " + version,
            "PRAGMA writable_schema = OFF",
            QString("DELETE FROM submissions WHERE id = %1").arg(ids[2]),
            "PRAGMA user_version = 4",
        };
        // Every statement must succeed, or the downgrade is incomplete and the rest of the test
        // would mean nothing.
        for (const QString &statement : undo)
            ASSERT_TRUE(q.exec(statement)) << statement.toStdString() << " " << q.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase("downgrade");
    // Confirms the downgraded schema really builds one temporary table per insert before the
    // ledger migrates it.
    ASSERT_EQ(tablesBuiltForARow(), 1);

    // Opening the ledger runs the migration from version 4.
    Ledger ledger(folder());
    ASSERT_TRUE(ledger.isOpen()) << ledger.problem().toStdString();
    EXPECT_EQ(pragma(ledgerPath(), "user_version").toInt(), Ledger::kSchemaVersion);
    EXPECT_EQ(tablesBuiltForARow(), 0);
    // Two rows remain, because the third was deleted during the downgrade.
    const QVector<LedgerSubmission> kept = ledger.runHistory(runId)->submissions;
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0].id, ids[0]);
    EXPECT_EQ(kept[1].id, ids[1]);
    EXPECT_EQ(kept[1].engineName, QString("Bravo"));
    EXPECT_EQ(kept[1].verdict, Verdict::Failed);
    // Recorded after migration; its id must come after ids[2] even though that row is gone, so the
    // rebuilt table continues from the highest id ever given.
    const qint64 later = recordRun(ledger, "http://a.example", kNow.addSecs(60), {{"Delta", Verdict::Succeeded}});
    EXPECT_GT(ledger.runHistory(later)->submissions.value(0).id, ids[2]);
    // Both indexes must exist again after the table was made again.
    for (const char *index : {"submissions_by_run", "submissions_accepted_indexnow"})
        EXPECT_FALSE(
            outsideQuery(ledgerPath(), QString("SELECT sql FROM sqlite_schema WHERE name = '%1'").arg(index)).isNull())
            << index;
    // The verdict is still held to its three words.
    EXPECT_TRUE(outsideQuery(ledgerPath(), "UPDATE submissions SET verdict = 'maybe' RETURNING id").isNull());
    // Confirms no row was changed by the rejected update.
    EXPECT_EQ(outsideQuery(ledgerPath(), "SELECT COUNT(*) FROM submissions WHERE verdict = 'maybe'").toInt(), 0);
}

// A smaller budget saved prunes the oldest runs' evidence at once.
TEST_F(LedgerTest, SavingASmallerBudgetPrunesAtOnce)
{
    // Default budget, so the three runs below fit until a smaller budget is saved.
    Ledger ledger(folder());
    QVector<qint64> runs;
    for (int r = 0; r < 3; ++r) {
        // Runs started 10, 9 and 8 days ago, so runs[0] is the oldest.
        LedgerRun run = SampleRun("http://a.example", daysAgo(10 - r));
        const qint64 id = ledger.beginRun(run);
        runs << id;
        LedgerSubmission s = SampleSubmission(id, 0, "Alpha", Verdict::Succeeded, run.started);
        EvidenceInput evidence = evidenceOf(100);
        // Each run holds 600 KiB of screenshot plus 100 answer bytes, so two runs need about 1.2
        // MiB and one needs about 0.6 MiB.
        evidence.screenshotPng = QByteArray(600 * 1024, 'p');
        s.evidence = ledger.keepEvidence(id, 0, "Alpha", evidence);
        ASSERT_TRUE(ledger.recordSubmission(s));
    }
    // Saving a 1 MiB budget with 30 skip days prunes at once, with no new evidence needed to
    // trigger it: only the newest run fits.
    ASSERT_TRUE(ledger.saveSettings({30, 1}));
    EXPECT_EQ(ledger.runHistory(runs[0])->submissions[0].evidence.state, EvidenceState::Pruned);
    EXPECT_EQ(ledger.runHistory(runs[1])->submissions[0].evidence.state, EvidenceState::Pruned);
    EXPECT_EQ(ledger.runHistory(runs[2])->submissions[0].evidence.state, EvidenceState::Kept);
    // What is still kept fits within the new 1 MiB.
    EXPECT_LE(ledger.evidence().totalBytes(), 1024 * 1024);
}

TEST_F(LedgerTest, RunsAndSubmissionsReadBackWhole)
{
    Ledger ledger(folder());
    // A mixed-case address with the default http port, to show that storage keeps it as given
    // while the site key is normalised.
    LedgerRun run = SampleRun("HTTP://Garden.Example:80/", kNow, RunMode::Batch);
    const qint64 id = ledger.beginRun(run);
    ASSERT_GT(id, 0);
    // beginRun fills run.siteKey with the normalised address, with the port and slash dropped and
    // the case lowered.
    EXPECT_EQ(run.siteKey, QString("http://garden.example"));
    QVector<LedgerSubmission> sent;
    // Names with a comma, quotes, a tilde and non-ASCII text must come back byte for byte.
    for (const auto &[name, verdict] : QVector<std::pair<QString, Verdict>>{{"Alpha", Verdict::Succeeded},
                                                                            {"Bravo, \"the\" engine", Verdict::Failed},
                                                                            {"Hand~", Verdict::NotJudged},
                                                                            {"Ærø Søg 検索", Verdict::Succeeded}}) {
        // Judged times differ by a second each, so the order they come back in can be checked.
        LedgerSubmission s = SampleSubmission(id, int(sent.size()), name, verdict, kNow.addSecs(sent.size()));
        ASSERT_TRUE(ledger.recordSubmission(s));
        // recordSubmission writes the new row id back into s.
        EXPECT_GT(s.id, 0);
        sent << s;
    }
    ASSERT_TRUE(ledger.endRun(id, kNow.addSecs(90)));
    // A run of another site, which siteHistory must leave out.
    recordRun(ledger, "http://other.example", kNow, {{"Alpha", Verdict::Failed}});

    // Asked with a trailing slash, the lookup still matches the normalised key.
    const QVector<LedgerRunHistory> history = ledger.siteHistory("http://garden.example/");
    ASSERT_EQ(history.size(), 1);
    const LedgerRun &back = history[0].run;
    EXPECT_EQ(back.id, id);
    EXPECT_EQ(back.started, kNow);
    EXPECT_EQ(back.ended, kNow.addSecs(90));
    EXPECT_EQ(back.mode, RunMode::Batch);
    // programVersion and siteTitle are the values SampleRun puts in.
    EXPECT_EQ(back.programVersion, QString("2.01d"));
    // The address is read back exactly as given, not normalised.
    EXPECT_EQ(back.siteAddress, QString("HTTP://Garden.Example:80/"));
    EXPECT_EQ(back.siteTitle, QString("Ann's Garden"));
    EXPECT_EQ(back.siteData, run.siteData);
    EXPECT_EQ(back.options, run.options);
    ASSERT_EQ(history[0].submissions.size(), sent.size());
    for (qsizetype i = 0; i < sent.size(); ++i) {
        const LedgerSubmission &a = sent[i];
        const LedgerSubmission &b = history[0].submissions[i];
        EXPECT_EQ(b.id, a.id);
        EXPECT_EQ(b.runId, id);
        EXPECT_EQ(b.position, a.position);
        EXPECT_EQ(b.judged, a.judged);
        EXPECT_EQ(b.engineName, a.engineName);
        EXPECT_EQ(b.engineType, a.engineType);
        EXPECT_EQ(b.kind, a.kind);
        EXPECT_EQ(b.postedTo, a.postedTo);
        EXPECT_EQ(b.method, a.method);
        EXPECT_EQ(b.outcome, a.outcome);
        EXPECT_EQ(b.verdict, a.verdict);
        EXPECT_EQ(b.reason, a.reason);
        EXPECT_EQ(b.httpStatus, a.httpStatus);
        EXPECT_EQ(b.finalAddress, a.finalAddress);
        EXPECT_DOUBLE_EQ(b.seconds, a.seconds);
        EXPECT_EQ(b.answerBytes, a.answerBytes);
    }
    // The fixture's third engine comes back with the manual kind.
    EXPECT_EQ(history[0].submissions[2].kind, EngineKind::Manual);
    ASSERT_TRUE(ledger.runHistory(id).has_value());
    EXPECT_EQ(ledger.runHistory(id)->submissions.size(), sent.size());
    // An id with no run gives an empty optional, not an empty history.
    EXPECT_FALSE(ledger.runHistory(id + 100).has_value());
}

TEST_F(LedgerTest, SiteHistoryIsNewestFirstAcrossLedgerInstances)
{
    {
        // The first ledger is closed before the second opens, so history must come from the file.
        Ledger ledger(folder());
        recordRun(ledger, "http://a.example", daysAgo(3), {{"Alpha", Verdict::Succeeded}});
    }
    Ledger ledger(folder());
    recordRun(ledger, "http://a.example/", daysAgo(1), {{"Bravo", Verdict::Failed}});
    // Different case and slash from both recorded addresses, yet both runs match.
    const auto history = ledger.siteHistory("http://A.example");
    ASSERT_EQ(history.size(), 2);
    // Newest first: the run from one day ago comes before the one from three days ago.
    EXPECT_EQ(history[0].run.started, daysAgo(1));
    EXPECT_EQ(history[1].run.started, daysAgo(3));
    EXPECT_EQ(history[1].submissions[0].engineName, QString("Alpha"));
}

// Skip recent: engines that succeeded within the days asked for. Retry
// failed: engines whose last judged outcome was a failure; an engine left
// unjudged later keeps its earlier outcome. Other sites count for nothing;
// the same site written otherwise counts.
TEST_F(LedgerTest, SkipRecentAndRetryFailedSelectExactly)
{
    // The runs are recorded out of time order, so the results cannot depend on insertion order.
    Ledger ledger(folder());
    const QString site = "http://garden.example";
    recordRun(ledger, site, daysAgo(40),
              {{"Old", Verdict::Succeeded},
               {"Flip", Verdict::Failed},
               {"Flop", Verdict::Succeeded},
               {"Unjudged", Verdict::Failed}});
    recordRun(ledger, site, daysAgo(10),
              {{"Recent", Verdict::Succeeded},
               {"Flip", Verdict::Succeeded},
               {"Flop", Verdict::Failed},
               {"Unjudged", Verdict::NotJudged}});
    // The same site written with uppercase and the default port; its failure counts for this site.
    recordRun(ledger, "HTTP://GARDEN.example:80/", daysAgo(2), {{"Written Otherwise", Verdict::Failed}});
    // Exactly on the 30-day cut-off, so it shows the cut-off is inclusive.
    recordRun(ledger, site, daysAgo(30), {{"Edge", Verdict::Succeeded}});
    // Successes and failures on another site, including one named "Old", must not leak in.
    recordRun(ledger, "http://other.example", daysAgo(1),
              {{"Elsewhere", Verdict::Succeeded}, {"Elsewhere Failed", Verdict::Failed}, {"Old", Verdict::Failed}});

    // Successes at or after 30 days ago: Edge at exactly 30, then Flip and Recent at 10; Old and
    // Flop succeeded only at 40. The names come back sorted.
    EXPECT_EQ(ledger.recentSuccesses(site, daysAgo(30)), (QStringList{"Edge", "Flip", "Recent"}));
    // The latest success on this site was 10 days ago, so a 5-day window finds none.
    EXPECT_EQ(ledger.recentSuccesses(site, daysAgo(5)), QStringList());
    // Flop failed last; Unjudged failed at 40 and was only left unjudged at 10; Written Otherwise
    // failed at 2. Flip succeeded last, and Old failed only elsewhere.
    EXPECT_EQ(ledger.lastFailed(site), (QStringList{"Flop", "Unjudged", "Written Otherwise"}));
    // A site with no runs gives an empty list.
    EXPECT_EQ(ledger.lastFailed("http://nowhere.example"), QStringList());
}

// The last time an engine of a type accepted the site: the IndexNow step
// sends the sitemap's pages changed since. A pending or failed submission,
// another type or another site does not count.
TEST_F(LedgerTest, LastSuccessOfTypeIsTheNewestAcceptedOfThatType)
{
    Ledger ledger(folder());
    const QString site = "http://garden.example";
    // Each call starts a run that is never ended, with one submission whose engine type is
    // overridden.
    const auto record = [&](const QDateTime &when, const QString &type, Verdict verdict, const QString &forSite) {
        LedgerRun run = SampleRun(forSite, when);
        const qint64 id = ledger.beginRun(run);
        LedgerSubmission s = SampleSubmission(id, 0, "IndexNow", verdict, when);
        s.engineType = type;
        EXPECT_TRUE(ledger.recordSubmission(s));
    };
    // With no submission at all, the result is an invalid QDateTime.
    EXPECT_FALSE(ledger.lastSuccessOfType(site, "INDEXNOW").isValid());
    record(daysAgo(20), "INDEXNOW", Verdict::Succeeded, site);
    record(daysAgo(10), "INDEXNOW", Verdict::NotJudged, site); // pending
    record(daysAgo(8), "INDEXNOW", Verdict::Failed, site);
    record(daysAgo(5), "SPIDER", Verdict::Succeeded, site);
    record(daysAgo(1), "INDEXNOW", Verdict::Succeeded, "http://other.example");
    // Only the accepted INDEXNOW submission from 20 days ago counts: the one at 10 is pending, at
    // 8 failed, at 5 another type, at 1 another site.
    EXPECT_EQ(ledger.lastSuccessOfType(site, "INDEXNOW"), daysAgo(20));
    // The site written otherwise resolves to the same key.
    EXPECT_EQ(ledger.lastSuccessOfType("HTTP://GARDEN.example:80/", "INDEXNOW"), daysAgo(20));
    EXPECT_EQ(ledger.lastSuccessOfType(site, "SPIDER"), daysAgo(5)); // any other type, asked the same way
}

// A file that is no database, and a database whose pages were overwritten:
// each is kept aside untouched, the user is told once, and a fresh ledger
// records at once.
TEST_F(LedgerTest, DamagedFileIsKeptAsideAndAFreshLedgerWorks)
{
    // Each case damages a ledger file in its own way.
    const struct {
        const char *name;
        std::function<void(const QString &)> damage;
    } cases[] = {
        {"not a database", [](const QString &path) { writeFile(path, "Not a database at all, only words.\n"); }},
        {"overwritten pages",
         [](const QString &path) {
             {
                 // Twenty runs grow the file past two 4096-byte pages.
                 Ledger ledger(QFileInfo(path).path());
                 for (int i = 0; i < 20; ++i)
                     recordRun(ledger, "http://a.example", kNow,
                               {{"Alpha", Verdict::Succeeded}, {"Bravo", Verdict::Failed}});
             }
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             // ASSERT inside the lambda returns only from the lambda, so the size check guards the
             // overwrite below.
             ASSERT_GT(f.size(), 8192);
             f.seek(4096);
             // Everything after the first page is overwritten with a fill byte, so the header
             // still reads as SQLite while the pages behind it are garbage.
             f.write(QByteArray(f.size() - 4096, '\x5a'));
         }},
    };
    // Each case uses its own folder, so the damaged copy of one cannot be mistaken for the
    // other's.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir here;
        const QString path = here.filePath("ledger.sqlite");
        c.damage(path);
        // Kept to prove that the copy set aside matches the damaged bytes exactly.
        const QByteArray damaged = readFile(path);
        // A run folder numbered 7 from before the damage, whose files must survive the fresh
        // ledger.
        ASSERT_TRUE(QDir().mkpath(here.filePath("evidence/7")));
        writeFile(here.filePath("evidence/7/000-old-answer.txt"), "old answer");
        // kNow is passed as the open time, and the name of the damaged copy is built from it.
        Ledger ledger(here.path(), kDefaultEvidenceBudgetBytes, kNow);
        ASSERT_TRUE(ledger.isOpen()) << ledger.problem().toStdString();
        // The copy's name is the ledger path plus ".damaged-" and the open time.
        EXPECT_EQ(ledger.damagedKeptAs(), path + ".damaged-20260301-120000");
        EXPECT_EQ(readFile(ledger.damagedKeptAs()), damaged);
        const QString told = ledger.takeProblem();
        EXPECT_TRUE(told.contains("was damaged") && told.contains("ledger.sqlite.damaged-20260301-120000"))
            << told.toStdString();
        // A second takeProblem is empty: the damage is told only once.
        EXPECT_TRUE(ledger.takeProblem().isEmpty());
        // The new ledger's runs are numbered after the old evidence, which stays.
        EXPECT_EQ(recordRun(ledger, "http://a.example", kNow, {{"Charlie", Verdict::Succeeded}}), 8);
        const auto history = ledger.siteHistory("http://a.example");
        ASSERT_EQ(history.size(), 1);
        EXPECT_EQ(history[0].submissions[0].engineName, QString("Charlie"));
        // The old evidence file is left untouched.
        EXPECT_EQ(readFile(here.filePath("evidence/7/000-old-answer.txt")), QByteArray("old answer"));
    }
}

// Every open reads the schema and each table's newest rows; every page is
// read once a day (the time kept in the ledger). A page of old rows
// overwritten is found by the daily check, and only by it.
TEST_F(LedgerTest, EveryPageIsCheckedOnceADay)
{
    QByteArray sound;
    {
        QTemporaryDir here;
        {
            // Made at kNow, so the last whole check recorded equals kNow.
            Ledger ledger(here.path(), kDefaultEvidenceBudgetBytes, kNow);
            QVector<std::pair<QString, Verdict>> engines;
            // 1500 engines with names of over 300 characters spread the submissions table over
            // many pages.
            for (int i = 0; i < 1500; ++i)
                engines.append({QString("Engine %1 ").arg(i) + QString(300, 'e'), Verdict::Succeeded});
            recordRun(ledger, "http://a.example", kNow, engines);
        }
        // The time of the last whole-file check is kept in the settings table as an ISO string
        // with milliseconds.
        EXPECT_EQ(outsideQuery(here.filePath("ledger.sqlite"), "SELECT value FROM settings WHERE name = "
                                                                "'last_whole_check'")
                      .toString(),
                  kNow.toString(Qt::ISODateWithMs));
        // A sound copy that every case below starts from.
        sound = readFile(here.filePath("ledger.sqlite"));
    }
    // More than 100 pages, so a page in the middle lies well away from the newest rows.
    ASSERT_GT(sound.size(), 100 * 4096);
    enum Damage { None, OldPage, NewestRows };
    const struct {
        const char *name;
        // How long ago the last whole check is set to have been; a negative value sets it in the
        // future.
        qint64 lastCheckSecondsAgo;
        Damage damage;
        bool damageFound;
    } cases[] = {
        {"old page, checked an hour ago", 3600, OldPage, false},
        {"old page, checked a day ago", 24 * 3600, OldPage, true},
        {"old page, checked in the future (a clock set back)", -3600, OldPage, true},
        {"newest rows, checked an hour ago", 3600, NewestRows, true},
        {"sound, checked a day ago", 24 * 3600, None, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir here;
        const QString path = here.filePath("ledger.sqlite");
        writeFile(path, sound);
        // Writes the chosen last-check time straight into the copy, computed back from kNow.
        outsideQuery(path, QString("UPDATE settings SET value = '%1' WHERE name = 'last_whole_check' RETURNING value")
                               .arg(kNow.addSecs(-c.lastCheckSecondsAgo).toString(Qt::ISODateWithMs)));
        if (c.damage != None) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            // dbstat lists the b-tree's pages; the leaf with the highest path is the last in tree
            // order and holds the newest rows. It is queried before any byte is written.
            const qint64 newest = outsideQuery(path, "SELECT pageno FROM dbstat WHERE name = 'submissions' AND "
                                                     "pagetype = 'leaf' ORDER BY path DESC LIMIT 1")
                                      .toLongLong();
            // Page 1 holds the file header, so damage there would be a different failure.
            ASSERT_GT(newest, 1);
            // pageno counts from 1, hence the minus one; OldPage takes the page halfway through
            // the file instead.
            f.seek(c.damage == OldPage ? (f.size() / 4096 / 2) * 4096 : (newest - 1) * 4096);
            f.write(QByteArray(4096, '\x5a'));
        }
        Ledger ledger(here.path(), kDefaultEvidenceBudgetBytes, kNow);
        ASSERT_TRUE(ledger.isOpen()) << ledger.problem().toStdString();
        // A damaged copy is set aside exactly when the damage is found.
        EXPECT_EQ(!ledger.damagedKeptAs().isEmpty(), c.damageFound);
    }
}

// A folder the user may not write to: the ledger is off, says why, and
// every call answers without stopping anything. The superuser writes
// anywhere, so the check runs as nobody then.
TEST_F(LedgerTest, ReadOnlyFolderTurnsTheLedgerOffWithTheReason)
{
    QTemporaryDir top;
    const QString ro = top.filePath("readonly");
    ASSERT_TRUE(QDir().mkpath(ro));
    {
        // Creates the ledger file before the folder becomes read-only.
        Ledger ledger(ro); // an existing ledger, so that the folder holds one
        recordRun(ledger, "http://a.example", kNow, {{"Alpha", Verdict::Succeeded}});
    }
    // Removes the WAL side files so the folder holds only the database.
    QFile::remove(ro + "/ledger.sqlite-wal");
    QFile::remove(ro + "/ledger.sqlite-shm");
    ::chmod(QFile::encodeName(top.path()).constData(), 0755);
    ::chmod(QFile::encodeName(ro).constData(), 0555);
    ::chmod(QFile::encodeName(ro + "/ledger.sqlite").constData(), 0444);
    QProcess p;
    QStringList args{"open", ro};
    // Run as root, the helper is started through setpriv with uid and gid 65534 and no extra
    // groups, because the permission bits above would not stop root.
    if (::geteuid() == 0) {
        args = QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", LEDGER_RECORDER} + args;
        p.setProgram("setpriv");
    } else {
        // LEDGER_RECORDER is the helper program given at build time; in "open" mode it prints one
        // result per line.
        p.setProgram(LEDGER_RECORDER);
    }
    p.setArguments(args);
    p.start();
    // The helper is given up to a minute.
    ASSERT_TRUE(p.waitForFinished(60000));
    ::chmod(QFile::encodeName(ro).constData(), 0755);
    // Expected lines: the state, the reason, what recording a run gave, and nothing more.
    const QStringList lines = QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n');
    // If fewer lines came, the helper's stderr is printed.
    ASSERT_GE(lines.size(), 4) << p.readAllStandardError().toStdString();
    EXPECT_EQ(lines[0], QString("off"));
    EXPECT_TRUE(lines[1].contains("is off: the program folder cannot be written")) << lines[1].toStdString();
    EXPECT_EQ(lines[2], QString("not recorded"));
    // The empty last line shows the reason was printed only once.
    EXPECT_EQ(lines[3], QString()); // told once only
}

TEST_F(LedgerTest, MissingFolderTurnsTheLedgerOff)
{
    // The path does not exist, and the ledger does not create it.
    Ledger ledger(dir.filePath("no/such/folder"));
    EXPECT_FALSE(ledger.isOpen());
    EXPECT_TRUE(ledger.problem().contains("the program folder does not exist"));
    LedgerRun run = SampleRun("http://a.example", kNow);
    // Each call answers with a failure value, such as 0, false or empty, instead of stopping the
    // program.
    EXPECT_EQ(ledger.beginRun(run), 0);
    LedgerSubmission s = SampleSubmission(1, 0, "Alpha", Verdict::Succeeded, kNow);
    EXPECT_FALSE(ledger.recordSubmission(s));
    EXPECT_TRUE(ledger.siteHistory("http://a.example").isEmpty());
    EXPECT_FALSE(ledger.clearHistory());
}

// A full disk in the middle of a run: that engine is not recorded, the user
// is told once, and the engines after the disk has room again are.
TEST_F(LedgerTest, AWriteThatFailsIsToldOnceAndLaterEnginesAreRecorded)
{
    Ledger ledger(folder());
    LedgerRun run = SampleRun("http://a.example", kNow);
    const qint64 id = ledger.beginRun(run);
    LedgerSubmission first = SampleSubmission(id, 0, "Alpha", Verdict::Succeeded, kNow);
    ASSERT_TRUE(ledger.recordSubmission(first));
    bool failed = false;
    {
        // ScopedWriteFailure makes writes fail while it is in scope.
        ScopedWriteFailure full;
        // Keeps recording until one write is refused, at most 199 tries; the 4000-character
        // reasons make each row large.
        for (int i = 1; i < 200 && !failed; ++i) {
            LedgerSubmission s = SampleSubmission(id, i, QString("Lost %1").arg(i), Verdict::Succeeded, kNow);
            s.reason = QString(4000, 'r');
            failed = !ledger.recordSubmission(s);
        }
    }
    ASSERT_TRUE(failed);
    // The refused write is reported as a problem the user can be told about.
    EXPECT_TRUE(ledger.takeProblem().contains("could not record an engine"));
    // Recorded once the disk has room again, at a position far past the lost ones.
    LedgerSubmission after = SampleSubmission(id, 500, "Omega", Verdict::Succeeded, kNow);
    EXPECT_TRUE(ledger.recordSubmission(after)) << ledger.problem().toStdString();
    // A successful write adds no new problem, and the earlier one was already taken.
    EXPECT_TRUE(ledger.takeProblem().isEmpty());
    const auto subs = ledger.runHistory(id)->submissions;
    // The first and last rows are the engines recorded before and after the failure.
    EXPECT_EQ(subs.first().engineName, QString("Alpha"));
    EXPECT_EQ(subs.last().engineName, QString("Omega"));
}

// Evidence: the user's alone, the answer's head kept and the rest counted,
// names from the place and a slug whatever the engine is called.
TEST_F(LedgerTest, EvidenceIsPrivateCutAndSafelyNamed)
{
    Ledger ledger(folder());
    LedgerRun run = SampleRun("http://a.example", kNow);
    const qint64 id = ledger.beginRun(run);
    EvidenceInput in;
    in.headers = "HTTP/1.1 200 OK\r\nServer: x\r\n";
    // A head 500 bytes longer than kEvidenceHeadBytes, so the kept answer must be cut to the
    // limit.
    in.answerHead = QByteArray(kEvidenceHeadBytes + 500, 'h');
    // The total reported is far larger than the head, and only the head is stored.
    in.answerTotalBytes = 5'000'000;
    in.screenshotPng = QByteArray("\x89PNG\r\n\x1a\nrest", 12);
    // The engine name holds slashes and dots; the file name made from it must stay inside the run
    // folder.
    LedgerSubmission s = SampleSubmission(id, 7, "../../etc/.passwd Engine", Verdict::Succeeded, kNow);
    s.evidence = ledger.keepEvidence(id, s.position, s.engineName, in);
    ASSERT_EQ(s.evidence.state, EvidenceState::Kept) << ledger.problem().toStdString();
    ASSERT_TRUE(ledger.recordSubmission(s));
    const QString runFolder = folder() + "/evidence/" + QString::number(id);
    // The answer goes into the run's shared answers.dat, not a file per engine.
    EXPECT_EQ(s.evidence.answer, QString::number(id) + "/answers.dat");
    // The stem is the position as three digits, then the name lowercased, with runs of other
    // characters turned into single hyphens and leading ones dropped.
    EXPECT_EQ(s.evidence.screenshot, QString::number(id) + "/007-etc-passwd-engine-screen.png");
    EXPECT_EQ(modeOf(folder() + "/evidence"), mode_t(0700));
    EXPECT_EQ(modeOf(runFolder), mode_t(0700));
    // Only the screenshot and answers.dat exist, so the headers are stored in the shared file too.
    EXPECT_EQ(QDir(runFolder).entryList(QDir::Files),
              (QStringList{"007-etc-passwd-engine-screen.png", "answers.dat"}));
    // Every evidence file must be readable only by its owner.
    for (const QString &name : QDir(runFolder).entryList(QDir::Files))
        EXPECT_EQ(modeOf(runFolder + "/" + name), mode_t(0600)) << name.toStdString();

    const LedgerSubmission back = ledger.runHistory(id)->submissions[0];
    // The kept size is the head limit, not the 5000000 total.
    EXPECT_EQ(back.evidence.answerKeptBytes, kEvidenceHeadBytes);
    const EvidenceContent content = ledger.readEvidence(back);
    EXPECT_TRUE(content.problem.isEmpty()) << content.problem.toStdString();
    EXPECT_EQ(content.answer, QByteArray(kEvidenceHeadBytes, 'h'));
    EXPECT_EQ(content.headers, in.headers);
    EXPECT_EQ(content.screenshotPng, in.screenshotPng);

    // "..." and "/" leave only "000"; non-ASCII letters are dropped; the long name is cut to 32
    // characters after "000-", 36 in all.
    const struct {
        const char *name;
        const char *stem;
    } stems[] = {{"Acorn Web Index", "000-acorn-web-index"},
                 {"...", "000"},
                 {"/", "000"},
                 {"Ünïcode Ëngine", "000-n-code-ngine"},
                 {"A very long engine name that goes on and on", "000-a-very-long-engine-name-that-goe"}};
    for (const auto &c : stems)
        EXPECT_EQ(EvidenceFileStem(0, c.name), QString(c.stem)) << c.name;

    // A row that names a file outside the evidence folder is not followed.
    writeFile(folder() + "/secret.txt", "secret");
    // A row pointing outside the evidence folder reads back nothing and reports a problem.
    LedgerSubmission forged = back;
    forged.evidence.answer = "../secret.txt";
    EXPECT_TRUE(ledger.readEvidence(forged).answer.isEmpty());
    EXPECT_FALSE(ledger.readEvidence(forged).problem.isEmpty());
    // A symbolic link inside the run folder that points at the same file is not followed either.
    ASSERT_EQ(::symlink(QFile::encodeName(folder() + "/secret.txt").constData(),
                        QFile::encodeName(runFolder + "/link.txt").constData()),
              0);
    forged.evidence.answer = QString::number(id) + "/link.txt";
    EXPECT_TRUE(ledger.readEvidence(forged).answer.isEmpty());
}

// A run's answers share one file: each engine reads back its own part, an
// append the disk refuses halfway leaves no part behind (and the engines
// after it are kept), and rows from before the shared file, which name a
// whole file each, still read back.
TEST_F(LedgerTest, AnswersShareOneFileAndAFailedAppendLeavesNothing)
{
    // The run's answers all go into one answers.dat.
    Ledger ledger(folder());
    LedgerRun run = SampleRun("http://a.example", kNow);
    const qint64 id = ledger.beginRun(run);
    const QString answers = folder() + "/evidence/" + QString::number(id) + "/answers.dat";
    // The headers name the fill character, so each engine's headers differ and can be matched.
    const auto evidence = [](char fill, qint64 bytes) {
        EvidenceInput e;
        e.headers = QByteArray("Status: 200\r\nX-Engine: ") + fill + "\r\n";
        e.answerHead = QByteArray(bytes, fill);
        e.answerTotalBytes = bytes;
        return e;
    };
    QVector<LedgerSubmission> rows;
    // The row is kept even when its evidence failed, so failed states are recorded and read back
    // too.
    const auto keep = [&](int position, char fill, qint64 bytes) {
        LedgerSubmission s = SampleSubmission(id, position, QString("Engine %1").arg(fill), Verdict::Succeeded, kNow);
        s.evidence = ledger.keepEvidence(id, position, s.engineName, evidence(fill, bytes));
        rows << s;
        return s.evidence.state;
    };
    ASSERT_EQ(keep(0, 'a', 300), EvidenceState::Kept);
    // A zero-byte answer is still Kept.
    ASSERT_EQ(keep(1, 'b', 0), EvidenceState::Kept);
    const qint64 sizeBefore = QFileInfo(answers).size();
    {
        // Writes are refused once the file would grow more than 100 bytes, so the 5000-byte append
        // stops partway.
        ScopedWriteFailure full(sizeBefore + 100);
        EXPECT_EQ(keep(2, 'c', 5000), EvidenceState::Failed);
    }
    // The partial append was undone: the file has its earlier size.
    EXPECT_EQ(QFileInfo(answers).size(), sizeBefore);
    // The refusal is reported as a problem.
    EXPECT_TRUE(ledger.takeProblem().contains("could not keep an answer as evidence"));
    // An engine after the failure is kept again.
    ASSERT_EQ(keep(3, 'd', 700), EvidenceState::Kept);
    // Engines judged together: their parts in one append, all kept or (the
    // disk refusing) none.
    const auto keepTogether = [&](int firstPosition, const QList<QPair<char, qint64>> &parts) {
        QVector<EvidenceItem> items;
        for (const auto &[fill, bytes] : parts)
            items.append({firstPosition + int(items.size()), QString("Engine %1").arg(fill), evidence(fill, bytes)});
        QVector<EvidenceState> states;
        const QVector<EvidenceFiles> kept = ledger.keepEvidence(id, items);
        for (qsizetype i = 0; i < kept.size(); ++i) {
            LedgerSubmission s = SampleSubmission(id, items[i].position, items[i].engineName, Verdict::Succeeded, kNow);
            s.evidence = kept[i];
            rows << s;
            states << kept[i].state;
        }
        return states;
    };
    // Three parts appended together, one of them empty, are all kept.
    EXPECT_EQ(keepTogether(4, {{'e', 100}, {'f', 0}, {'g', 200}}), QVector<EvidenceState>(3, EvidenceState::Kept));
    const qint64 sizeBeforeGroup = QFileInfo(answers).size();
    {
        ScopedWriteFailure full(sizeBeforeGroup + 100);
        // The 10-byte part would fit, but its partner does not, so both fail together.
        EXPECT_EQ(keepTogether(7, {{'h', 10}, {'i', 5000}}), QVector<EvidenceState>(2, EvidenceState::Failed));
    }
    // Nothing from the refused group is left in the file.
    EXPECT_EQ(QFileInfo(answers).size(), sizeBeforeGroup);
    // All nine rows are recorded in one call, including the failed ones.
    ASSERT_TRUE(ledger.recordSubmissions({rows.data(), size_t(rows.size())}));
    ASSERT_TRUE(ledger.endRun(id, kNow));

    const QVector<LedgerSubmission> back = ledger.runHistory(id)->submissions;
    const struct {
        char fill;
        qint64 bytes;
    } expected[] = {{'a', 300}, {'b', 0},   {'c', -1}, {'d', 700}, {'e', 100},
                    {'f', 0},   {'g', 200}, {'h', -1}, {'i', -1}};
    ASSERT_EQ(back.size(), std::size(expected));
    for (int i = 0; i < int(std::size(expected)); ++i) {
        const EvidenceContent content = ledger.readEvidence(back[i]);
        // Reading a failed row is not a problem; it just gives nothing.
        EXPECT_TRUE(content.problem.isEmpty()) << i << content.problem.toStdString();
        if (expected[i].bytes < 0) {
            EXPECT_EQ(back[i].evidence.state, EvidenceState::Failed);
            EXPECT_TRUE(content.answer.isEmpty() && content.headers.isEmpty());
            continue;
        }
        EXPECT_EQ(content.answer, QByteArray(expected[i].bytes, expected[i].fill)) << i;
        // Headers do not depend on the byte count, so evidence(fill, 0) builds the same headers.
        EXPECT_EQ(content.headers, evidence(expected[i].fill, 0).headers) << i;
    }

    // A row that says more than its file holds is told, not read past.
    LedgerSubmission forged = back[6];
    forged.evidence.answerKeptBytes += 10;
    EXPECT_FALSE(ledger.readEvidence(forged).problem.isEmpty());

    // Before the shared file: one whole file per part.
    writeFile(folder() + "/evidence/" + QString::number(id) + "/000-old-answer.txt", "the old answer");
    writeFile(folder() + "/evidence/" + QString::number(id) + "/000-old-headers.txt", "Status: 200\r\n");
    LedgerSubmission old = back[0];
    old.evidence = EvidenceFiles{};
    old.evidence.answer = QString::number(id) + "/000-old-answer.txt";
    old.evidence.headers = QString::number(id) + "/000-old-headers.txt";
    // 14 is the length of "the old answer".
    old.evidence.answerKeptBytes = 14;
    old.evidence.state = EvidenceState::Kept;
    const EvidenceContent content = ledger.readEvidence(old);
    EXPECT_EQ(content.answer, QByteArray("the old answer"));
    EXPECT_EQ(content.headers, QByteArray("Status: 200\r\n"));
}

// The budget: the oldest runs' evidence goes first, the run being recorded
// never, and their rows say so; what the run alone cannot fit is not kept.
TEST_F(LedgerTest, EvidenceBudgetPrunesOldestRunsFirst)
{
    // A 3500-byte budget; each run below keeps a 1000-byte answer.
    Ledger ledger(folder(), 3500);
    QVector<qint64> runs;
    for (int r = 0; r < 4; ++r) {
        LedgerRun run = SampleRun("http://a.example", daysAgo(10 - r));
        const qint64 id = ledger.beginRun(run);
        runs << id;
        LedgerSubmission s = SampleSubmission(id, 0, "Alpha", Verdict::Succeeded, run.started);
        s.evidence = ledger.keepEvidence(id, 0, "Alpha", evidenceOf(1000));
        EXPECT_EQ(s.evidence.state, EvidenceState::Kept);
        ASSERT_TRUE(ledger.recordSubmission(s));
    }
    const QString evidence = folder() + "/evidence/";
    // The fourth run brings the total to 4000, over 3500, so the oldest run's folder goes and 3000
    // bytes remain.
    EXPECT_FALSE(QFileInfo::exists(evidence + QString::number(runs[0])));
    for (int r = 1; r < 4; ++r)
        EXPECT_TRUE(QFileInfo::exists(evidence + QString::number(runs[r]))) << r;
    // The pruned run's row says Pruned instead of pointing at a missing file.
    EXPECT_EQ(ledger.runHistory(runs[0])->submissions[0].evidence.state, EvidenceState::Pruned);
    EXPECT_EQ(ledger.runHistory(runs[1])->submissions[0].evidence.state, EvidenceState::Kept);
    // Reading pruned evidence gives nothing.
    EXPECT_TRUE(ledger.readEvidence(ledger.runHistory(runs[0])->submissions[0]).answer.isEmpty());

    // A fifth run with more than the budget: every older run goes, then its
    // own evidence stops being kept.
    LedgerRun big = SampleRun("http://a.example", kNow);
    const qint64 bigId = ledger.beginRun(big);
    QVector<EvidenceState> states;
    // Each 1000 bytes needs room: the first three push out runs 1, 2 and 3 one by one; the fourth
    // would make 4000 with nothing older left, so it is OverBudget, and so is the fifth.
    for (int i = 0; i < 5; ++i)
        states << ledger.keepEvidence(bigId, i, "Engine", evidenceOf(1000)).state;
    EXPECT_EQ(states,
              (QVector<EvidenceState>{EvidenceState::Kept, EvidenceState::Kept, EvidenceState::Kept,
                                      EvidenceState::OverBudget, EvidenceState::OverBudget}));
    // Only the big run's folder is left.
    EXPECT_EQ(QDir(evidence).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{QString::number(bigId)});
    EXPECT_LE(ledger.evidence().totalBytes(), 3500);

    // The same five judged together: each is given room as if it came alone.
    LedgerRun together = SampleRun("http://a.example", kNow);
    const qint64 togetherId = ledger.beginRun(together);
    QVector<EvidenceItem> items;
    for (int i = 0; i < 5; ++i)
        items.append({i, "Engine", evidenceOf(1000)});
    QVector<EvidenceState> togetherStates;
    for (const EvidenceFiles &files : ledger.keepEvidence(togetherId, items))
        togetherStates << files.state;
    // The earlier big run is now the oldest and is pruned the same way, so the states match those
    // of the parts sent one at a time.
    EXPECT_EQ(togetherStates, states);
    EXPECT_EQ(QDir(evidence).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{QString::number(togetherId)});
    EXPECT_LE(ledger.evidence().totalBytes(), 3500);
}

TEST_F(LedgerTest, ClearHistoryRemovesRowsAndFilesTogether)
{
    Ledger ledger(folder());
    QVector<qint64> ids;
    // Two runs of a.example around one of b.example, each with 100 bytes of evidence.
    for (const QString site : {"http://a.example", "http://b.example", "http://a.example"}) {
        LedgerRun run = SampleRun(site, kNow);
        const qint64 id = ledger.beginRun(run);
        ids << id;
        LedgerSubmission s = SampleSubmission(id, 0, "Alpha", Verdict::Succeeded, kNow);
        s.evidence = ledger.keepEvidence(id, 0, "Alpha", evidenceOf(100));
        ASSERT_TRUE(ledger.recordSubmission(s));
    }
    const QString evidence = folder() + "/evidence/";
    // The site is given in another case and with a slash, and still matches.
    ASSERT_TRUE(ledger.clearHistory("http://A.example/"));
    EXPECT_TRUE(ledger.siteHistory("http://a.example").isEmpty());
    // The cleared runs' evidence folders go with their rows, while b.example's stay.
    EXPECT_FALSE(QFileInfo::exists(evidence + QString::number(ids[0])));
    EXPECT_FALSE(QFileInfo::exists(evidence + QString::number(ids[2])));
    EXPECT_EQ(ledger.siteHistory("http://b.example").size(), 1);
    EXPECT_TRUE(QFileInfo::exists(evidence + QString::number(ids[1])));

    // With no site given, every run is cleared.
    ASSERT_TRUE(ledger.clearHistory());
    EXPECT_TRUE(ledger.siteHistory("http://b.example").isEmpty());
    // No run folder is left under evidence.
    EXPECT_TRUE(QDir(evidence).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    // The submissions went with their runs.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "count");
        db.setDatabaseName(ledgerPath());
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("SELECT COUNT(*) FROM submissions") && q.next());
        EXPECT_EQ(q.value(0).toInt(), 0);
    }
    QSqlDatabase::removeDatabase("count");
}

// A symbolic link put in place of the evidence folder or of a run's folder
// is never followed by pruning or clearing: what it leads to stays.
TEST_F(LedgerTest, PruningAndClearingNeverFollowALink)
{
    QTemporaryDir elsewhere;
    writeFile(elsewhere.filePath("keep.txt"), "the user's own file");
    ASSERT_TRUE(QDir().mkpath(elsewhere.filePath("1")));
    writeFile(elsewhere.filePath("1/keep.txt"), "another");
    // A 1000-byte budget, so the 2000-byte answer below is over it.
    Ledger ledger(folder(), 1000);
    // Run 1 has no evidence, so the next run is numbered 2.
    recordRun(ledger, "http://a.example", kNow, {{"Alpha", Verdict::Succeeded}});
    ASSERT_TRUE(QDir().mkpath(folder() + "/evidence"));
    // A link named like run 2's folder, pointing at a folder of the user's.
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere.filePath("1")).constData(),
                        QFile::encodeName(folder() + "/evidence/2").constData()),
              0);
    LedgerRun run = SampleRun("http://a.example", kNow);
    const qint64 id = ledger.beginRun(run); // run 2: its stale "folder" is the link
    EXPECT_EQ(id, 2);
    // beginRun replaced the link with a real folder without removing what it led to.
    EXPECT_FALSE(QFileInfo(folder() + "/evidence/2").isSymLink());
    EXPECT_TRUE(QFileInfo::exists(elsewhere.filePath("1/keep.txt")));

    // The real evidence folder is removed, and a link to the user's folder takes its place.
    ASSERT_TRUE(QDir(folder() + "/evidence").removeRecursively());
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere.path()).constData(),
                        QFile::encodeName(folder() + "/evidence").constData()),
              0);
    // 2000 bytes exceed the budget, so it is refused before anything is written.
    EXPECT_EQ(ledger.keepEvidence(id, 0, "Alpha", evidenceOf(2000)).state, EvidenceState::OverBudget);
    // It fits the budget, but the evidence folder is a link, so nothing is kept.
    EXPECT_EQ(ledger.keepEvidence(id, 0, "Alpha", evidenceOf(10)).state, EvidenceState::Failed);
    // Clearing succeeds and deletes nothing through the link.
    EXPECT_TRUE(ledger.clearHistory());
    EXPECT_TRUE(QFileInfo::exists(elsewhere.filePath("keep.txt")));
    EXPECT_TRUE(QFileInfo::exists(elsewhere.filePath("1/keep.txt")));
}

// A recording process killed in the middle: every engine it said was
// committed is there with its evidence whole, and the file is sound.
TEST_F(LedgerTest, KillMidRunKeepsEveryCommittedEngine)
{
    QProcess p;
    // In "record" mode the helper prints each committed engine's position, one per line, with up
    // to 100000 engines.
    p.start(LEDGER_RECORDER, {"record", folder(), "100000"});
    ASSERT_TRUE(p.waitForStarted());
    QByteArray seen;
    // Reads until 40 positions have been printed or the helper has stopped.
    while (seen.count('\n') < 40 && p.state() == QProcess::Running)
        if (p.waitForReadyRead(30000))
            seen += p.readAllStandardOutput();
    // SIGKILL gives the helper no chance to close the database.
    p.kill(); // SIGKILL
    p.waitForFinished();
    // Collects any output printed just before the kill.
    seen += p.readAllStandardOutput();
    const QList<QByteArray> lines = seen.split('\n');
    int lastCommitted = -1;
    for (const QByteArray &line : lines)
        if (!line.isEmpty())
            lastCommitted = line.toInt();
    ASSERT_GE(lastCommitted, 39);

    Ledger ledger(folder());
    ASSERT_TRUE(ledger.isOpen()) << ledger.problem().toStdString();
    // An interrupted run must not be taken for damage.
    EXPECT_TRUE(ledger.damagedKeptAs().isEmpty());
    const auto history = ledger.siteHistory("http://site.example");
    ASSERT_EQ(history.size(), 1);
    // The run was never ended, so its end time is invalid.
    EXPECT_FALSE(history[0].run.ended.isValid());
    const auto &subs = history[0].submissions;
    // At least every reported engine is there, and more may have committed before they were
    // printed.
    ASSERT_GE(subs.size(), lastCommitted + 1);
    for (int i = 0; i < subs.size(); ++i) {
        ASSERT_EQ(subs[i].engineName, QString("Engine %1").arg(i));
        const EvidenceContent content = ledger.readEvidence(subs[i]);
        // Engine i's answer is 4096 bytes of a letter that cycles every 26 engines; engine 27 has
        // 'b'.
        EXPECT_EQ(content.answer, QByteArray(4096, char('a' + i % 26))) << i;
    }
}

TEST(HistoryExport, CsvQuotesAsRfc4180)
{
    const struct {
        const char *value;
        const char *field;
    } cases[] = {{"plain", "plain"},
                 {"a,b", "\"a,b\""},
                 {"say \"hi\"", "\"say \"\"hi\"\"\""},
                 {"two\r\nlines", "\"two\r\nlines\""},
                 {"", ""}};
    for (const auto &c : cases)
        EXPECT_EQ(CsvField(c.value), QString(c.field)) << c.value;

    LedgerRunHistory h{SampleRun("http://a.example", kNow), {}};
    h.run.id = 4;
    h.submissions << SampleSubmission(4, 0, "Alpha, Inc.", Verdict::Failed, kNow);
    // A reason that looks like a spreadsheet formula.
    h.submissions[0].reason = "=HYPERLINK(\"http://evil\")";
    const QList<QByteArray> lines = HistoryCsv({h}).split('\n');
    // Lines end in CRLF; splitting on '\n' leaves the '\r' and an empty piece after the last line.
    ASSERT_EQ(lines.size(), 3); // header, one row, the empty rest after the last line end
    EXPECT_TRUE(lines[0].startsWith("run,started,mode,position,judged,engine,"));
    EXPECT_TRUE(lines[0].endsWith("\r") && lines[1].endsWith("\r"));
    // Times are ISO with milliseconds and Z; the mode and type are what the fixture sets, and a
    // name with a comma is quoted.
    EXPECT_TRUE(
        lines[1].startsWith("4,2026-03-01T12:00:00.000Z,window,0,2026-03-01T12:00:00.000Z,\"Alpha, Inc.\",SPIDER,"));
    // The formula gains a leading apostrophe and is quoted with its inner quotes doubled.
    EXPECT_TRUE(lines[1].contains(",failed,\"'=HYPERLINK(\"\"http://evil\"\")\",500,")) << lines[1].toStdString();
}

TEST(HistoryExport, JsonAndFiltersKeepWhatIsShown)
{
    LedgerRunHistory a{SampleRun("http://a.example", kNow), {}};
    a.run.id = 2;
    a.submissions << SampleSubmission(2, 0, "Alpha", Verdict::Succeeded, kNow)
                  << SampleSubmission(2, 1, "Bravo", Verdict::Failed, kNow);
    LedgerRunHistory b{SampleRun("http://a.example", daysAgo(1)), {}};
    b.run.id = 1;
    b.submissions << SampleSubmission(1, 0, "Alpha", Verdict::Succeeded, daysAgo(1));
    // Two runs, the newer first, sharing the engine Alpha.
    const QVector<LedgerRunHistory> all{a, b};

    // Each engine name is listed once.
    EXPECT_EQ(EngineNames(all), (QStringList{"Alpha", "Bravo"}));
    // Only failures: runs with none are dropped, and the run left keeps only its failed
    // submissions.
    const auto failed = FilterHistory(all, {true, {}});
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0].submissions.size(), 1);
    EXPECT_EQ(failed[0].submissions[0].engineName, QString("Bravo"));
    // By engine: both runs stay, each with only Alpha.
    const auto alpha = FilterHistory(all, {false, "Alpha"});
    ASSERT_EQ(alpha.size(), 2);
    EXPECT_EQ(alpha[0].submissions.size(), 1);
    // Alpha never failed, so both filters together leave nothing.
    EXPECT_TRUE(FilterHistory(all, {true, "Alpha"}).isEmpty());

    const QJsonObject doc = QJsonDocument::fromJson(HistoryJson("http://a.example", failed)).object();
    EXPECT_EQ(doc["site"].toString(), QString("http://a.example"));
    const QJsonArray runs = doc["runs"].toArray();
    ASSERT_EQ(runs.size(), 1);
    const QJsonObject run = runs[0].toObject();
    EXPECT_EQ(run["id"].toInt(), 2);
    // The run was never ended, so its end time is written as null.
    EXPECT_TRUE(run["ended"].isNull());
    // The run's site data is nested as an object.
    EXPECT_EQ(run["site"].toObject()["email"].toString(), QString("ann@example.com"));
    const QJsonObject sub = run["submissions"].toArray()[0].toObject();
    EXPECT_EQ(sub["engine"].toString(), QString("Bravo"));
    EXPECT_EQ(sub["outcome"].toString(), QString("http_error"));
    EXPECT_EQ(sub["httpStatus"].toInt(), 500);
    EXPECT_EQ(sub["verdict"].toString(), QString("failed"));
}

// InitGoogleTest removes the flags it knows from argc and argv before the tests run.
int main(int argc, char **argv)
{
    // Qt SQL loads its drivers as plugins, which needs the application object.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
