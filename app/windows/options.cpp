/*
 * The options dialog edits the e-mail address and two wait limits. It checks them and writes them
 * to the user data file, and only after that write succeeds does it update the program state, emit
 * emailSaved and close. Below these fields, an IndexNow group shows the site's key, which is kept
 * per host in the program folder. From there the user can make a new key, write the key file
 * locally, fetch it from the site to check it, and choose whether sitemap pages are sent. Every
 * IndexNow outcome replaces the text of one read-only result box. The free functions turn wait
 * texts and key-file results into text without needing a dialog.
 */
#include "windows/options.h"

#include "catalogue/datafiles.h"
#include "indexnow/indexnowannounce.h"
#include "indexnow/indexnowkey.h"
#include "sessions/indexnowkeys.h"
#include "ui/messages.h"
#include "state/programstate.h"
#include "state/textfile.h"
#include "ui/window.h"
#include "windows/pictures.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QDir>
#include <QUrl>

#include <cmath>
#include <initializer_list>

// Example with least 30 and greatest 600: "700" becomes "600", "12.5" and "" become "30", and
// "45.5" comes back unchanged. Setting v after the greatest case makes the least check see the
// clamped value.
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

// nearbyint follows the default round-to-nearest-even mode, so "30.5" gives 30, "31.5" gives 32
// and "45.7" gives 46.
int WaitSecondsFromText(const QString &text)
{
    return static_cast<int>(std::nearbyint(LeadingNumber(text)));
}

// On a match this names the address that was fetched; otherwise it shows the problem and then the
// instruction, separated by a blank line.
QString KeyFileCheckText(const KeyFileCheck &check)
{
    if (check.matches())
        return QStringLiteral("The key file %1 holds the key: IndexNow engines can be sent the site's pages.")
            .arg(check.address.toString());
    return check.problem + QStringLiteral("\n\n") + check.instruction;
}

// The path is shown with the platform's own separators; the address is where the upload has to end
// up.
QString KeyFileWrittenText(const QString &path, const QUrl &address)
{
    return QStringLiteral("The key file was written to %1.\n\nUpload it to the site so that it is found at %2, "
                          "then press \"Check key file\".")
        .arg(QDir::toNativeSeparators(path), address.toString());
}

// The window's own controls, and below them the IndexNow section.
constexpr int kOptionsHeight = 3120;
// Both heights are in twips. The window is sized to their sum, and the IndexNow section starts 60
// twips above kOptionsHeight.
constexpr int kIndexNowSectionHeight = 2760;

// Check key file uses a network fetcher with default limits unless setKeyFileFetcher replaces it
// before the button is pressed.
OptionsForm::OptionsForm(const QString &email, QWidget *parent, const QString &siteUrl)
    : QDialog(parent), m_siteUrl(siteUrl), m_fetchKeyFile(NetworkFetcher(WebFetchLimits{}))
{
    setObjectName(QStringLiteral("OptionsForm"));
    setWindowTitle(programState().AppTitle);
    // A fixed dialog border; as a child dialog it stays out of the task bar.
    StyleFixedDialog(this, 5520, kOptionsHeight + kIndexNowSectionHeight);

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

    // Each label sits 45 twips lower than its edit so that the two texts line up. The index only
    // forms the object names, which is why the rows use 0, 2 and 3.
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
        // Eight characters bound the text that LeadingNumber later parses; the validator also
        // accepts partial input such as "30.".
        e->setMaxLength(8);
    }
    const auto units = [this](const char *name, const QString &text, int top) {
        auto *lab = new QLabel(text, this);
        lab->setObjectName(QString::fromLatin1(name));
        PlaceTwips(lab, 3960, top + 45, 1500, 225);
    };
    // The ranges shown come from the same constants that saveSettings clamps to, so the labels and
    // the clamping agree.
    units("Label4_2", QStringLiteral("seconds (%1 - %2)").arg(kServerWaitLeast).arg(kServerWaitGreatest), 1620);
    units("Label4_3", QStringLiteral("seconds (%1 - %2)").arg(kFeedbackWaitLeast).arg(kFeedbackWaitGreatest), 2040);

    m_email->setText(email);
    // The fields start from the running settings held in the program state, not from the file.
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
    // The offset of 60 twips pulls the group up into the space below the Exit and Save buttons.
    buildIndexNowSection(kOptionsHeight - 60);
}

