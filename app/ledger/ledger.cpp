/*
 * Keeps the program's submission history in an SQLite file in the program folder: runs, one row
 * per engine judged, and the ledger's own settings, with the evidence files handed to an
 * EvidenceStore in an "evidence" subfolder. The constructor opens the file, probes it, sets it
 * aside and starts a fresh one when SQLite reports damage, and then migrates the schema one
 * version at a time. During a run, beginRun records the run and measures the evidence,
 * keepEvidence prunes older runs' folders to fit the budget before writing, recordSubmissions
 * inserts rows through a raw prepared SQLite statement, and endRun closes the run's answers file.
 * Failures leave a problem text that takeProblem hands out, and most methods give an empty or
 * false result while the ledger is not open.
 */
#include "ledger/ledger.h"

#include "ledger/ledgersite.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPair>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryFile>
#include <QVariant>

#include <algorithm>
#include <array>
#include <iterator>
#include <sqlite3.h>

namespace {
// The name of Qt's SQLite driver, checked by open() before any connection is added under it.
const QString kDriver = QStringLiteral("QSQLITE");
// SQLite's result codes for a file that is no database or a damaged one.
const QString kNotADatabase = QStringLiteral("26");
const QString kCorrupt = QStringLiteral("11");

// A text as bound: never NULL (the columns are NOT NULL; an empty text is
// an empty text).
QVariant text(const QString &s) { return s.isNull() ? QVariant(QStringLiteral("")) : QVariant(s); }

// Times are stored as UTC ISO text with milliseconds, so they all have the same width and the same
// zone, and SQL text comparison (as in recentSuccesses' "judged >= ?") orders them as times. An
// invalid time is stored as an empty text.
QVariant timeText(const QDateTime &t) { return text(t.isValid() ? t.toUTC().toString(Qt::ISODateWithMs) : QString()); }

// An empty text, such as the "ended" of a run still going, reads back as an invalid QDateTime. Any
// other text is parsed in the same ISO form timeText writes.
QDateTime timeFrom(const QVariant &v)
{
    const QString s = v.toString();
    return s.isEmpty() ? QDateTime() : QDateTime::fromString(s, Qt::ISODateWithMs);
}

QString jsonText(const QJsonObject &o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

// Text that does not parse as a JSON object gives an empty object, so a damaged column never fails
// the read of its row.
QJsonObject jsonFrom(const QVariant &v) { return QJsonDocument::fromJson(v.toString().toUtf8()).object(); }

// Prefers SQLite's own message to Qt's wrapper text, and falls back to a fixed phrase, so fail()
// is never given an empty reason.
QString errorText(const QSqlError &e)
{
    const QString text = e.databaseText().isEmpty() ? e.text() : e.databaseText();
    return text.isEmpty() ? QStringLiteral("unknown database error") : text;
}

// Only these two codes send open() on to set the file aside. Every other error turns the ledger
// off and leaves the file where it is.
bool isDamage(const QSqlError &e)
{
    const QString code = e.nativeErrorCode();
    return code == kNotADatabase || code == kCorrupt;
}

// A file that is there but does not begin as a database is damaged before
// SQLite would even say so (it reads the header lazily).
bool headerIsDamaged(const QString &path)
{
    QFile f(path);
    // A missing, unreadable or empty file is not called damaged, because SQLite makes a new
    // database in it.
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return false;
    if (f.size() == 0)
        return false;
    // Every SQLite database begins with these 16 bytes, the trailing NUL included. A file shorter
    // than 16 bytes reads fewer bytes, so it counts as damaged too.
    return f.read(16) != QByteArray("SQLite format 3\0", 16);
}

// Schema version 1, made on a new file. Submissions are deleted with their run through ON DELETE
// CASCADE, which works only because tryOpen turns foreign_keys on. Every column is NOT NULL, which
// is why texts are always bound as non-NULL.
const char *const kSchema[] = {
    "CREATE TABLE runs ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " started TEXT NOT NULL,"
    " ended TEXT NOT NULL DEFAULT '',"
    " mode TEXT NOT NULL CHECK (mode IN ('window', 'batch')),"
    " program_version TEXT NOT NULL,"
    " site_key TEXT NOT NULL,"
    " site_address TEXT NOT NULL,"
    " site_title TEXT NOT NULL,"
    " site_data TEXT NOT NULL,"
    " options TEXT NOT NULL)",
    "CREATE INDEX runs_by_site ON runs (site_key, id)",
    "CREATE TABLE submissions ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " run_id INTEGER NOT NULL REFERENCES runs (id) ON DELETE CASCADE,"
    " position INTEGER NOT NULL,"
    " judged TEXT NOT NULL,"
    " engine TEXT NOT NULL,"
    " engine_type TEXT NOT NULL,"
    " kind TEXT NOT NULL CHECK (kind IN ('automatic', 'manual')),"
    " posted_to TEXT NOT NULL,"
    " method TEXT NOT NULL,"
    " outcome TEXT NOT NULL,"
    " verdict TEXT NOT NULL CHECK (verdict IN ('succeeded', 'failed', 'not_judged')),"
    " reason TEXT NOT NULL,"
    " http_status INTEGER NOT NULL,"
    " final_address TEXT NOT NULL,"
    " seconds REAL NOT NULL,"
    " answer_bytes INTEGER NOT NULL,"
    " evidence_state TEXT NOT NULL,"
    " evidence_answer TEXT NOT NULL,"
    " evidence_headers TEXT NOT NULL,"
    " evidence_screenshot TEXT NOT NULL,"
    " evidence_kept_bytes INTEGER NOT NULL)",
    "CREATE INDEX submissions_by_run ON submissions (run_id, id)",
};

// Version 2: the ledger's own settings, one row per name.
const char *const kSettingsSchema[] = {
    "CREATE TABLE settings (name TEXT PRIMARY KEY, value TEXT NOT NULL)",
};
// Version 3: the answers and the headers as parts of the run's answers
// file. Earlier rows keep -1: their files are whole.
const char *const kAnswerPartsSchema[] = {
    "ALTER TABLE submissions ADD COLUMN evidence_answer_offset INTEGER NOT NULL DEFAULT -1",
    "ALTER TABLE submissions ADD COLUMN evidence_headers_offset INTEGER NOT NULL DEFAULT -1",
    "ALTER TABLE submissions ADD COLUMN evidence_headers_bytes INTEGER NOT NULL DEFAULT 0",
};
// Version 4: the accepted IndexNow announcements, for the run that sends a
// sitemap's pages changed since the last one: without it that question
// reads the site's whole history. It holds only those rows, so the other
// engines' rows cost it nothing.
const char *const kAcceptedIndexNowSchema[] = {
    "CREATE INDEX IF NOT EXISTS submissions_accepted_indexnow ON submissions (run_id, judged) "
    "WHERE engine_type = 'INDEXNOW' AND verdict = 'succeeded'",
};
// Version 5: the submissions table again, its verdict checked by plain
// comparisons. SQLite tests a list of three or more with a table it builds
// for each row written, which cost a batch run's recording more than the
// row itself. Rows, ids and the id sequence are kept.
const char *const kPlainVerdictCheckSchema[] = {
    "CREATE TABLE submissions_v5 ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " run_id INTEGER NOT NULL REFERENCES runs (id) ON DELETE CASCADE,"
    " position INTEGER NOT NULL,"
    " judged TEXT NOT NULL,"
    " engine TEXT NOT NULL,"
    " engine_type TEXT NOT NULL,"
    " kind TEXT NOT NULL CHECK (kind IN ('automatic', 'manual')),"
    " posted_to TEXT NOT NULL,"
    " method TEXT NOT NULL,"
    " outcome TEXT NOT NULL,"
    " verdict TEXT NOT NULL CHECK (verdict = 'succeeded' OR verdict = 'failed' OR verdict = 'not_judged'),"
    " reason TEXT NOT NULL,"
    " http_status INTEGER NOT NULL,"
    " final_address TEXT NOT NULL,"
    " seconds REAL NOT NULL,"
    " answer_bytes INTEGER NOT NULL,"
    " evidence_state TEXT NOT NULL,"
    " evidence_answer TEXT NOT NULL,"
    " evidence_headers TEXT NOT NULL,"
    " evidence_screenshot TEXT NOT NULL,"
    " evidence_kept_bytes INTEGER NOT NULL,"
    " evidence_answer_offset INTEGER NOT NULL DEFAULT -1,"
    " evidence_headers_offset INTEGER NOT NULL DEFAULT -1,"
    " evidence_headers_bytes INTEGER NOT NULL DEFAULT 0)",
    "INSERT INTO submissions_v5 (id, run_id, position, judged, engine, engine_type, kind, posted_to, method, outcome,"
    " verdict, reason, http_status, final_address, seconds, answer_bytes, evidence_state, evidence_answer,"
    " evidence_headers, evidence_screenshot, evidence_kept_bytes, evidence_answer_offset, evidence_headers_offset,"
    " evidence_headers_bytes)"
    " SELECT id, run_id, position, judged, engine, engine_type, kind, posted_to, method, outcome, verdict, reason,"
    " http_status, final_address, seconds, answer_bytes, evidence_state, evidence_answer, evidence_headers,"
    " evidence_screenshot, evidence_kept_bytes, evidence_answer_offset, evidence_headers_offset,"
    " evidence_headers_bytes FROM submissions",
    // The sequence goes on from where it was, not from the highest id left.
    "CREATE TEMP TABLE kept_sequence AS SELECT seq FROM sqlite_sequence WHERE name = 'submissions'",
    "DROP TABLE submissions",
    "ALTER TABLE submissions_v5 RENAME TO submissions",
    "DELETE FROM sqlite_sequence WHERE name = 'submissions'",
    "INSERT INTO sqlite_sequence (name, seq) SELECT 'submissions', seq FROM (SELECT MAX(seq) AS seq FROM"
    " (SELECT seq FROM kept_sequence UNION ALL SELECT MAX(id) FROM submissions)) WHERE seq IS NOT NULL",
    "DROP TABLE temp.kept_sequence",
    "CREATE INDEX submissions_by_run ON submissions (run_id, id)",
    "CREATE INDEX submissions_accepted_indexnow ON submissions (run_id, judged) "
    "WHERE engine_type = 'INDEXNOW' AND verdict = 'succeeded'",
};
// The names of the settings rows. kWholeCheckSetting holds the time of the last full page check.
const QString kSkipRecentDaysSetting = QStringLiteral("skip_recent_days");
const QString kEvidenceBudgetSetting = QStringLiteral("evidence_budget_mb");
const QString kWholeCheckSetting = QStringLiteral("last_whole_check");

// The order here is the order of the indexes submissionFrom reads, so a column added to one must
// be added to the other at the same place. The "s." prefix lets queries that join runs use it.
const QString kSubmissionColumns = QStringLiteral(
    "s.id, s.run_id, s.position, s.judged, s.engine, s.engine_type, s.kind, s.posted_to, s.method, s.outcome, "
    "s.verdict, s.reason, s.http_status, s.final_address, s.seconds, s.answer_bytes, s.evidence_state, "
    "s.evidence_answer, s.evidence_headers, s.evidence_screenshot, s.evidence_kept_bytes, s.evidence_answer_offset, "
    "s.evidence_headers_offset, s.evidence_headers_bytes");
// Its order matches the indexes runFrom reads.
const QString kRunColumns =
    QStringLiteral("id, started, ended, mode, program_version, site_key, site_address, site_title, site_data, options");

// Reads a row selected with kSubmissionColumns by position. The total size of the answer is not
// stored on its own; it comes from answer_bytes. Rows written before schema version 3 carry offset
// -1 here, which marks their evidence as whole files.
LedgerSubmission submissionFrom(const QSqlQuery &q)
{
    LedgerSubmission s;
    s.id = q.value(0).toLongLong();
    s.runId = q.value(1).toLongLong();
    s.position = q.value(2).toInt();
    s.judged = timeFrom(q.value(3));
    s.engineName = q.value(4).toString();
    s.engineType = q.value(5).toString();
    EngineKindFromName(q.value(6).toString(), s.kind);
    s.postedTo = q.value(7).toString();
    s.method = q.value(8).toString();
    s.outcome = q.value(9).toString();
    VerdictFromName(q.value(10).toString(), s.verdict);
    s.reason = q.value(11).toString();
    s.httpStatus = q.value(12).toInt();
    s.finalAddress = q.value(13).toString();
    s.seconds = q.value(14).toDouble();
    s.answerBytes = q.value(15).toLongLong();
    EvidenceStateFromName(q.value(16).toString(), s.evidence.state);
    s.evidence.answer = q.value(17).toString();
    s.evidence.headers = q.value(18).toString();
    s.evidence.screenshot = q.value(19).toString();
    s.evidence.answerKeptBytes = q.value(20).toLongLong();
    s.evidence.answerTotalBytes = s.answerBytes;
    s.evidence.answerOffset = q.value(21).toLongLong();
    s.evidence.headersOffset = q.value(22).toLongLong();
    s.evidence.headersBytes = q.value(23).toLongLong();
    return s;
}

// Reads a row selected with kRunColumns by position. The site data and options come back as JSON
// objects, or as empty ones if the text did not parse.
LedgerRun runFrom(const QSqlQuery &q)
{
    LedgerRun r;
    r.id = q.value(0).toLongLong();
    r.started = timeFrom(q.value(1));
    r.ended = timeFrom(q.value(2));
    RunModeFromName(q.value(3).toString(), r.mode);
    r.programVersion = q.value(4).toString();
    r.siteKey = q.value(5).toString();
    r.siteAddress = q.value(6).toString();
    r.siteTitle = q.value(7).toString();
    r.siteData = jsonFrom(q.value(8));
    r.options = jsonFrom(q.value(9));
    return r;
}

// Each Ledger gets its own named Qt connection, so closing one ledger never removes another's. The
// atomic counter keeps the names distinct across threads, and the first name ends in 1.
QString uniqueConnectionName()
{
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("korpost-ledger-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}
} // namespace

// The statements every engine uses, prepared once per connection. The
// engines' rows go in through SQLite's own interface on the driver's
// connection: QSqlQuery's binding (a placeholder name made and looked up
// for each value) cost more than the rest of the row.
struct Ledger::Statements {
    // markPruned is made on the same connection. The raw handle is taken only when the driver
    // reports it as "sqlite3*". Otherwise connection and insertSubmission stay null, and
    // recordSubmissions fails with error(). PERSISTENT tells SQLite the statement will be reused
    // many times.
    explicit Statements(const QSqlDatabase &db) : markPruned(db)
    {
        markPruned.prepare(QStringLiteral(
            "UPDATE submissions SET evidence_state = 'pruned' WHERE run_id = ? AND evidence_state = 'kept'"));
        const QVariant handle = db.driver()->handle();
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
            connection = *static_cast<sqlite3 *const *>(handle.constData());
        if (connection
            && sqlite3_prepare_v3(connection, kInsertSubmission, -1, SQLITE_PREPARE_PERSISTENT, &insertSubmission,
                                  nullptr)
                != SQLITE_OK)
            insertSubmission = nullptr;
    }
    // The statement must be finalized before the Qt connection closes, which is why close() resets
    // m_statements first. Finalizing a null statement does nothing.
    ~Statements() { sqlite3_finalize(insertSubmission); }
    Statements(const Statements &) = delete;
    Statements &operator=(const Statements &) = delete;

    QString error() const
    {
        return connection ? QString::fromUtf8(sqlite3_errmsg(connection))
                          : QStringLiteral("the SQLite driver gave no connection to write through");
    }

    // The id is left to AUTOINCREMENT. The 23 placeholders are filled by SubmissionBinder in
    // exactly this column order.
    static constexpr const char *kInsertSubmission =
        "INSERT INTO submissions (run_id, position, judged, engine, engine_type, kind, posted_to, method, outcome, "
        "verdict, reason, http_status, final_address, seconds, answer_bytes, evidence_state, evidence_answer, "
        "evidence_headers, evidence_screenshot, evidence_kept_bytes, evidence_answer_offset, "
        "evidence_headers_offset, evidence_headers_bytes) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    sqlite3 *connection = nullptr;
    sqlite3_stmt *insertSubmission = nullptr;
    QSqlQuery markPruned;
};

namespace {
// Binds one submission's values in the order of kInsertSubmission, for as
// long as it lives: the texts are bound as UTF-8 held here (made by Qt,
// which is faster at it than SQLite's own conversion, and never NULL: the
// columns are NOT NULL).
class SubmissionBinder {
public:
    explicit SubmissionBinder(sqlite3_stmt *statement) : m_statement(statement) {}
    // Fills the placeholders 1 to 23 in order and stops at the first bind that fails. It binds 14
    // texts, 8 integers and 1 real: 14 + 8 + 1 = 23. Changing the column list means changing this
    // chain in step.
    bool bind(const LedgerSubmission &s, const QString &judged)
    {
        return number(s.runId) && number(s.position) && text(judged) && text(s.engineName) && text(s.engineType)
            && text(EngineKindName(s.kind)) && text(s.postedTo) && text(s.method) && text(s.outcome)
            && text(VerdictName(s.verdict)) && text(s.reason) && number(s.httpStatus) && text(s.finalAddress)
            && real(s.seconds) && number(s.answerBytes) && text(EvidenceStateName(s.evidence.state))
            && text(s.evidence.answer) && text(s.evidence.headers) && text(s.evidence.screenshot)
            && number(s.evidence.answerKeptBytes) && number(s.evidence.answerOffset)
            && number(s.evidence.headersOffset) && number(s.evidence.headersBytes);
    }

private:
    bool number(qint64 n) { return sqlite3_bind_int64(m_statement, ++m_index, n) == SQLITE_OK; }
    bool real(double d) { return sqlite3_bind_double(m_statement, ++m_index, d) == SQLITE_OK; }
    // SQLITE_STATIC makes SQLite use these bytes without copying them, so they must live until the
    // step: they are held in m_texts, and recordSubmissions steps while the binder is still in
    // scope. A text past the array's size fails instead of overwriting one still bound.
    bool text(const QString &s)
    {
        if (m_textCount == m_texts.size())
            return false;
        const QByteArray &utf8 = m_texts[m_textCount++] = s.toUtf8();
        return sqlite3_bind_text(m_statement, ++m_index, utf8.constData(), int(utf8.size()), SQLITE_STATIC)
            == SQLITE_OK;
    }
    sqlite3_stmt *m_statement;
    // SQLite numbers parameters from 1, hence the pre-increment from 0.
    int m_index = 0;
    // Room for the 14 texts bind() writes, with two spare.
    std::array<QByteArray, 16> m_texts;
    std::size_t m_textCount = 0;
};
} // namespace

// The folder is made absolute and cleaned, so the ledger file and the evidence folder sit at fixed
// paths under it. A budget the caller leaves out starts at the default until the file is open.
Ledger::Ledger(const QString &programFolder, std::optional<qint64> evidenceBudgetBytes, const QDateTime &now,
               Check check)
    : m_folder(QDir::cleanPath(QDir(programFolder).absolutePath())), m_path(m_folder + QLatin1Char('/') + fileName()),
      m_connection(uniqueConnectionName()), m_budget(evidenceBudgetBytes.value_or(kDefaultEvidenceBudgetBytes)),
      m_evidence(m_folder + QStringLiteral("/evidence"))
{
    open(now, check);
    // Only a budget not given by the caller is read from the saved settings, and only once the
    // file is open. A budget given by the caller wins over the saved one.
    if (!evidenceBudgetBytes && m_open)
        m_budget = settings().evidenceBudgetBytes();
}

Ledger::~Ledger() { close(); }

bool Ledger::isOpen() const { return m_open; }

// Hands the recorded problem out once. After that call it returns an empty string, since m_told is
// only ever set here.
QString Ledger::takeProblem()
{
    if (m_told || m_problem.isEmpty())
        return QString();
    m_told = true;
    return m_problem;
}

// Replaces any earlier problem and returns false, so callers can write "return fail(...)". The
// text names the file's native path, what failed and why.
bool Ledger::fail(const QString &what, const QString &why)
{
    m_problem = QStringLiteral("The submission history (%1) %2: %3.").arg(QDir::toNativeSeparators(m_path), what, why);
    return false;
}

// The statements go before the connection closes. The QSqlDatabase copy lives in its own block, so
// no handle to it is left when removeDatabase runs. Calling this twice does nothing more.
void Ledger::close()
{
    m_statements.reset();
    m_open = false;
    if (QSqlDatabase::contains(m_connection)) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_connection, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
    }
}

// The checks run in order: the driver, the folder, a writable probe, then the opening itself. A
// damaged file is renamed aside and opening is tried once more on a fresh file. If that file is
// damaged too, the loop ends and the ledger is off.
void Ledger::open(const QDateTime &now, Check check)
{
    if (!QSqlDatabase::isDriverAvailable(kDriver)) {
        fail(QStringLiteral("is off"), QStringLiteral("the SQLite driver of Qt SQL is not installed"));
        return;
    }
    const QFileInfo folder(m_folder);
    if (!folder.isDir()) {
        fail(QStringLiteral("is off"), QStringLiteral("the program folder does not exist"));
        return;
    }
    // SQLite's own error for a folder it cannot write in says only "unable
    // to open database file"; a probe names the cause.
    {
        // QTemporaryFile removes the probe when it goes out of scope, so it leaves nothing in the
        // folder.
        QTemporaryFile probe(m_folder + QStringLiteral("/.ledger-probe-XXXXXX"));
        if (!probe.open()) {
            fail(QStringLiteral("is off"),
                 QStringLiteral("the program folder cannot be written (%1)").arg(probe.errorString()));
            return;
        }
    }
    // At most two tries. The first may find damage; the second runs on the new, empty file made in
    // place of the old one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        switch (tryOpen(now, check)) {
        case OpenResult::Open: m_open = true; return;
        case OpenResult::Off: close(); return;
        case OpenResult::Damaged:
            close();
            if (!keepDamagedAside(now))
                return;
            break;
        }
    }
    fail(QStringLiteral("is off"), QStringLiteral("a fresh ledger could not be started"));
}

