// "korpost --batch" where things go wrong: outputs that cannot be written,
// a signal in the middle of a run, answers that are huge or never end
// beside an engine that keeps silent, redirect loops, downloads that
// trickle for ever. Each case is the input that used to lose results, grow
// the memory, stretch another engine's limits or record a false success.
#include "answerserver.h"
#include "batchfolder.h"
#include "ledger/ledger.h"
#include "processmemory.h"

#include <QDateTime>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <csignal>
#include <unistd.h>

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// The engines' records by name.
QMap<QString, QJsonObject> enginesByName(const QJsonObject &run)
{
    QMap<QString, QJsonObject> out;
    for (const QJsonValue &v : run.value("engines").toArray())
        out.insert(v.toObject().value("name").toString(), v.toObject());
    return out;
}

// Every file of a folder with its size and time of change.
QStringList FolderState(const QString &dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        out << it.filePath() + ' ' + QString::number(it.fileInfo().size()) + ' '
                + QString::number(it.fileInfo().lastModified().toMSecsSinceEpoch());
    }
    out.sort();
    return out;
}

const QStringList kFields{"text,title,%SITENAME%", "text,u,%URL%"};

} // namespace

class TestBatchFaults : public QObject {
    Q_OBJECT

    CatServerFixture server;

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        QVERIFY2(QFile::exists(BatchFolder::program()), qPrintable(BatchFolder::program()));
    }

    // A result that cannot be written is an error with its reason and exit
    // status 3, never a silent success with an empty file.
    void outputThatCannotBeWritten_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("standardOutput"); // "": a pipe; "closed": none at all
        QTest::addColumn<QString>("message");
        QTest::newRow("JSON on a full disk") << QStringList{"--json", "/dev/full"} << ""
                                             << "korpost: the JSON could not be written to /dev/full: No space left on device";
        QTest::newRow("report on a full disk") << QStringList{"--report", "/dev/full"} << ""
                                               << "korpost: the report could not be written to /dev/full: No space left on device";
        QTest::newRow("standard output full") << QStringList{} << "/dev/full"
                                              << "korpost: the report could not be written: No space left on device";
        QTest::newRow("JSON to a full standard output") << QStringList{"--json", "-"} << "/dev/full"
                                                        << "korpost: the JSON could not be written to standard output";
        QTest::newRow("standard output closed") << QStringList{} << "closed"
                                                << "korpost: the report could not be written: Bad file descriptor";
    }
    void outputThatCannotBeWritten()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, standardOutput);
        QFETCH(QString, message);
        BatchFolder folder(server);
        folder.addEngine("Alpha Now", "SPIDER", "/engine/ok/alpha", "POST", kFields);
        QProcess p;
        folder.prepare(p);
        p.setArguments(folder.batchArguments(QStringList{"--session", "sample site", "--all", "--no-refresh"} + arguments));
        if (standardOutput == "closed")
            p.setChildProcessModifier([] { ::close(STDOUT_FILENO); });
        else if (!standardOutput.isEmpty())
            p.setStandardOutputFile(standardOutput);
        const BatchProcessResult r = BatchFolder::finish(p);
        QVERIFY2(!r.crashed, r.err.constData());
        QCOMPARE(r.exitCode, 3);
        QVERIFY2(r.err.contains(message.toUtf8()), r.err.constData());
    }

    // SIGINT or SIGTERM while engines never answer: the run stops posting,
    // cuts off the posts on their way, writes the results so far (the
    // files of the last run stay whole until then) and exits 130 or 143.
    // The submission ledger holds every engine judged before the signal,
    // and the others as not judged.
    void signalInTheMiddle_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<QString>("name");
        QTest::newRow("SIGINT") << int(SIGINT) << "SIGINT";
        QTest::newRow("SIGTERM") << int(SIGTERM) << "SIGTERM";
    }
    void signalInTheMiddle()
    {
        QFETCH(int, signalNumber);
        QFETCH(QString, name);
        BatchFolder folder(server);
        for (const char *n : {"Alpha", "Bravo"})
            folder.addEngine(QString(n) + " Now", "FFA", QString("/engine/ok/") + n, "POST", kFields);
        for (const char *n : {"One", "Two", "Three", "Four"})
            folder.addEngine(QString("Never ") + n, "FFA", QString("/engine/never/") + n, "POST", kFields);
        const QString json = folder.path("results.json"), report = folder.path("report.txt");
        QVERIFY(folder.writeFile("results.json", "the last run's results"));
        QVERIFY(folder.writeFile("report.txt", "the last run's report"));
        server.clearReceived();
        QProcess p;
        folder.prepare(p);
        p.setArguments(folder.batchArguments({"--session", "sample site", "--all", "--no-refresh", "--concurrency", "2",
                                              "--server-wait", "300", "--json", json, "--report", report}));
        p.start();
        QTRY_COMPARE_WITH_TIMEOUT(server.received("engine").size(), 4, 30000);
        QCOMPARE(readFile(json), QByteArray("the last run's results"));
        QCOMPARE(readFile(report), QByteArray("the last run's report"));
        QElapsedTimer stopping;
        stopping.start();
        ::kill(pid_t(p.processId()), signalNumber);
        const BatchProcessResult r = BatchFolder::finish(p, 30000);
        QVERIFY2(stopping.elapsed() < 20000, "the run did not stop in order");
        QVERIFY2(!r.crashed, r.err.constData());
        QCOMPARE(r.exitCode, 128 + signalNumber);
        QCOMPARE(r.err, ("korpost: stopped by " + name + "; 2 of 6 engines not posted\n").toUtf8());
        QCOMPARE(server.received("engine").size(), 4);

        const QJsonObject run = ReadJsonObject(json);
        QCOMPARE(run.value("stoppedBy").toString(), name);
        QCOMPARE(run.value("exitStatus").toInt(), 128 + signalNumber);
        QCOMPARE(run.value("totals").toObject().value("interrupted").toInt(), 2);
        QCOMPARE(run.value("totals").toObject().value("not_posted").toInt(), 2);
        const QString text = QString::fromUtf8(readFile(report));
        QVERIFY2(text.contains("Never Two  (not posted)\n") && text.contains("  (interrupted)\n"), qPrintable(text));

        const std::optional<LedgerRunHistory> kept =
            Ledger(folder.path()).runHistory(run.value("ledgerRun").toInteger());
        QVERIFY(kept);
        QVERIFY(kept->run.ended.isValid());
        QMap<QString, QString> outcomes;
        for (const LedgerSubmission &s : kept->submissions)
            outcomes.insert(s.engineName, VerdictName(s.verdict) + ' ' + s.outcome);
        const QMap<QString, QString> expected{{"Alpha Now", "succeeded success"},
                                              {"Bravo Now", "succeeded success"},
                                              {"Never Four", "not_judged interrupted"},
                                              {"Never One", "not_judged interrupted"},
                                              {"Never Three", "not_judged not_posted"},
                                              {"Never Two", "not_judged not_posted"}};
        QCOMPARE(outcomes, expected);
    }

    // Answers of hundreds of megabytes and one that never ends, beside an
    // engine that keeps silent: the memory stays small, the silent engine
    // fails at its own limit and the endless answer ends at the feedback
    // wait, whatever the others receive.
    void hugeAndEndlessAnswers()
    {
        AnswerServer answers;
        BatchFolder folder(server);
        for (const char *n : {"A", "B", "C", "D"})
            folder.addEngineAt(QString("Huge ") + n, "SPIDER", answers.url("/huge/150"), "POST", kFields);
        folder.addEngineAt("Endless", "SPIDER", answers.url("/endless"), "POST", kFields);
        folder.addEngineAt("Silent", "SPIDER", answers.url("/never"), "POST", kFields);
        const QString json = folder.path("results.json");
        QProcess p;
        folder.prepare(p);
        p.setArguments(folder.batchArguments({"--session", "sample site", "--all", "--no-refresh", "--server-wait", "2",
                                              "--feedback-wait", "3", "--json", json}));
        p.start();
        QVERIFY(p.waitForStarted());
        qint64 peakKb = 0;
        while (!p.waitForFinished(20))
            peakKb = std::max(peakKb, PeakMemoryKb(p.processId()));
        const BatchProcessResult r = BatchFolder::finish(p);
        QVERIFY2(!r.crashed, r.err.constData());
        QCOMPARE(r.exitCode, 1);
        qInfo("peak memory of the batch run: %.1f MB", peakKb / 1024.0);
        QVERIFY2(peakKb > 0 && peakKb < 80 * 1024, qPrintable(QString::number(peakKb)));

        const auto engines = enginesByName(ReadJsonObject(json));
        for (const char *n : {"Huge A", "Huge B", "Huge C", "Huge D"}) {
            QCOMPARE(engines[n].value("outcome").toString(), QString("success"));
            QVERIFY(engines[n].value("answerBytes").toDouble() > 0);
        }
        const double silent = engines["Silent"].value("seconds").toDouble();
        QCOMPARE(engines["Silent"].value("outcome").toString(), QString("timeout"));
        QVERIFY2(silent >= 2.0 && silent < 2.9, qPrintable(QString::number(silent)));
        const double endless = engines["Endless"].value("seconds").toDouble();
        QCOMPARE(engines["Endless"].value("outcome").toString(), QString("success"));
        QVERIFY2(endless >= 3.0 && endless < 3.9, qPrintable(QString::number(endless)));
        QVERIFY(engines["Endless"].value("answerBytes").toDouble() > 1e6);
    }

    // A redirect loop is followed 20 times and fails; a redirect to a
    // local file is not followed and fails: neither is ever a success,
    // even beside an answer that never ends.
    void redirectsThatGoNowhere()
    {
        AnswerServer answers;
        BatchFolder folder(server);
        folder.addEngineAt("Loop", "SPIDER", answers.url("/redirect/0"), "POST", kFields);
        folder.addEngineAt("To File", "SPIDER", answers.url("/to-file"), "POST", kFields);
        folder.addEngineAt("Busy", "SPIDER", answers.url("/endless"), "POST", kFields);
        const QString json = folder.path("results.json");
        const BatchProcessResult r = folder.runBatch({"--session", "sample site", "--all", "--no-refresh",
                                                      "--server-wait", "20", "--feedback-wait", "1", "--json", json});
        QVERIFY2(!r.crashed, r.err.constData());
        QCOMPARE(r.exitCode, 1);
        const auto engines = enginesByName(ReadJsonObject(json));
        QCOMPARE(engines["Busy"].value("outcome").toString(), QString("success"));
        for (const char *n : {"Loop", "To File"}) {
            QCOMPARE(engines[n].value("outcome").toString(), QString("transfer_error"));
            QCOMPARE(engines[n].value("reason").toString(), QString("connection failed"));
        }
        QVERIFY2(engines["Loop"].value("detail").toString().contains("too many redirects"),
                 qPrintable(engines["Loop"].value("detail").toString()));
        QCOMPARE(engines["Loop"].value("redirects").toInt(), 20);
        QCOMPARE(engines["Loop"].value("finalAddress").toString(), answers.url("/redirect/20"));
        QCOMPARE(engines["Loop"].value("finalMethod").toString(), QString("GET"));
        QCOMPARE(answers.hits("/redirect/"), 21);
        QCOMPARE(answers.hits("/to-file"), 1);
        QVERIFY(QString::fromUtf8(r.out).contains("Loop  (connection failed)\n"));
    }

    // The redirect's GET goes over the connection the server kept open,
    // which the server then drops unanswered: fetched again over a new
    // connection, as the browser does, while the form went once.
    void keptConnectionDroppedOnARedirect()
    {
        AnswerServer answers;
        BatchFolder folder(server);
        folder.addEngineAt("Drops", "SPIDER", answers.url("/redirect-then-drop"), "POST", kFields);
        const QString json = folder.path("results.json");
        const BatchProcessResult r =
            folder.runBatch({"--session", "sample site", "--all", "--no-refresh", "--json", json});
        QCOMPARE(r.exitCode, 0);
        const auto engines = enginesByName(ReadJsonObject(json));
        QCOMPARE(engines["Drops"].value("outcome").toString(), QString("success"));
        QCOMPARE(engines["Drops"].value("finalAddress").toString(), answers.url("/ok"));
        QCOMPARE(answers.hits("/redirect-then-drop"), 1);
        QCOMPARE(answers.hits("/ok"), 2); // the one dropped and the one answered
    }

    // The category file and the checklist arrive a byte at a time for
    // ever: each download ends at its total limit and the run goes on.
    void downloadsThatNeverEnd()
    {
        AnswerServer maker;
        BatchFolder folder(server);
        folder.addEngine("Alpha Now", "SPIDER", "/engine/ok/alpha", "POST", kFields);
        const QByteArray categories = readFile(folder.path("wizdata.kvx"));
        QElapsedTimer clock;
        clock.start();
        const BatchProcessResult r = folder.runBatch({"--session", "sample site", "--all", "--server",
                                                      maker.url(QString()), "--download-wait", "1"});
        QVERIFY2(clock.elapsed() < 20000, "a download held the run");
        QCOMPARE(r.exitCode, 0);
        QVERIFY(maker.hits("/wizard/wizdata.kvx") == 1 && maker.hits("/wizdata/checklist.dat") == 1);
        QCOMPARE(readFile(folder.path("wizdata.kvx")), categories);
    }

    // A program folder nobody may write to still runs: the engine index is
    // read from the scripts, and the category file that cannot be replaced
    // is named as the cause on standard error while the old one stays.
    void readOnlyProgramFolder()
    {
        BatchFolder folder(server);
        folder.addEngine("Alpha Now", "SPIDER", "/engine/ok/alpha", "POST", kFields);
        QVERIFY(server.writeCatalogueFile("wizdata.kvx", readFile(CatServerFixture::DemoCatalogueDir() + "/wizdata.kvx")));
        const QByteArray categories = readFile(folder.path("wizdata.kvx"));
        QDirIterator it(folder.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        QStringList entries{folder.path()};
        while (it.hasNext())
            entries << it.next();
        for (const QString &entry : entries)
            QFile::setPermissions(entry, QFileInfo(entry).isDir() ? QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther
                                                                         | QFile::ExeOther
                                                                   : QFile::ReadOwner | QFile::ReadOther);
        QProcess p;
        folder.prepare(p);
        QStringList arguments = folder.batchArguments({"--session", "sample site", "--all"});
        if (::geteuid() == 0) { // the superuser writes anywhere: run as nobody
            arguments = QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", BatchFolder::program()} + arguments;
            p.setProgram("setpriv");
        }
        p.setArguments(arguments);
        const BatchProcessResult r = BatchFolder::finish(p);
        for (const QString &entry : entries)
            QFile::setPermissions(entry, QFileInfo(entry).permissions() | QFile::WriteOwner);
        QVERIFY2(!r.crashed, r.err.constData());
        QCOMPARE(r.exitCode, 0);
        // Two lines: the ledger that cannot be kept there, then the category
        // file that cannot be replaced; the run goes on regardless.
        const QList<QByteArray> lines = r.err.trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].startsWith("korpost: The submission history") && lines[0].contains("cannot be written"),
                 r.err.constData());
        QVERIFY2(lines[1].startsWith("korpost: the category file could not be replaced (") && lines[1].endsWith("; the old one stays"),
                 r.err.constData());
        QVERIFY(r.out.contains("successful.\n\nAlpha Now\n"));
        QCOMPARE(readFile(folder.path("wizdata.kvx")), categories);
        QVERIFY(!QFile::exists(folder.path("data/englist.dat")));
    }

    // A dry run writes nothing in the program folder; its plan goes to
    // --json. A real run reads the engine index from the scripts and
    // writes none either.
    void dryRunWritesNothing()
    {
        BatchFolder folder(server);
        folder.addEngine("Alpha Now", "SPIDER", "/engine/ok/alpha", "POST", kFields);
        folder.addEngine("Bravo Get", "SPIDER", "/engine/ok/bravo", "GET", kFields);
        QTemporaryDir elsewhere;
        const QString plan = elsewhere.filePath("plan.json");
        const QStringList before = FolderState(folder.path());
        const qsizetype seen = server.allRequests().size();
        const BatchProcessResult r = folder.runBatch({"--session", "sample site", "--all", "--dry-run", "--json", plan});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(FolderState(folder.path()), before);
        QCOMPARE(server.allRequests().size(), seen);
        const auto engines = enginesByName(ReadJsonObject(plan));
        QCOMPARE(engines["Alpha Now"].value("method").toString(), QString("POST"));
        QVERIFY(engines["Alpha Now"].value("body").toString().startsWith("title=Say+%22Hi%22"));
        QCOMPARE(engines["Bravo Get"].value("method").toString(), QString("GET"));
        QVERIFY(engines["Bravo Get"].value("address").toString().startsWith(server.url("/engine/ok/bravo?title=")));

        QCOMPARE(folder.runBatch({"--session", "sample site", "--all", "--no-refresh"}).exitCode, 0);
        QVERIFY(!QFile::exists(folder.path("data/englist.dat")));
    }
};

QTEST_GUILESS_MAIN(TestBatchFaults)
#include "batchfaults_test.moc"