// The site's IndexNow key (kept per site host in the program folder), a new
// one, the check of the site's key file and a copy of the file to upload.
void OptionsForm::buildIndexNowSection(int top)
{
    auto *box = new QGroupBox(QStringLiteral("IndexNow"), this);
    box->setObjectName(QStringLiteral("IndexNowFrame"));
    // The box is 60 twips shorter than its section, which leaves a margin at the bottom of the
    // window.
    PlaceTwips(box, 120, top, 5280, kIndexNowSectionHeight - 60);

    // The site's address comes from the user's typing: plain text.
    auto *site = AddControl<QLabel>(box, QStringLiteral("IndexNowSite"), 120, 270, 5040, 225);
    site->setTextFormat(Qt::PlainText);

    AddLabel(box, QStringLiteral("IndexNowKeyLabel"), QStringLiteral("Site's key"), 120, 600);
    m_indexNowKey = AddControl<QLineEdit>(box, QStringLiteral("IndexNowKey"), 1080, 555, 4080, 315);
    m_indexNowKey->setReadOnly(true);

    auto *newKey = AddButton(box, QStringLiteral("IndexNowNewKey"), QStringLiteral("New key"), 1080, 960, 1200, 345);
    auto *check = AddButton(box, QStringLiteral("IndexNowCheckKey"), QStringLiteral("Check key file"), 2340, 960, 1380, 345);
    auto *write = AddButton(box, QStringLiteral("IndexNowWriteKey"), QStringLiteral("Write key file"), 3780, 960, 1380, 345);

    m_indexNowSitemap = AddControl<QCheckBox>(box, QStringLiteral("IndexNowSitemap"), 120, 1380, 5040, 255);
    m_indexNowSitemap->setText(QStringLiteral("Also send the sitemap's pages changed since the last run"));

    m_indexNowResult = AddControl<QPlainTextEdit>(box, QStringLiteral("IndexNowResult"), 120, 1680, 5040, 960);
    m_indexNowResult->setReadOnly(true);

    connect(newKey, &QPushButton::clicked, this, &OptionsForm::NewIndexNowKey);
    connect(check, &QPushButton::clicked, this, &OptionsForm::CheckIndexNowKeyFile);
    connect(write, &QPushButton::clicked, this, &OptionsForm::WriteIndexNowKeyFile);

    const QString appDir = programState().AppDir;
    // Without a host, no key can be looked up or kept, so every IndexNow control except the result
    // box is disabled and nothing is loaded.
    if (IndexNowKeyHost(m_siteUrl).isEmpty()) {
        site->setText(QStringLiteral("Type the site's URL in the main window to give it an IndexNow key."));
        for (QWidget *w : std::initializer_list<QWidget *>{m_indexNowKey, newKey, check, write, m_indexNowSitemap})
            w->setEnabled(false);
        return;
    }
    site->setText(QStringLiteral("Site: ") + m_siteUrl);
    QString error;
    // The returned key is shown even when error is set; the failure is then reported in the result
    // box.
    m_indexNowKey->setText(IndexNowKeyForSite(appDir, m_siteUrl, &error));
    if (!error.isEmpty())
        showIndexNowResult(QStringLiteral("The key could not be kept: %1").arg(error));
    m_indexNowSitemap->setChecked(KeptIndexNowSitemap(appDir, m_siteUrl));
    // This is connected only after setChecked has loaded the kept choice, so loading it does not
    // write it straight back.
    connect(m_indexNowSitemap, &QCheckBox::toggled, this, [this](bool on) {
        QString why;
        if (!KeepIndexNowSitemap(programState().AppDir, m_siteUrl, on, &why))
            showIndexNowResult(QStringLiteral("The choice could not be kept: %1").arg(why));
    });
}