Ledger::OpenResult Ledger::tryOpen(const QDateTime &now, Check check)
{
    // Checked before any connection exists, so a file that is not a database is never opened
    // through the driver.
    if (headerIsDamaged(m_path))
        return OpenResult::Damaged;
    QSqlDatabase db = QSqlDatabase::addDatabase(kDriver, m_connection);
    db.setDatabaseName(m_path);
    if (!db.open()) {
        fail(QStringLiteral("is off"), errorText(db.lastError()));
        return OpenResult::Off;
    }
    // The schema, and where each table and index ends (where the next rows
    // go): what every open reads.
    QStringList probes{QStringLiteral("SELECT COUNT(*) FROM sqlite_schema")};
    QSqlQuery q(db);
    // Only tables that exist are probed: a new file has none and gets only the schema count.
    // MAX(rowid) reaches each table's last page, and the INDEXED BY queries reach each index's
    // last page, so damage there shows now rather than part way through a run.
    if (q.exec(QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table' AND name IN "
                              "('runs', 'submissions', 'settings')")))
        while (q.next()) {
            const QString table = q.value(0).toString();
            probes << QStringLiteral("SELECT MAX(rowid) FROM %1").arg(table);
            if (table == QLatin1String("runs"))
                probes << QStringLiteral("SELECT site_key FROM runs INDEXED BY runs_by_site "
                                         "ORDER BY site_key DESC, id DESC LIMIT 1");
            else if (table == QLatin1String("submissions"))
                probes << QStringLiteral("SELECT run_id FROM submissions INDEXED BY submissions_by_run "
                                         "ORDER BY run_id DESC, id DESC LIMIT 1");
        }
    // The full page check is for Check::Daily only, and only when wholeCheckDue says it is time.
    // Any other open reads just the probes above.
    const bool whole = check == Check::Daily && wholeCheckDue(now);
    if (whole)
        probes << QStringLiteral("PRAGMA quick_check");
    // The probes share one query object, so afterwards q holds the last probe's result, which is
    // quick_check's when whole is set.
    for (const QString &probe : probes) {
        if (!q.exec(probe)) {
            if (isDamage(q.lastError()))
                return OpenResult::Damaged;
            fail(QStringLiteral("is off"), errorText(q.lastError()));
            return OpenResult::Off;
        }
    }
    // An empty table gives no row; the check always gives one.
    if (whole && (!q.next() || q.value(0).toString() != QLatin1String("ok")))
        return OpenResult::Damaged;
    q.finish();
    // WAL: a reader never waits on the writer, and a commit is one append.
    // synchronous=NORMAL keeps every commit through a crash or a kill of the
    // program; only a power cut may lose the last ones.
    const char *const setup[] = {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = NORMAL", "PRAGMA foreign_keys = ON",
                                 "PRAGMA busy_timeout = 2000"};
    // These settings belong to the connection, not the file, so they run on every open. A damaged
    // file may first report its damage here.
    for (const char *pragma : setup)
        if (!q.exec(QString::fromLatin1(pragma))) {
            if (isDamage(q.lastError()))
                return OpenResult::Damaged;
            fail(QStringLiteral("is off"), errorText(q.lastError()));
            return OpenResult::Off;
        }
    // A failed migration turns the ledger off without setting the file aside: the file is not
    // called damaged.
    if (!migrate())
        return OpenResult::Off;
    // Noted only after migrate(), because the settings table exists only from schema version 2.
    if (whole)
        noteWholeCheck(now);
    // Made last because it prepares an insert that names the version 3 columns, so the schema must
    // already be migrated.
    m_statements = std::make_unique<Statements>(db);
    return OpenResult::Open;
}

