#include "run/launch.h"

#include "htmlview/useragent.h"
#include "htmlview/htmlview.h"
#include "ledger/ledger.h"
#include "report/reportwindow.h"
#include "run/runledger.h"
#include "run/runwindow.h"
#include "ui/endprogram.h"
#include "ui/messages.h"

#include <optional>

void LaunchRun(const RunInput &input, const ManualWindowLauncher &manualWindow, Ledger *ledger)
{
    // The window lives until the program ends.
    auto *form = new RunWindow(input, [](QWidget *parent) { return CreateBrowserView(parent); });
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    form->setManualWindowLauncher(manualWindow);
    form->setFetchViewFactory([](QObject *parent) { return CreateFetchView(parent, BrowserIdentity()); });
    // Load returns only once the run and its report are over: the recorder
    // lives as long as the run needs it.
    std::optional<WindowRunRecorder> recorder;
    if (ledger) {
        recorder.emplace(*ledger, WindowRunOptions(input), [form](const QString &problem) {
            MsgBox(problem, MsgExclamation, QStringLiteral("Submission History"), form);
        });
        RecordWindowRun(*form, *recorder);
    }
    form->setReportOpener([form, ledger, &recorder](const ReportData &data) {
        ReportWindow report(data, form);
        if (ledger)
            report.setHistory(ledger, recorder ? recorder->runId() : 0);
        report.exec();
        EndProgram(0);
    });
    form->Load();
}
