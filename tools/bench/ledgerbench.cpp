// The cost of recording one engine in the ledger: the row alone (one
// transaction), and the row with its evidence (a 256 KB answer head, its
// headers and a 60 KB screenshot), each against writing the same bytes to
// plain files in the same run. Not a test; run it by hand:
//   build/tools/bench/korpost-ledger-bench [engines]
#include "ledger/ledger.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {
struct Figures {
    double mean = 0, median = 0, p99 = 0, worst = 0;
};

// Takes the samples by value so it can sort its own copy; with no samples every figure stays 0.
// The median is the upper middle for an even count, and p99 is the sample at index min(n − 1, n ×
// 0.99): for 2000 samples that is index 1980, and for one sample index 0.
Figures figuresOf(QVector<double> ms)
{
    Figures f;
    if (ms.isEmpty())
        return f;
    std::sort(ms.begin(), ms.end());
    for (double m : ms)
        f.mean += m;
    f.mean /= ms.size();
    f.median = ms[ms.size() / 2];
    f.p99 = ms[qMin(ms.size() - 1, qsizetype(ms.size() * 0.99))];
    f.worst = ms.last();
    return f;
}

// The ratio is the mean against the plain-file mean, printed as 0 when that baseline mean is 0, so
// an empty baseline cannot divide by zero.
void print(const char *what, const Figures &f, const Figures &baseline)
{
    std::printf(
        "%-34s mean %6.3f ms  median %6.3f  p99 %6.3f  worst %7.3f   (plain files: mean %6.3f ms, ratio %.2f)\n", what,
        f.mean, f.median, f.p99, f.worst, baseline.mean, baseline.mean > 0 ? f.mean / baseline.mean : 0.0);
}

// Every submission is the same successful POST except for its position and the engine number in
// its name and address.
LedgerSubmission submission(qint64 runId, int i)
{
    LedgerSubmission s;
    s.runId = runId;
    s.position = i;
    s.judged = QDateTime::currentDateTimeUtc();
    s.engineName = QStringLiteral("Bench Engine %1").arg(i);
    s.engineType = QStringLiteral("SPIDER");
    s.postedTo = QStringLiteral("http://127.0.0.1:8765/engine/ok/%1").arg(i);
    s.method = QStringLiteral("POST");
    s.outcome = QStringLiteral("success");
    s.verdict = Verdict::Succeeded;
    s.httpStatus = 200;
    s.finalAddress = s.postedTo;
    s.seconds = 0.5;
    s.answerBytes = 300'000;
    return s;
}

// Each timing covers opening, writing and closing one file; a file that fails to open still adds a
// sample of the time spent trying.
Figures plainFiles(const QString &folder, int engines, const EvidenceInput *evidence)
{
    QVector<double> ms;
    for (int i = 0; i < engines; ++i) {
        QElapsedTimer t;
        t.start();
        QFile f(QStringLiteral("%1/plain-%2").arg(folder).arg(i));
        if (f.open(QIODevice::WriteOnly)) {
            f.write(QByteArray(512, 'r')); // about a row's worth
            if (evidence) {
                f.write(evidence->answerHead);
                f.write(evidence->headers);
                f.write(evidence->screenshotPng);
            }
            f.close();
        }
        ms << t.nsecsElapsed() / 1e6;
    }
    return figuresOf(ms);
}

// All engines go into one ledger run. Only keepEvidence and recordSubmission are inside each
// timing, not beginRun or endRun.
Figures ledgerRun(const QString &folder, int engines, const EvidenceInput *evidence)
{
    Ledger ledger(folder, 4LL * 1024 * 1024 * 1024);
    LedgerRun run;
    run.started = QDateTime::currentDateTimeUtc();
    run.siteAddress = QStringLiteral("http://bench.example/");
    run.siteTitle = QStringLiteral("Bench");
    const qint64 id = ledger.beginRun(run);
    QVector<double> ms;
    for (int i = 0; i < engines; ++i) {
        LedgerSubmission s = submission(id, i);
        QElapsedTimer t;
        t.start();
        if (evidence)
            s.evidence = ledger.keepEvidence(id, i, s.engineName, *evidence);
        // On the first failed record the loop stops, so the figures cover only the rows recorded
        // before it, while endRun is still called.
        if (!ledger.recordSubmission(s)) {
            std::fprintf(stderr, "not recorded: %s\n", qPrintable(ledger.problem()));
            break;
        }
        ms << t.nsecsElapsed() / 1e6;
    }
    ledger.endRun(id, QDateTime::currentDateTimeUtc());
    return figuresOf(ms);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // atoi gives 0 for a non-number, which qMax raises to 1; with no argument 2000 engines are
    // measured.
    const int engines = argc > 1 ? qMax(1, atoi(argv[1])) : 2000;
    EvidenceInput evidence;
    evidence.headers = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nServer: bench\r\n";
    evidence.answerHead = QByteArray(kEvidenceHeadBytes, 'a');
    evidence.answerTotalBytes = 300'000;
    evidence.screenshotPng = QByteArray(60 * 1024, 'p');

    std::printf("%d engines, one transaction each\n", engines);
    {
        // Each measurement gets fresh folders of its own, removed when the block ends, so no case
        // writes over files left by another.
        QTemporaryDir a, b;
        print("row only", ledgerRun(a.path(), engines, nullptr), plainFiles(b.path(), engines, nullptr));
    }
    {
        QTemporaryDir a, b;
        print("row and evidence (316 KB)", ledgerRun(a.path(), engines, &evidence),
              plainFiles(b.path(), engines, &evidence));
    }
    {
        // What a batch run keeps of an engine that answers a short page.
        EvidenceInput small;
        small.headers = evidence.headers;
        // No screenshot is set here, so only the headers and the 1200-byte head are written as
        // evidence.
        small.answerHead = QByteArray(1200, 'a');
        small.answerTotalBytes = small.answerHead.size();
        QTemporaryDir a, b;
        print("row and a short answer (1.2 KB)", ledgerRun(a.path(), engines, &small),
              plainFiles(b.path(), engines, &small));
    }
    return 0;
}
