#pragma once
// The main window: the site's data, the engine list and the commands that
// act on them, up to the hand-over to the run.
#include "catalogue/engines.h"
#include "mainwindow/mainlogic.h"
#include "submission/runinput.h"
#include "sessions/sessionfile.h"
#include "startup/startupdata.h"

#include <QHash>
#include <QMainWindow>
#include <functional>

class ProgramLedger;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
struct SiteField;
class QPushButton;
class QTimer;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Fills the window from what start-up read.
    void applyStartup(const StartupData &data);
    int engineEntryCount() const;
    // Called by Submit once the checks passed, with the window hidden.
    void setRunLauncher(std::function<void(const RunInput &)> launcher);
    // "Update Engine Data Files"; without a handler the command says it is
    // not available.
    void setUpdateHandler(std::function<void()> handler);
    // The program's submission history: Submit leaves out the engines that
    // accepted the site lately (after asking), and "Submission History"
    // shows the site's runs. Without one neither happens.
    void setLedger(ProgramLedger *ledger) { m_ledger = ledger; }

    // ---- Commands -----------------------------------------------------
    void Submit();
    void ExitCommand();
    void ClearForm();
    void SelectAllEngines();
    void SelectNoEngines();
    void InvertEngineSelection();
    void ShowSelectionCount();
    void ShowFilter();
    void ApplyFilter(const FilterBoxes &ticked);
    void SaveCurrentSession();
    void LoadSavedSession();
    void ApplySession(const LoadedSession &session);
    void ShowOptions();
    void UpdateEngineData();
    void ShowSubmissionHistory();

    // ---- State ---------------------------------------------------------
    // The site's data as the fields hold it now.
    SiteData siteData() const;
    // The control that holds a site field.
    QWidget *siteFieldWidget(const SiteField &field) const;
    // The engine list's texts, as drawn.
    QStringList engineEntries() const;
    // The engine list's entries with their kind and selection.
    QVector<EngineListEntry> engineChoices() const;
    QListWidget *engineList() const { return m_engines; }
    const EngineCatalogue &catalogue() const { return m_catalogue; }
    const ManualEngineList &manualEngines() const { return m_manual; }
    // Records of the manual engine file read by the last tick of the box.
    int manualEngineCount() const { return m_manualEngineCount; }
    // The run's input as the window holds it now.
    RunInput buildRunInput() const;
    bool handedOver() const { return m_handedOver; }
    bool updateRunning() const { return m_updateRunning; }
    const RunInput &handedOverInput() const { return m_handedOverInput; }
    QTimer *iconTimer() const { return m_iconTimer; }
    const IconTimerState &iconTimerState() const { return m_iconState; }
    QString helpText() const;
    bool highlightOn() const;

    // Colours of the fields.
    static QColor highlightColour() { return QColor(255, 255, 192); }
    static QColor fieldColour() { return QColor(255, 255, 255); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct FieldHelp {
        QWidget *field = nullptr;
        QString focusText; // empty: the help line keeps its text
        QString mouseText;
    };
    void buildMenus();
    void buildFields(QWidget *central);
    void buildEngineFrame(QWidget *central);
    void registerField(QWidget *field, const QString &focusText, const QString &mouseText);
    void setFieldBackground(QWidget *field, const QColor &colour);
    void onIconTimer();
    void onManualToggled(bool on);
    // The manual engines, each at its place in the sorted list.
    void addManualEngines(const QStringList &names);
    void addIndexNowEngines(const QVector<IndexNowEndpoint> &endpoints);
    // An entry of the engine list: it draws the engine's list text and
    // keeps its name and kind.
    static QListWidgetItem *engineItem(const QString &name, EngineKind kind);
    EngineListEntry engineAt(int row) const;
    static constexpr int kEngineNameRole = Qt::UserRole;
    static constexpr int kEngineKindRole = Qt::UserRole + 1;
    bool menuShortcut(const QKeyEvent *key) const;
    // False when skipping them left no engine selected.
    bool leaveOutRecentlyAccepted();

    QLineEdit *m_submitter = nullptr;
    QLineEdit *m_email = nullptr;
    QLineEdit *m_siteTitle = nullptr;
    QLineEdit *m_siteUrl = nullptr;
    QComboBox *m_category = nullptr;
    QLineEdit *m_state = nullptr;
    QComboBox *m_country = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QLineEdit *m_keywords[4] = {};
    QListWidget *m_engines = nullptr;
    QLabel *m_counter = nullptr;
    QLabel *m_helpLine = nullptr;
    QCheckBox *m_manualBox = nullptr;
    QTimer *m_iconTimer = nullptr;
    QAction *m_highlightAction = nullptr;
    QAction *m_updateAction = nullptr;
    QPushButton *m_submitButton = nullptr;
    QList<QAction *> m_shortcutActions;

    QHash<QObject *, FieldHelp> m_help; // by the object that receives the events
    EngineCatalogue m_catalogue;
    ManualEngineList m_manual;
    QVector<IndexNowEndpoint> m_indexNowEndpoints;
    int m_manualEngineCount = 0;
    IconTimerState m_iconState;
    std::function<void(const RunInput &)> m_launcher;
    std::function<void()> m_updateHandler;
    ProgramLedger *m_ledger = nullptr;
    bool m_updateRunning = false; // the update command is running
    bool m_handedOver = false;
    RunInput m_handedOverInput;
    bool m_bulkSelection = false;
};
