#pragma once
// The options window: the e-mail address and the two waiting limits kept in
// userdata.kvx.
#include "indexnow/keyfilecheck.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The limits of the two waits, in seconds.
inline constexpr int kServerWaitLeast = 30;
inline constexpr int kServerWaitGreatest = 600;
inline constexpr int kFeedbackWaitLeast = 3;
inline constexpr int kFeedbackWaitGreatest = 300;

// A wait text brought within its limits: above the greatest gives the
// greatest, then below the least (no number at all counts as 0) gives the
// least; a text within the limits is returned as typed.
QString ClampWaitText(const QString &text, int least, int greatest);
// The setting a clamped wait text stands for (the number at its start,
// rounded half to even).
int WaitSecondsFromText(const QString &text);

// What "Check key file" shows: whether the file holds the key, else what
// is wrong and what to put where.
QString KeyFileCheckText(const KeyFileCheck &check);
// What "Write key file" shows: where the file was written and where it goes.
QString KeyFileWrittenText(const QString &path, const QUrl &address);

class OptionsForm : public QDialog {
    Q_OBJECT
public:
    // email: the main window's e-mail field as it is now; siteUrl: its URL
    // field, whose IndexNow key the window's IndexNow section shows.
    explicit OptionsForm(const QString &email, QWidget *parent = nullptr, const QString &siteUrl = QString());

    // The IndexNow section's buttons.
    void NewIndexNowKey();
    void CheckIndexNowKeyFile();
    void WriteIndexNowKeyFile();
    // How "Check key file" fetches (tests hand in their own).
    void setKeyFileFetcher(FetchWebDocument fetch) { m_fetchKeyFile = std::move(fetch); }

    // "Save Settings": checks, writes userdata.kvx, updates the settings and
    // closes. False (window stays open) when nothing was saved.
    bool saveSettings();
    // The address saved (for the main window's e-mail field).
    QString savedEmail() const { return m_savedEmail; }

signals:
    void emailSaved(const QString &email);

protected:
    void showEvent(QShowEvent *e) override;

private:
    void buildIndexNowSection(int top);
    void showIndexNowResult(const QString &text);
    QUrl keyFileAddress() const;

    QLineEdit *m_email = nullptr;
    QLineEdit *m_serverWait = nullptr;
    QLineEdit *m_feedbackWait = nullptr;
    QString m_savedEmail;
    bool m_centred = false;
    QString m_siteUrl;
    QLineEdit *m_indexNowKey = nullptr;
    QCheckBox *m_indexNowSitemap = nullptr;
    QPlainTextEdit *m_indexNowResult = nullptr;
    FetchWebDocument m_fetchKeyFile;
};
