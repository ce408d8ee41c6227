#include "windows/options.h"

#include "catalogue/datafiles.h"
#include "ui/messages.h"
#include "state/programstate.h"
#include "state/textfile.h"
#include "ui/window.h"
#include "windows/pictures.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <cmath>

QString ClampWaitText(const QString &text, int least, int greatest)
{
    QString out = text;
    double v = LeadingNumber(out);
    if (v > greatest) {
        out = QString::number(greatest);
        v = greatest;
    }
    if (v < least)
        out = QString::number(least);
    return out;
}

int WaitSecondsFromText(const QString &text)
{
    return static_cast<int>(std::nearbyint(LeadingNumber(text)));
}

OptionsForm::OptionsForm(const QString &email, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("OptionsForm"));
    setWindowTitle(programState().AppTitle);
    // A fixed dialog border; as a child dialog it stays out of the task bar.
    StyleFixedDialog(this, 5520, 3120);

    auto *heading = new QLabel(QStringLiteral("User Options"), this);
    heading->setObjectName(QStringLiteral("Label2"));
    heading->setFont(HeadingFont(18));
    PlaceTwips(heading, 120, 60, 5280, 480);

    auto *rule = new QFrame(this);
    rule->setObjectName(QStringLiteral("Picture1"));
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    PlaceTwips(rule, 120, 555, 5280, 45);

    auto *intro = new QLabel(
        QStringLiteral("The postrider uses the following options to determine basic operating parameters."), this);
    intro->setObjectName(QStringLiteral("Label3"));
    intro->setWordWrap(true);
    PlaceTwips(intro, 120, 660, 5280, 420);

    const auto row = [this](int index, const QString &caption, int top, int fieldWidth) {
        auto *lab = new QLabel(caption, this);
        lab->setObjectName(QStringLiteral("Label1_%1").arg(index));
        PlaceTwips(lab, 120, top + 45, 3000, 225);
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("Text1_%1").arg(index));
        PlaceTwips(edit, 3180, top, fieldWidth, 315);
        return edit;
    };
    m_email = row(0, QStringLiteral("Your Email Address"), 1200, 2220);
    m_serverWait = row(2, QStringLiteral("Maximum time for Server to Respond"), 1620, 690);
    m_feedbackWait = row(3, QStringLiteral("Maximum wait on feedback screen"), 2040, 690);

    // Digits and one decimal point: "30.5" stays 30.5 (and is rounded when
    // it becomes the setting), never 305.
    for (QLineEdit *e : {m_serverWait, m_feedbackWait}) {
        e->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*(\\.[0-9]*)?")), e));
        e->setMaxLength(8);
    }
    const auto units = [this](const char *name, const QString &text, int top) {
        auto *lab = new QLabel(text, this);
        lab->setObjectName(QString::fromLatin1(name));
        PlaceTwips(lab, 3960, top + 45, 1500, 225);
    };
    units("Label4_2", QStringLiteral("seconds (%1 - %2)").arg(kServerWaitLeast).arg(kServerWaitGreatest), 1620);
    units("Label4_3", QStringLiteral("seconds (%1 - %2)").arg(kFeedbackWaitLeast).arg(kFeedbackWaitGreatest), 2040);

    m_email->setText(email);
    m_serverWait->setText(QString::number(programState().ServerWaitSeconds));
    m_feedbackWait->setText(QString::number(programState().FeedbackWaitSeconds));

    auto *exit = new QPushButton(QStringLiteral("Exit"), this);
    exit->setObjectName(QStringLiteral("Command2"));
    PlaceTwips(exit, 2700, 2580, 1215, 375);
    auto *save = new QPushButton(QStringLiteral("Save Settings"), this);
    save->setObjectName(QStringLiteral("Command1"));
    save->setDefault(true);
    PlaceTwips(save, 4020, 2580, 1380, 375);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &OptionsForm::saveSettings);
}

void OptionsForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!m_centred) {
        m_centred = true;
        CentreOnScreen(this);
    }
}

bool OptionsForm::saveSettings()
{
    const QString email = m_email->text();
    if (email.isEmpty()) {
        MsgBox(QStringLiteral("You need to enter an email address"), MsgInformation, QString());
        return false;
    }
    // The same rule as the first run's: the file stores the address quoted.
    if (const QString problem = EmailAddressProblem(email); !problem.isEmpty()) {
        MsgBox(problem, MsgExclamation, QString());
        return false;
    }
    m_serverWait->setText(ClampWaitText(m_serverWait->text(), kServerWaitLeast, kServerWaitGreatest));
    m_feedbackWait->setText(ClampWaitText(m_feedbackWait->text(), kFeedbackWaitLeast, kFeedbackWaitGreatest));

    QString error;
    if (!WriteUserDataFile(programState().AppDir, QStringLiteral("Created using Korvane Postrider"), email,
                           m_serverWait->text(), m_feedbackWait->text(), &error)) {
        // The old file is still in place; the running settings stay as they were.
        MsgBox(QStringLiteral("Your settings could not be saved.") + CR + CR + error + CR + CR
                   + QStringLiteral("The previous settings are still in use."),
               MsgExclamation, QString());
        return false;
    }
    programState().ServerWaitSeconds = WaitSecondsFromText(m_serverWait->text());
    programState().FeedbackWaitSeconds = WaitSecondsFromText(m_feedbackWait->text());
    m_savedEmail = email;
    emit emailSaved(email);
    accept();
    return true;
}