// Whether every page is to be read: when no such check is on record (a
// new ledger, or one of an earlier program), or the last is a day old (or
// lies ahead: a clock set back).
bool Ledger::wholeCheckDue(const QDateTime &now)
{
    // Before migration a version 1 file has no settings table, so the query fails and the check
    // counts as due. Example: last check at 10:00, now 09:59 the next day gives 86,340 s, so not
    // due; at 10:00 it gives 86,400 s and is due.
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT value FROM settings WHERE name = ?"));
    q.addBindValue(kWholeCheckSetting);
    if (!q.exec() || !q.next())
        return true;
    const QDateTime last = timeFrom(q.value(0));
    return !last.isValid() || last > now || last.secsTo(now) >= 24 * 60 * 60;
}

void Ledger::noteWholeCheck(const QDateTime &now)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // The setting's name is the primary key, so this replaces the earlier time instead of adding a
    // row.
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO settings (name, value) VALUES (?, ?)"));
    q.addBindValue(kWholeCheckSetting);
    q.addBindValue(timeText(now));
    // Not kept: the next open checks the whole file again.
    q.exec();
}

bool Ledger::migrate()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        return fail(QStringLiteral("is off"), errorText(q.lastError()));
    const int version = q.value(0).toInt();
    q.finish();
    if (version > kSchemaVersion)
        return fail(QStringLiteral("is off"),
                    QStringLiteral("it was written by a newer version of the program (schema %1)").arg(version));
    // Each step takes the schema one version forward in one transaction.
    for (int from = version; from < kSchemaVersion; ++from) {
        if (!db.transaction())
            return fail(QStringLiteral("is off"), errorText(db.lastError()));
        bool ok = true;
        if (from == 0) {
            for (const char *statement : kSchema)
                ok = ok && q.exec(QString::fromLatin1(statement));
            // A brand new ledger numbers its runs after any evidence folders already on disk.
            ok = ok && continueRunIdsAfterEvidence(q);
        } else if (from == 1) {
            for (const char *statement : kSettingsSchema)
                ok = ok && q.exec(QString::fromLatin1(statement));
        } else if (from == 2) {
            for (const char *statement : kAnswerPartsSchema)
                ok = ok && q.exec(QString::fromLatin1(statement));
        } else if (from == 3) {
            for (const char *statement : kAcceptedIndexNowSchema)
                ok = ok && q.exec(QString::fromLatin1(statement));
        } else if (from == 4) {
            for (const char *statement : kPlainVerdictCheckSchema)
                ok = ok && q.exec(QString::fromLatin1(statement));
        }
        // Once a statement fails, "ok &&" skips the statements after it, and the version is not
        // raised.
        ok = ok && q.exec(QStringLiteral("PRAGMA user_version = %1").arg(from + 1));
        if (!ok || !db.commit()) {
            // The failed statement's error if a statement failed, or the connection's error if
            // only the commit failed.
            const QString why = errorText(ok ? db.lastError() : q.lastError());
            db.rollback();
            return fail(QStringLiteral("is off"), why);
        }
    }
    return true;
}

