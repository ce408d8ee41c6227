#include "run/launch.h"

#include "htmlview/htmlview.h"
#include "report/form12.h"
#include "run/form1.h"
#include "state/endprogram.h"

void LaunchRun(const RunInput &input)
{
    // The window lives until the program ends.
    auto *form = new Form1(input, [](QWidget *parent) { return CreateBrowserView(parent); });
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    form->setFetchViewFactory([](QObject *parent) { return CreateFetchView(parent); });
    form->setReportOpener([form](const ReportData &data) {
        Form12 report(data, form);
        report.exec();
        EndProgram(0);
    });
    form->Load();
}
