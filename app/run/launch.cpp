#include "run/launch.h"

#include "htmlview/useragent.h"
#include "htmlview/htmlview.h"
#include "report/reportwindow.h"
#include "run/runwindow.h"
#include "ui/endprogram.h"

void LaunchRun(const RunInput &input, const ManualWindowLauncher &manualWindow)
{
    // The window lives until the program ends.
    auto *form = new RunWindow(input, [](QWidget *parent) { return CreateBrowserView(parent); });
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    form->setManualWindowLauncher(manualWindow);
    form->setFetchViewFactory([](QObject *parent) { return CreateFetchView(parent, BrowserIdentity()); });
    form->setReportOpener([form](const ReportData &data) {
        ReportWindow report(data, form);
        report.exec();
        EndProgram(0);
    });
    form->Load();
}