// A new ledger beside evidence of an earlier one (set aside as damaged, or
// removed by hand) numbers its runs after that evidence, so that a new run
// never meets a folder of an old one; the old folders are pruned first
// when room is needed and go with "Clear History".
bool Ledger::continueRunIdsAfterEvidence(QSqlQuery &q)
{
    // runFolders lists the oldest run first, so the last folder has the highest id. For example,
    // folders 7 and 12 set the sequence to 12, and AUTOINCREMENT then gives the first new run the
    // id 13. Creating the runs table above has already made sqlite_sequence in this same
    // transaction.
    const QVector<EvidenceRunFolder> folders = m_evidence.runFolders();
    if (folders.isEmpty())
        return true;
    q.prepare(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES ('runs', ?)"));
    q.addBindValue(folders.last().runId);
    return q.exec();
}

bool Ledger::keepDamagedAside(const QDateTime &now)
{
    // The aside name is the ledger's path plus ".damaged-" and a UTC stamp to the second. If that
    // name is taken, "-2", "-3" and so on are added until a free one is found.
    const QString stamp = now.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = m_path + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = m_path + QStringLiteral(".damaged-%1-%2").arg(stamp).arg(n);
    // If the file cannot be moved, open() stops here and the ledger stays off, rather than opening
    // the damaged file again.
    if (!QFile::rename(m_path, aside)) {
        fail(QStringLiteral("is off"), QStringLiteral("the file is damaged and could not be set aside"));
        return false;
    }
    // The write-ahead log belongs to the damaged file: it goes with it, under
    // the name SQLite looks for beside it. The shared-memory index is rebuilt.
    QFile::rename(m_path + QStringLiteral("-wal"), aside + QStringLiteral("-wal"));
    QFile::remove(m_path + QStringLiteral("-shm"));
    m_damagedKeptAs = aside;
    // Set directly rather than through fail(): the ledger goes on to open, and this message tells
    // the user where the old file went.
    m_problem = QStringLiteral("The submission history (%1) was damaged. It is kept as %2 and a new one was started.")
                    .arg(QDir::toNativeSeparators(m_path), QDir::toNativeSeparators(aside));
    return true;
}

// The site key is normalised so that later lookups, which normalise the address the same way, find
// this run. Returns 0 when the ledger is off or the insert fails. Resetting m_fullWithRun makes
// pruneFor look through the folders again for the new run.
qint64 Ledger::beginRun(LedgerRun &run)
{
    if (!m_open)
        return 0;
    run.siteKey = NormalisedSiteAddress(run.siteAddress);
    if (!run.started.isValid())
        run.started = QDateTime::currentDateTimeUtc();
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO runs (started, mode, program_version, site_key, site_address, site_title, "
                             "site_data, options) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    q.addBindValue(timeText(run.started));
    q.addBindValue(RunModeName(run.mode));
    q.addBindValue(text(run.programVersion));
    q.addBindValue(text(run.siteKey));
    q.addBindValue(text(run.siteAddress));
    q.addBindValue(text(run.siteTitle));
    q.addBindValue(jsonText(run.siteData));
    q.addBindValue(jsonText(run.options));
    if (!q.exec()) {
        fail(QStringLiteral("could not record the run"), errorText(q.lastError()));
        return 0;
    }
    run.id = q.lastInsertId().toLongLong();
    // A folder under this id can only be left from a ledger that was
    // removed or set aside: it belongs to no row of this one.
    m_evidence.removeRun(run.id);
    // Measured here, once per run, so that no engine pays for it.
    m_evidenceBytes = m_evidence.totalBytes();
    m_fullWithRun = 0;
    return run.id;
}

// A failed close of the answers file is recorded as a problem but does not stop the run's end from
// being written. The return value reflects only that update.
bool Ledger::endRun(qint64 runId, const QDateTime &ended)
{
    if (!m_open || runId <= 0)
        return false;
    QString why;
    if (!m_evidence.finishRun(runId, &why))
        fail(QStringLiteral("could not keep the answers as evidence"), why);
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("UPDATE runs SET ended = ? WHERE id = ?"));
    q.addBindValue(timeText(ended));
    q.addBindValue(runId);
    if (!q.exec())
        return fail(QStringLiteral("could not record the end of the run"), errorText(q.lastError()));
    return true;
}

EvidenceFiles Ledger::keepEvidence(qint64 runId, int position, const QString &engineName, const EvidenceInput &input)
{
    // One engine goes through the batch path, which always gives back exactly one entry for one
    // item.
    return keepEvidence(runId, {EvidenceItem{position, engineName, input}}).value(0);
}

QVector<EvidenceFiles> Ledger::keepEvidence(qint64 runId, const QVector<EvidenceItem> &items)
{
    // The answer's total size is filled in before anything else, so even rows whose evidence is
    // not kept report it. The larger of the two is taken, in case the total given is smaller than
    // the head actually held.
    QVector<EvidenceFiles> kept(items.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        kept[i].answerTotalBytes = qMax<qint64>(items[i].input.answerTotalBytes, items[i].input.answerHead.size());
    if (!m_open || runId <= 0)
        return kept;
    // Each item has room made for it after those before it, as when they
    // come one by one; those that find none are left out.
    QVector<EvidenceItem> within;
    QVector<qsizetype> placeOf;
    qint64 bytes = 0;
    // Example: budget 100, evidence on disk 90, items of 6 and 8 bytes. pruneFor(6) gives 96,
    // which fits. pruneFor(14) gives 104, so older runs are pruned; if none is left to prune, the
    // second item is marked OverBudget.
    for (qsizetype i = 0; i < items.size(); ++i) {
        const qint64 itemBytes = EvidenceStore::bytesFor(items[i].input);
        if (!pruneFor(bytes + itemBytes, runId)) {
            kept[i].state = EvidenceState::OverBudget;
            continue;
        }
        bytes += itemBytes;
        within.append(items[i]);
        placeOf.append(i);
    }
    if (within.isEmpty())
        return kept;
    QString why;
    // The store keeps the whole batch or none of it, so the first entry's state stands for every
    // written item.
    const QVector<EvidenceFiles> written = m_evidence.keep(runId, within, &why);
    for (qsizetype k = 0; k < written.size(); ++k)
        kept[placeOf[k]] = written[k];
    // The running size grows by the batch's bytesFor sum only on success. A failure leaves it as
    // it was, since nothing of the batch was kept.
    if (!written.isEmpty() && written.first().state == EvidenceState::Kept)
        m_evidenceBytes += bytes;
    else
        fail(QStringLiteral("could not keep an answer as evidence"), why);
    return kept;
}

// A negative m_evidenceBytes means the size is unknown and is measured again here. Folders are
// removed oldest first, skipping the current run, until the incoming bytes fit. Each removal marks
// its rows as pruned.
bool Ledger::pruneFor(qint64 incomingBytes, qint64 keepRunId)
{
    if (m_evidenceBytes < 0)
        m_evidenceBytes = m_evidence.totalBytes();
    if (m_evidenceBytes + incomingBytes <= m_budget)
        return true;
    // Once only this run's evidence is left, there is nothing to prune for
    // its later engines: no need to look through the folders again.
    if (keepRunId > 0 && m_fullWithRun == keepRunId)
        return false;
    for (const EvidenceRunFolder &folder : m_evidence.runFolders()) {
        if (m_evidenceBytes + incomingBytes <= m_budget)
            break;
        if (folder.runId == keepRunId)
            continue;
        QString why;
        if (!m_evidence.removeRun(folder.runId, &why)) {
            fail(QStringLiteral("could not prune old evidence"), why);
            // The size is unknown once a removal has failed part way, so the next call measures it
            // again.
            m_evidenceBytes = -1;
            return false;
        }
        m_evidenceBytes -= folder.bytes;
        // Only reached while the ledger is open, and open means tryOpen has made m_statements.
        QSqlQuery &mark = m_statements->markPruned;
        mark.addBindValue(folder.runId);
        // A failed mark is recorded but pruning goes on, since the files are already gone.
        if (!mark.exec())
            fail(QStringLiteral("could not mark pruned evidence"), errorText(mark.lastError()));
        // Releases the statement so it can be bound again for the next folder.
        mark.finish();
    }
    const bool fits = m_evidenceBytes + incomingBytes <= m_budget;
    if (!fits)
        m_fullWithRun = keepRunId;
    return fits;
}

// Forgets the measured size and the full-run marker, then prunes until the evidence alone fits
// within the budget.
bool Ledger::pruneEvidence(qint64 keepRunId)
{
    if (!m_open)
        return false;
    m_evidenceBytes = -1;
    m_fullWithRun = 0;
    return pruneFor(0, keepRunId);
}

bool Ledger::recordSubmission(LedgerSubmission &s) { return recordSubmissions({&s, 1}); }

// Ids are set to 0 first, so after any failure no row shows an id. Rows with no run are skipped
// and keep 0. All rows share one transaction, so one failure rolls them all back. Returns true
// when at least one row was written.
bool Ledger::recordSubmissions(std::span<LedgerSubmission> rows)
{
    for (LedgerSubmission &s : rows)
        s.id = 0;
    if (!m_open || rows.empty())
        return false;
    sqlite3_stmt *insert = m_statements->insertSubmission;
    if (!insert)
        return fail(QStringLiteral("could not record an engine"), m_statements->error());
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction())
        return fail(QStringLiteral("could not record an engine"), errorText(db.lastError()));
    // "Skip recent" compares these times: a row always has one. Rows
    // written together without one were judged within moments of each
    // other and share the time they are written.
    QDateTime now;
    // Worked out once per call, so every row without a time shares the same text.
    QString nowText;
    for (LedgerSubmission &s : rows) {
        if (s.runId <= 0)
            continue;
        if (!s.judged.isValid()) {
            if (!now.isValid()) {
                now = QDateTime::currentDateTimeUtc();
                nowText = timeText(now).toString();
            }
            s.judged = now;
        }
        SubmissionBinder binder(insert);
        // A row that took the shared time reuses its text instead of formatting it again.
        const bool bound = binder.bind(s, s.judged == now ? nowText : timeText(s.judged).toString());
        const bool done = bound && sqlite3_step(insert) == SQLITE_DONE;
        const QString why = done ? QString() : m_statements->error();
        // Reset and cleared on success and on failure alike, so the statement is ready for the
        // next row or the next call.
        sqlite3_reset(insert);
        sqlite3_clear_bindings(insert);
        if (!done) {
            db.rollback();
            for (LedgerSubmission &r : rows)
                r.id = 0;
            return fail(QStringLiteral("could not record an engine"), why);
        }
        // Read from the raw connection the insert ran on, right after this row's step.
        s.id = sqlite3_last_insert_rowid(m_statements->connection);
    }
    if (!db.commit()) {
        const QString why = errorText(db.lastError());
        // Rolled back so the connection is not left inside a transaction that failed to commit.
        db.rollback();
        for (LedgerSubmission &s : rows)
            s.id = 0;
        return fail(QStringLiteral("could not record an engine"), why);
    }
    return std::any_of(rows.begin(), rows.end(), [](const LedgerSubmission &s) { return s.id > 0; });
}

// Does not check m_open. On a closed ledger the query simply fails and the list comes back empty.
// Rows come in id order, which is the order they were written.
QVector<LedgerSubmission> Ledger::submissionsOf(qint64 runId) const
{
    QVector<LedgerSubmission> out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM submissions s WHERE s.run_id = ? ORDER BY s.id").arg(kSubmissionColumns));
    q.addBindValue(runId);
    if (q.exec())
        while (q.next())
            out.append(submissionFrom(q));
    return out;
}

// Newest run first. Each run's submissions are fetched only after the runs query has been read to
// its end.
QVector<LedgerRunHistory> Ledger::siteHistory(const QString &siteAddress) const
{
    QVector<LedgerRunHistory> out;
    if (!m_open)
        return out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM runs WHERE site_key = ? ORDER BY id DESC").arg(kRunColumns));
    q.addBindValue(NormalisedSiteAddress(siteAddress));
    if (!q.exec())
        return out;
    while (q.next())
        out.append({runFrom(q), {}});
    for (LedgerRunHistory &h : out)
        h.submissions = submissionsOf(h.run.id);
    return out;
}

std::optional<LedgerRunHistory> Ledger::runHistory(qint64 runId) const
{
    if (!m_open)
        return std::nullopt;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT %1 FROM runs WHERE id = ?").arg(kRunColumns));
    q.addBindValue(runId);
    if (!q.exec() || !q.next())
        return std::nullopt;
    LedgerRunHistory h{runFrom(q), {}};
    q.finish();
    h.submissions = submissionsOf(runId);
    return h;
}

// The time is compared as text, which matches time order because timeText always writes the same
// UTC form. Each engine is listed once, sorted by name.
QStringList Ledger::recentSuccesses(const QString &siteAddress, const QDateTime &since) const
{
    QStringList out;
    if (!m_open)
        return out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT DISTINCT s.engine FROM submissions s JOIN runs r ON r.id = s.run_id "
                             "WHERE r.site_key = ? AND s.verdict = 'succeeded' AND s.judged >= ? ORDER BY s.engine"));
    q.addBindValue(NormalisedSiteAddress(siteAddress));
    q.addBindValue(timeText(since));
    if (q.exec())
        while (q.next())
            out << q.value(0).toString();
    return out;
}

