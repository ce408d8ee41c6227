/*
 * Builds the About dialog from labels placed in twips, two pictures drawn in code and an Exit
 * button, and keeps at most one of them through a guarded pointer. ShowAboutBox creates the dialog
 * only when none exists, places it relative to the screen's top-left corner, then shows it, raises
 * it and activates it. Because the dialog deletes itself on close, the pointer then reads null, so
 * the next ShowAboutBox builds a fresh dialog and OpenAboutBox returns null in between.
 */
#include "windows/aboutbox.h"

#include "state/programstate.h"
#include "ui/window.h"
#include "windows/pictures.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

namespace {
// QPointer resets itself to null when the dialog is destroyed, which is what ShowAboutBox and
// OpenAboutBox rely on to tell whether one is open.
QPointer<AboutBox> g_about;

// Word-wrapped and top-aligned, so that text running to several lines starts at the top of its
// box; the position and size arguments are in twips.
QLabel *AddLabel(QWidget *parent, const char *name, const QString &text, int l, int t, int w, int h)
{
    auto *lab = new QLabel(text, parent);
    lab->setObjectName(QString::fromLatin1(name));
    lab->setWordWrap(true);
    lab->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    PlaceTwips(lab, l, t, w, h);
    return lab;
}
} // namespace

AboutBox::AboutBox(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About The Postrider"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(false);
    setFont(WindowFont(8));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // The fixed twip size has to contain every twip placement made below it.
    setFixedSize(TwipsSize(5640, 3795));

    auto *logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("Image1"));
    PlaceTwips(logo, 150, 150, 900, 900);
    // The pixmap is drawn at the label's size, so PlaceTwips has to run first; before that the
    // label still has its default size.
    logo->setPixmap(MakerLogoPicture(logo->size()));
    auto *product = new QLabel(this);
    product->setObjectName(QStringLiteral("Image2"));
    PlaceTwips(product, 150, 1230, 900, 900);
    product->setPixmap(ProductPicture(product->size()));

    AddLabel(this, "Label3_0", QStringLiteral("Release:"), 1260, 180, 900, 225);
    QLabel *release = AddLabel(this, "Label4", programState().AppTitle, 2220, 180, 3270, 225);
    QFont bold = font();
    bold.setBold(true);
    release->setFont(bold);
    AddLabel(this, "Label3_1", QStringLiteral("Copyright:"), 1260, 480, 900, 225);
    AddLabel(this, "Label3_2",
             QStringLiteral("\u00A9 Korvane Information Technology Ltd. All rights reserved."), 2220, 480,
             3270, 420);
    AddLabel(this, "Label5_1",
             QStringLiteral("You can contact us by e-mail at %1 or visit us on the web at %2.")
                 .arg(programState().MakerContact, programState().MakerServer),
             1260, 1020, 4230, 630);
    AddLabel(this, "Label5_2",
             QStringLiteral("Our thanks go to all of our beta testers and to the Submission Forum web site for "
                            "their help and support."),
             1260, 1740, 4230, 420);

    auto *credit = new QPlainTextEdit(this);
    credit->setObjectName(QStringLiteral("Text1"));
    credit->setReadOnly(true);
    credit->setPlainText(QStringLiteral("Graphics from the Korvane Clip-Art Library, used under licence."));
    credit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PlaceTwips(credit, 1260, 2250, 4230, 510);

    AddLabel(this, "Label1", QStringLiteral("All Trademarks used within this software are acknowledged."), 150, 2880,
             5340, 225);

    auto *exit = new QPushButton(QStringLiteral("Exit"), this);
    exit->setObjectName(QStringLiteral("Command1"));
    exit->setDefault(true);
    exit->setAutoDefault(true);
    PlaceTwips(exit, 4290, 3270, 1200, 375);
    // This closes the dialog rather than accepting it; with WA_DeleteOnClose set in ShowAboutBox,
    // closing also deletes it.
    connect(exit, &QPushButton::clicked, this, &QDialog::close);
}

void ShowAboutBox(QWidget *parent)
{
    if (!g_about) {
        g_about = new AboutBox(parent);
        g_about->setAttribute(Qt::WA_DeleteOnClose);
        // Falls back to the primary screen when there is no parent or the parent has no screen; if
        // even that is null, the origin is (0,0).
        QScreen *s = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
        const QPoint origin = s ? s->geometry().topLeft() : QPoint();
        // The offset is in twips from the screen's corner, not centred, and it is applied only at
        // creation, so a box the user moved stays where it is when shown again.
        g_about->move(origin + QPoint(Twips(1920), Twips(1785)));
    }
    g_about->show();
    g_about->raise();
    g_about->activateWindow();
}

AboutBox *OpenAboutBox() { return g_about.data(); }
