// A small program the ledger tests start as a child: it records engines one
// transaction each and says which are committed (so that a kill in the
// middle can be checked), or opens a ledger and says what it found (as a
// user who may not write the folder).
#include "ledger/ledger.h"
#include "ledgerfixture.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    const QString mode = args[1];
    Ledger ledger(args[2]);
    if (mode == "open") {
        std::printf("%s\n%s\n", ledger.isOpen() ? "open" : "off", qPrintable(ledger.takeProblem()));
        LedgerRun run = SampleRun("http://site.example/", QDateTime::currentDateTimeUtc());
        LedgerSubmission s =
            SampleSubmission(ledger.beginRun(run), 0, "Alpha", Verdict::Succeeded, QDateTime::currentDateTimeUtc());
        std::printf("%s\n", ledger.recordSubmission(s) ? "recorded" : "not recorded");
        std::printf("%s\n", qPrintable(ledger.takeProblem()));
        return 0;
    }
    if (mode == "record" && args.size() == 4) {
        const int count = args[3].toInt();
        LedgerRun run = SampleRun("http://site.example/", QDateTime::currentDateTimeUtc());
        const qint64 runId = ledger.beginRun(run);
        if (!runId)
            return 3;
        for (int i = 0; i < count; ++i) {
            LedgerSubmission s = SampleSubmission(runId, i, QStringLiteral("Engine %1").arg(i), Verdict::Succeeded,
                                                  QDateTime::currentDateTimeUtc());
            EvidenceInput evidence;
            evidence.headers = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n";
            evidence.answerHead = QByteArray(4096, char('a' + i % 26));
            evidence.answerTotalBytes = 4096;
            s.evidence = ledger.keepEvidence(runId, i, s.engineName, evidence);
            if (!ledger.recordSubmission(s))
                return 4;
            std::printf("%d\n", i);
            std::fflush(stdout);
        }
        ledger.endRun(runId, QDateTime::currentDateTimeUtc());
        return 0;
    }
    return 2;
}
