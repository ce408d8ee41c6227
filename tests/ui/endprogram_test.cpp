// Ending the program: at once, with the code given, and without asking any
// window whether it may close (a window that asks would ask a second time,
// after the user has already said yes).
#include "ui/endprogram.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace {
// Leaves a mark in a file when it is asked to close.
class AskingWindow : public QWidget {
public:
    explicit AskingWindow(QString mark) : m_mark(std::move(mark)) {}

protected:
    void closeEvent(QCloseEvent *e) override
    {
        QFile f(m_mark);
        if (f.open(QIODevice::WriteOnly))
            f.write("asked to close");
        e->ignore();
    }

private:
    QString m_mark;
};

void EndWithWindowOpen(const QString &mark, int code)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "test_ui";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    AskingWindow w(mark);
    w.show();
    EndProgram(code);
}
} // namespace

TEST(EndProgram, EndsAtOnceWithoutClosingWindows)
{
    QTemporaryDir dir;
    const QString mark = dir.filePath("mark");
    EXPECT_EXIT(EndWithWindowOpen(mark, 3), ::testing::ExitedWithCode(3), "");
    EXPECT_FALSE(QFile::exists(mark));
}