// MAX over the ISO texts gives the latest time. When no row matches it yields NULL, which reads
// back as an empty text and so as an invalid QDateTime.
QDateTime Ledger::lastSuccessOfType(const QString &siteAddress, const QString &engineType) const
{
    if (!m_open)
        return {};
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // SQLite takes an index that holds only some rows when the query names
    // those rows as the index does, in the same words: the IndexNow type
    // stands in the query itself.
    const bool indexNow = engineType == QLatin1String(kIndexNowEngineType);
    q.prepare(QStringLiteral("SELECT MAX(s.judged) FROM submissions s JOIN runs r ON r.id = s.run_id "
                             "WHERE r.site_key = ? AND s.engine_type = %1 AND s.verdict = 'succeeded'")
                  .arg(indexNow ? QStringLiteral("'INDEXNOW'") : QStringLiteral("?")));
    q.addBindValue(NormalisedSiteAddress(siteAddress));
    if (!indexNow)
        q.addBindValue(engineType);
    if (q.exec() && q.next())
        return timeFrom(q.value(0));
    return {};
}

// Per engine, only its newest decided row counts, newest by id, and not_judged rows are ignored.
// Example: engine A failed at id 5 and succeeded at id 9, so it is not listed. Engine B succeeded
// at id 4 and failed at id 8, so it is listed.
QStringList Ledger::lastFailed(const QString &siteAddress) const
{
    QStringList out;
    if (!m_open)
        return out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral(
        "SELECT engine FROM (SELECT s.engine, s.verdict, ROW_NUMBER() OVER (PARTITION BY s.engine ORDER BY s.id DESC) "
        "AS newest FROM submissions s JOIN runs r ON r.id = s.run_id "
        "WHERE r.site_key = ? AND s.verdict IN ('succeeded', 'failed')) "
        "WHERE newest = 1 AND verdict = 'failed' ORDER BY engine"));
    q.addBindValue(NormalisedSiteAddress(siteAddress));
    if (q.exec())
        while (q.next())
            out << q.value(0).toString();
    return out;
}