// Each message replaces the previous one; the box never accumulates a history.
void OptionsForm::showIndexNowResult(const QString &text) { m_indexNowResult->setPlainText(text); }

QUrl OptionsForm::keyFileAddress() const
{
    // The address is built from the trimmed site URL and the key currently shown, so it always
    // follows the key field.
    return KeyFileAddressOf({QUrl::fromUserInput(m_siteUrl.trimmed()), m_indexNowKey->text(), {}});
}

void OptionsForm::NewIndexNowKey()
{
    // Only an explicit Yes goes on; any other answer leaves the current key untouched.
    if (MsgBox(QStringLiteral("A new key needs a new key file on the site; until it is there, nothing is sent to "
                              "IndexNow engines.")
                   + CR + CR + QStringLiteral("Make a new key?"),
               MsgYesNoQuestion, QStringLiteral("IndexNow"))
        != MsgYes)
        return;
    const QString key = ::NewIndexNowKey();
    QString error;
    // The key field changes only after the key has been kept, so it never shows a key that the
    // program folder does not hold.
    if (!KeepIndexNowKey(programState().AppDir, m_siteUrl, key, &error)) {
        showIndexNowResult(QStringLiteral("The new key could not be kept: %1").arg(error));
        return;
    }
    m_indexNowKey->setText(key);
    showIndexNowResult(QStringLiteral("A new key was made. Press \"Write key file\" and upload the file."));
}

void OptionsForm::CheckIndexNowKeyFile()
{
    showIndexNowResult(QStringLiteral("Fetching %1 ...").arg(keyFileAddress().toString()));
    // CheckKeyFile returns its result directly, which replaces the "Fetching" line; keyFileAddress
    // is computed again from the same unchanged inputs.
    showIndexNowResult(KeyFileCheckText(CheckKeyFile(keyFileAddress(), m_indexNowKey->text(), m_fetchKeyFile)));
}

void OptionsForm::WriteIndexNowKeyFile()
{
    QString error;
    // An empty path means the write failed, and error then holds the reason.
    const QString path = WriteKeyFileLocally(programState().AppDir, m_indexNowKey->text(), &error);
    showIndexNowResult(path.isEmpty() ? QStringLiteral("The key file could not be written: %1").arg(error)
                                      : KeyFileWrittenText(path, keyFileAddress()));
}

void OptionsForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Centring happens only on the first show, after the base class has handled the event, so
    // later shows keep wherever the user moved the window.
    if (!m_centred) {
        m_centred = true;
        CentreOnScreen(this);
    }
}

bool OptionsForm::saveSettings()
{
    const QString email = m_email->text();
    // An empty address gets its own information message; any other problem comes from
    // EmailAddressProblem and is shown with an exclamation icon.
    if (email.isEmpty()) {
        MsgBox(QStringLiteral("You need to enter an email address"), MsgInformation, QString());
        return false;
    }
    // The same rule as the first run's: the file stores the address quoted.
    if (const QString problem = EmailAddressProblem(email); !problem.isEmpty()) {
        MsgBox(problem, MsgExclamation, QString());
        return false;
    }
    // The clamped texts are written back into the fields before saving, so the file and the fields
    // hold the same text, and the user sees the correction even if the save fails.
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
    // The program state changes only after the write succeeds, and the rounding happens here: the
    // file can keep "45.5" while the setting becomes 46.
    programState().ServerWaitSeconds = WaitSecondsFromText(m_serverWait->text());
    programState().FeedbackWaitSeconds = WaitSecondsFromText(m_feedbackWait->text());
    // The address is stored before the signal is emitted and the dialog accepted, so signal
    // handlers and callers reading savedEmail both see it.
    m_savedEmail = email;
    emit emailSaved(email);
    accept();
    return true;
}