// Only rows whose evidence is still kept are read. Pruned or never-kept evidence gives empty
// content with no problem text.
EvidenceContent Ledger::readEvidence(const LedgerSubmission &s) const
{
    if (s.evidence.state != EvidenceState::Kept)
        return {};
    return m_evidence.read(s.evidence);
}

// An empty address clears every run. The ids are collected and the query finished first. Then the
// rows are deleted in one transaction, and their submissions go with them through the cascade.
// Only after that are the files removed.
bool Ledger::clearHistory(const QString &siteAddress)
{
    if (!m_open)
        return false;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    QVector<qint64> runs;
    if (siteAddress.isEmpty()) {
        q.prepare(QStringLiteral("SELECT id FROM runs"));
    } else {
        q.prepare(QStringLiteral("SELECT id FROM runs WHERE site_key = ?"));
        q.addBindValue(NormalisedSiteAddress(siteAddress));
    }
    if (!q.exec())
        return fail(QStringLiteral("could not be cleared"), errorText(q.lastError()));
    while (q.next())
        runs << q.value(0).toLongLong();
    q.finish();
    // Rows first: should the files then fail to go, no row points at
    // evidence that is half there, and what is left is pruned as orphans.
    if (!db.transaction())
        return fail(QStringLiteral("could not be cleared"), errorText(db.lastError()));
    QSqlQuery del(db);
    del.prepare(QStringLiteral("DELETE FROM runs WHERE id = ?"));
    for (qint64 id : runs) {
        // The same prepared delete is bound and run again for each id.
        del.addBindValue(id);
        if (!del.exec()) {
            const QString why = errorText(del.lastError());
            db.rollback();
            return fail(QStringLiteral("could not be cleared"), why);
        }
    }
    if (!db.commit()) {
        const QString why = errorText(db.lastError());
        db.rollback();
        return fail(QStringLiteral("could not be cleared"), why);
    }
    bool ok = true;
    QString why;
    if (siteAddress.isEmpty())
        ok = m_evidence.removeAll(&why);
    else
        for (qint64 id : runs)
            ok = m_evidence.removeRun(id, &why) && ok;
    // The size is unknown after removal, whether or not every removal worked, so the next prune
    // measures it again.
    m_evidenceBytes = -1;
    return ok || fail(QStringLiteral("could not remove all evidence"), why);
}

// Missing rows and values out of range leave LedgerSettings' own defaults. Example: a budget
// stored as "0" is below 1, so the default stays.
LedgerSettings Ledger::settings() const
{
    LedgerSettings out;
    if (!m_open)
        return out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(QStringLiteral("SELECT name, value FROM settings")))
        return out;
    // A value out of its range (edited by hand) counts as not saved.
    const auto within = [](const QVariant &value, int low, int high, int &into) {
        bool ok = false;
        const int n = value.toString().toInt(&ok);
        if (ok && n >= low && n <= high)
            into = n;
    };
    while (q.next()) {
        const QString name = q.value(0).toString();
        if (name == kSkipRecentDaysSetting)
            within(q.value(1), 0, LedgerSettings::kMaxSkipRecentDays, out.skipRecentDays);
        else if (name == kEvidenceBudgetSetting)
            within(q.value(1), 1, LedgerSettings::kMaxEvidenceBudgetMegabytes, out.evidenceBudgetMegabytes);
    }
    return out;
}

// Values are clamped before they are stored, so settings() always reads them back within range.
// For example, skipRecentDays of -3 is stored as 0. Both rows are written in one transaction.
bool Ledger::saveSettings(const LedgerSettings &settings)
{
    if (!m_open)
        return false;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction())
        return fail(QStringLiteral("could not keep the settings"), errorText(db.lastError()));
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO settings (name, value) VALUES (?, ?)"));
    const QPair<QString, int> rows[] = {
        {kSkipRecentDaysSetting, qBound(0, settings.skipRecentDays, LedgerSettings::kMaxSkipRecentDays)},
        {kEvidenceBudgetSetting,
         qBound(1, settings.evidenceBudgetMegabytes, LedgerSettings::kMaxEvidenceBudgetMegabytes)},
    };
    for (const auto &[name, value] : rows) {
        q.addBindValue(name);
        q.addBindValue(QString::number(value));
        if (!q.exec()) {
            const QString why = errorText(q.lastError());
            db.rollback();
            return fail(QStringLiteral("could not keep the settings"), why);
        }
    }
    if (!db.commit()) {
        const QString why = errorText(db.lastError());
        db.rollback();
        return fail(QStringLiteral("could not keep the settings"), why);
    }
    // Read back from what was stored, so the clamped value is the one used. Only a smaller budget
    // prunes right away; a larger one just takes effect.
    const qint64 budget = this->settings().evidenceBudgetBytes();
    const bool smaller = budget < m_budget;
    m_budget = budget;
    return !smaller || pruneEvidence();
}
