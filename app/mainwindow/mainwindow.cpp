/*
 * Builds and drives the main submission form: a fixed-size window laid out in twips, with menus,
 * the site fields, the engine list and a help line along the bottom. An event filter on every
 * registered field keeps the help line and the highlighted background in step with focus and
 * mouse. Engine list changes made in bulk set m_bulkSelection, so the list's selection signal does
 * not recount on every item, and then call ShowSelectionCount once. applyStartup fills the lists
 * and the catalogue before the user works with the form. Submit runs the checks from mainlogic and
 * the optional skip of recently accepted engines, then hides the window and hands a RunInput to
 * the launcher.
 */
#include "mainwindow/mainwindow.h"

#include "catalogue/datafiles.h"
#include "history/historywindow.h"
#include "ledger/programledger.h"
#include "mainwindow/filterwindow.h"
#include "sessions/sessionwindow.h"
#include "sessions/indexnowkeys.h"
#include "sessions/sitefields.h"
#include "ui/endprogram.h"
#include "ui/messages.h"
#include "state/programstate.h"
#include "ui/window.h"
#include "windows/aboutbox.h"
#include "windows/helpus.h"
#include "windows/options.h"
#include "windows/pictures.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFocusEvent>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// Focus that comes and goes with the whole window (a message box, another
// application) or with a drop-down list is not the field's own.
bool OwnFocusChange(const QFocusEvent *e)
{
    return e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason;
}

} // namespace

// Builds the parts in order: menus, fields, engine frame, then the controls of the bottom row. The
// icon timer is started last, with the default state's 100 ms period.
MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Form2"));
    // Title bar with system menu, minimise and close, but no maximise button, which suits the
    // fixed size set below.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(WindowFont(8));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(pal);
    setWindowTitle(QString::fromLatin1(kProductTitle));
    setWindowIcon(IconFrameIcon(programState().IconFrame));

    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("Form2Client"));
    central->setAutoFillBackground(true);
    // The bottom panel's geometry is computed from this fixed height and width, so the size must
    // be set before the panel is placed.
    central->setFixedSize(TwipsSize(6120, 5595));
    setCentralWidget(central);

    buildMenus();
    buildFields(central);
    buildEngineFrame(central);

    m_manualBox = AddControl<QCheckBox>(central, QStringLiteral("Check1"), 60, 4980, 3855, 225);
    m_manualBox->setText(QStringLiteral("Include engines requiring some manual input ~"));
    // Ticking adds the manual entries to the list and unticking removes them again (see
    // onManualToggled).
    connect(m_manualBox, &QCheckBox::toggled, this, &MainWindow::onManualToggled);

    auto *exit = AddButton(central, QStringLiteral("Command3"), QStringLiteral("Exit"), 3990, 4950, 915, 315);
    connect(exit, &QPushButton::clicked, this, &MainWindow::ExitCommand);
    m_submitButton = AddButton(central, QStringLiteral("Command4"), QStringLiteral("Submit ->>"), 4980, 4950, 1095, 315);
    connect(m_submitButton, &QPushButton::clicked, this, &MainWindow::Submit);

    // The help line, docked along the bottom edge.
    auto *panel = new QFrame(central);
    panel->setObjectName(QStringLiteral("Picture1"));
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    // The panel is 285 twips tall, spans the full width and sits flush with the bottom edge of the
    // central widget.
    panel->setGeometry(0, central->height() - Twips(285), central->width(), Twips(285));
    m_helpLine = new QLabel(QStringLiteral("Help Text"), panel);
    m_helpLine->setObjectName(QStringLiteral("Label2"));
    m_helpLine->setGeometry(panel->contentsRect().adjusted(Twips(60), 0, -Twips(60), 0));
    m_helpLine->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // The window follows the central widget's fixed size, so the user cannot resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // The icon animation runs from the moment the window exists.
    m_iconState = IconTimerState{};
    m_iconTimer = new QTimer(this);
    m_iconTimer->setObjectName(QStringLiteral("Timer1"));
    m_iconTimer->setInterval(m_iconState.interval);
    connect(m_iconTimer, &QTimer::timeout, this, &MainWindow::onIconTimer);
    m_iconTimer->start();
}

MainWindow::~MainWindow() = default;

// The entry lambda adds a menu action. Every action with a shortcut is recorded in
// m_shortcutActions so the field filter can give those keys priority. A null slot means the caller
// connects the action itself or only reads its state.
void MainWindow::buildMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MenuBar"));
    const auto entry = [this](QMenu *menu, const char *name, const QString &caption, const QKeySequence &keys,
                              void (MainWindow::*slot)()) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        if (!keys.isEmpty()) {
            a->setShortcut(keys);
            m_shortcutActions << a;
        }
        if (slot)
            connect(a, &QAction::triggered, this, slot);
        return a;
    };

    QMenu *file = bar->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("mnufile"));
    entry(file, "MnuSave", QStringLiteral("Save Current Submission Information"), QKeySequence(QStringLiteral("Ctrl+S")),
          &MainWindow::SaveCurrentSession);
    entry(file, "MnuLoad", QStringLiteral("Load Previously Saved Session"), QKeySequence(QStringLiteral("Ctrl+L")),
          &MainWindow::LoadSavedSession);
    entry(file, "mnuclear", QStringLiteral("Clear Form Contents"), QKeySequence(QStringLiteral("Ctrl+C")),
          &MainWindow::ClearForm);
    file->addSeparator();
    entry(file, "mnuoptions", QStringLiteral("User Options..."), QKeySequence(), &MainWindow::ShowOptions);
    m_updateAction = entry(file, "MnuUpdate", QStringLiteral("Update Engine Data Files"), QKeySequence(),
                           &MainWindow::UpdateEngineData);
    entry(file, "MnuHistory", QStringLiteral("Submission History"), QKeySequence(), &MainWindow::ShowSubmissionHistory);
    // No slot: only its checked state matters, read by eventFilter and highlightOn. It starts
    // checked, so highlighting is on by default.
    m_highlightAction = entry(file, "mnuHigh", QStringLiteral("Highlight Current Box"), QKeySequence(QStringLiteral("Ctrl+H")),
                      nullptr);
    m_highlightAction->setCheckable(true);
    m_highlightAction->setChecked(true);
    file->addSeparator();
    entry(file, "mnuexit", QStringLiteral("Exit"), QKeySequence(), &MainWindow::ExitCommand);

    QMenu *help = bar->addMenu(QStringLiteral("Help Us"));
    help->setObjectName(QStringLiteral("mnuhelp"));
    QAction *search = entry(help, "mnusearch", QStringLiteral("Tell us about new search engines"), QKeySequence(),
                            nullptr);
    connect(search, &QAction::triggered, this, [] { ShowNewEnginesMessage(); });
    QAction *fault = entry(help, "mnufault", QStringLiteral("Report faults with this software"), QKeySequence(),
                           nullptr);
    connect(fault, &QAction::triggered, this, [] { ShowReportFaultsMessage(); });

    QMenu *about = bar->addMenu(QStringLiteral("About"));
    about->setObjectName(QStringLiteral("mnuaboutmenu"));
    QAction *aboutEntry = entry(about, "mnuabout", QStringLiteral("About the Postrider"),
                                QKeySequence(QStringLiteral("Ctrl+A")), nullptr);
    connect(aboutEntry, &QAction::triggered, this, [this] { ShowAboutBox(this); });
}

// Positions are twips inside the Submission Information frame. After the controls are built, each
// field is registered with its focus help and its mouse help. An empty text leaves the help line
// unchanged, as happens for the name and country fields.
void MainWindow::buildFields(QWidget *central)
{
    auto *frame = AddControl<EtchedFrame>(central, QStringLiteral("Frame1"), 30, 0, 6075, 3135);
    frame->setTitle(QStringLiteral("Submission Information"));

    AddLabel(frame, QStringLiteral("Label4"), QStringLiteral("Your Name"), 120, 270);
    m_submitter = AddControl<QLineEdit>(frame, QStringLiteral("Submitter"), 1320, 210, 1845, 285);
    AddLabel(frame, QStringLiteral("Label1_2"), QStringLiteral("Email"), 3270, 270);
    m_email = AddControl<QLineEdit>(frame, QStringLiteral("Text3"), 3840, 180, 2115, 315);
    AddLabel(frame, QStringLiteral("Label1_0"), QStringLiteral("Site Title"), 90, 630);
    m_siteTitle = AddControl<QLineEdit>(frame, QStringLiteral("Text1"), 1320, 570, 4635, 285);
    AddLabel(frame, QStringLiteral("Label1_1"), QStringLiteral("URL"), 90, 990);
    m_siteUrl = AddControl<QLineEdit>(frame, QStringLiteral("Text2"), 1320, 930, 4635, 285);
    // The URL field starts prefilled, so it is not empty on a fresh form.
    m_siteUrl->setText(QStringLiteral("http://"));
    AddLabel(frame, QStringLiteral("Label1_3"), QStringLiteral("Category"), 90, 1380);
    m_category = AddControl<QComboBox>(frame, QStringLiteral("Category"), 1320, 1290, 4665, 315);
    AddLabel(frame, QStringLiteral("Label10_1"), QStringLiteral("County/State"), 90, 1710);
    m_state = AddControl<QLineEdit>(frame, QStringLiteral("State"), 1320, 1680, 1845, 285);
    AddLabel(frame, QStringLiteral("Label10_0"), QStringLiteral("Country"), 3240, 1740);
    m_country = AddControl<QComboBox>(frame, QStringLiteral("Country"), 3840, 1680, 2145, 315);
    AddLabel(frame, QStringLiteral("Label3"), QStringLiteral("Site Description"), 90, 2070);
    m_description = AddControl<QPlainTextEdit>(frame, QStringLiteral("Description"), 1320, 2040, 4635, 615);
    // Tab moves to the next field instead of inserting a tab character into the description.
    m_description->setTabChangesFocus(true);
    AddLabel(frame, QStringLiteral("Label5"), QStringLiteral("Key Words"), 120, 2790);
    static const int keyLeft[4] = {1320, 2550, 3720, 4890};
    static const int keyWidth[4] = {1155, 1125, 1125, 1095};
    for (int i = 0; i < 4; ++i)
        m_keywords[i] = AddControl<QLineEdit>(frame, QStringLiteral("Keys%1").arg(i), keyLeft[i], 2730, keyWidth[i], 285);

    for (QComboBox *c : {m_category, m_country})
        c->setMaxVisibleItems(12);

    const QString keysHelp = QStringLiteral("Enter the keywords you would like your site to be found under.");
    registerField(m_submitter, QString(), QString());
    registerField(m_email, QStringLiteral("Make sure the email you enter is valid before you start submission."),
                  QStringLiteral("Enter the email you would like returns sent to"));
    registerField(m_siteTitle, QStringLiteral("Enter your site name"), QStringLiteral("Enter your site name"));
    registerField(m_siteUrl, QStringLiteral("Enter your site URL"), QStringLiteral("Enter your site URL"));
    registerField(m_category, QStringLiteral("Choose a category for your site"), QString());
    registerField(m_state, QStringLiteral("Enter your State or County"), QStringLiteral("Enter your State or County"));
    registerField(m_country, QString(), QString());
    registerField(m_description, QStringLiteral("Enter a description from your site"),
                  QStringLiteral("Enter a description from your site"));
    for (QLineEdit *k : m_keywords)
        registerField(k, keysHelp, keysHelp);
}

// Extended selection allows shift and ctrl multi-selection. Every single change emits
// itemSelectionChanged, so bulk operations suppress the recount through m_bulkSelection and update
// the counter once afterwards.
void MainWindow::buildEngineFrame(QWidget *central)
{
    auto *frame = AddControl<EtchedFrame>(central, QStringLiteral("Frame2"), 30, 3150, 6075, 1755);
    frame->setTitle(QStringLiteral("Submission Sites"));
    AddLabel(frame, QStringLiteral("Label7"), QStringLiteral("Engine Name"), 90, 210);
    m_engines = AddControl<QListWidget>(frame, QStringLiteral("Engines"), 90, 480, 5895, 840);
    m_engines->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_engines->setUniformItemSizes(true);
    connect(m_engines, &QListWidget::itemSelectionChanged, this, [this] {
        if (!m_bulkSelection)
            ShowSelectionCount();
    });
    registerField(m_engines, QStringLiteral("All trademarks are acknowledged"),
                  QStringLiteral("All trademarks are acknowledged"));

    m_counter = AddControl<QLabel>(frame, QStringLiteral("Label6"), 90, 1350, 2985, 195);
    m_counter->setText(QStringLiteral("Korvane Postrider"));
    // The counter shares its row with the buttons; keep it clear of them.
    m_counter->setFixedWidth(Twips(2520 - 90 - 30));

    auto *filter = AddButton(frame, QStringLiteral("Command6"), QStringLiteral("Filter"), 2520, 1380, 795, 285);
    auto *all = AddButton(frame, QStringLiteral("Command1"), QStringLiteral("All"), 3420, 1380, 795, 285);
    auto *none = AddButton(frame, QStringLiteral("Command2"), QStringLiteral("None"), 4290, 1380, 795, 285);
    auto *invert = AddButton(frame, QStringLiteral("Command5"), QStringLiteral("Invert"), 5160, 1380, 825, 285);
    connect(filter, &QPushButton::clicked, this, &MainWindow::ShowFilter);
    connect(all, &QPushButton::clicked, this, &MainWindow::SelectAllEngines);
    connect(none, &QPushButton::clicked, this, &MainWindow::SelectNoEngines);
    connect(invert, &QPushButton::clicked, this, &MainWindow::InvertEngineSelection);
}

// The same help record is stored under the field and, for scroll areas, under their viewport too,
// so mouse moves over a list or text box find it. Focus handling compares the watched object with
// h.field, so a viewport only contributes mouse moves and shortcut overrides.
void MainWindow::registerField(QWidget *field, const QString &focusText, const QString &mouseText)
{
    FieldHelp h{field, focusText, mouseText};
    m_help.insert(field, h);
    field->installEventFilter(this);
    field->setMouseTracking(true);
    setFieldBackground(field, fieldColour());
    // Lists and multi-line boxes receive the mouse in their viewport.
    if (auto *area = qobject_cast<QAbstractScrollArea *>(field)) {
        m_help.insert(area->viewport(), h);
        area->viewport()->installEventFilter(this);
        area->viewport()->setMouseTracking(true);
    }
}

// For combo boxes the Button role is coloured as well as Base.
void MainWindow::setFieldBackground(QWidget *field, const QColor &colour)
{
    QPalette pal = field->palette();
    pal.setColor(QPalette::Base, colour);
    if (qobject_cast<QComboBox *>(field))
        pal.setColor(QPalette::Button, colour);
    field->setPalette(pal);
}

// Only an exact match with an enabled action counts. A partial chord or a disabled action leaves
// the key to the field.
bool MainWindow::menuShortcut(const QKeyEvent *key) const
{
    const QKeySequence pressed(key->keyCombination());
    for (const QAction *a : m_shortcutActions) {
        if (a->isEnabled() && a->shortcut().matches(pressed) == QKeySequence::ExactMatch)
            return true;
    }
    return false;
}

// Objects that were never registered go straight to the base filter. Apart from the shortcut case,
// the event is never consumed, so the fields keep their normal behaviour after the help line and
// background are updated.
bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    const auto it = m_help.constFind(watched);
    if (it == m_help.constEnd())
        return QMainWindow::eventFilter(watched, event);
    const FieldHelp &h = it.value();
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // The window's menu shortcuts (Ctrl+C clears the form) win over the
        // fields' own editing keys.
        if (menuShortcut(static_cast<QKeyEvent *>(event))) {
            // Ignoring ShortcutOverride and filtering it out keeps the field from claiming the
            // key, so Qt delivers it as the menu shortcut.
            event->ignore();
            return true;
        }
        break;
    case QEvent::FocusIn:
        if (watched != h.field)
            break;
        if (OwnFocusChange(static_cast<QFocusEvent *>(event))) {
            if (!h.focusText.isEmpty())
                m_helpLine->setText(h.focusText);
            if (m_highlightAction->isChecked())
                setFieldBackground(h.field, highlightColour());
        } else if (static_cast<QFocusEvent *>(event)->reason() == Qt::ActiveWindowFocusReason
                   && m_highlightAction->isChecked()) {
            // The box that has the focus when the window first appears is
            // highlighted too; the help line is left alone.
            setFieldBackground(h.field, highlightColour());
        }
        break;
    // Focus lost to another window or to a drop-down list keeps the highlight, so opening a combo
    // box's list does not clear its colour.
    case QEvent::FocusOut:
        if (watched == h.field && OwnFocusChange(static_cast<QFocusEvent *>(event)))
            setFieldBackground(h.field, fieldColour());
        break;
    // Mouse moves update the help line without any focus change. After such a move, the line shows
    // the text of the last field the mouse passed over.
    case QEvent::MouseMove:
        if (!h.mouseText.isEmpty())
            m_helpLine->setText(h.mouseText);
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The window's own close button ends the program without a question.
    event->accept();
    EndProgram(0);
}

// ---- Start-up --------------------------------------------------------------

void MainWindow::applyStartup(const StartupData &data)
{
    m_email->setText(data.email);
    m_email->setCursorPosition(0);

    QStringList cats = data.categories;
    std::stable_sort(cats.begin(), cats.end(), ListTextLess);
    m_category->clear();
    m_category->addItems(cats);
    m_category->setCurrentIndex(cats.size() >= 2 ? 1 : (cats.isEmpty() ? -1 : 0));

    QStringList countries = data.countries;
    std::stable_sort(countries.begin(), countries.end(), ListTextLess);
    m_country->clear();
    m_country->addItems(countries);
    m_country->setCurrentIndex(m_country->findText(data.selectedCountry, Qt::MatchExactly | Qt::MatchCaseSensitive));

    m_catalogue = data.catalogue;
    QStringList names;
    for (const EngineRow &row : m_catalogue)
        names << row.name;
    std::stable_sort(names.begin(), names.end(), ListTextLess);
    // Clearing and refilling the list fires selection changes, so the flag holds the counter
    // steady until the final 'engines available' text is written.
    m_bulkSelection = true;
    m_engines->clear();
    for (const QString &name : names)
        m_engines->addItem(engineItem(name, EngineKind::Automatic));
    addIndexNowEngines(data.indexNowEndpoints);
    m_bulkSelection = false;

    m_helpLine->clear();
    setWindowTitle(programState().AppTitle);
    // The count covers every list row, IndexNow endpoints included.
    m_counter->setText(SpacedNumber(m_engines->count()) + QStringLiteral(" engines available"));
    // The window takes its fixed size only once its layout has run.
    layout()->activate();
    adjustSize();
    CentreOnScreen(this);
}

// The IndexNow endpoints join the list by name, in its order. They share
// what they receive, so one is chosen to begin with; the user may add more.
void MainWindow::addIndexNowEngines(const QVector<IndexNowEndpoint> &endpoints)
{
    m_indexNowEndpoints = endpoints;
    QStringList current = engineEntries();
    for (qsizetype i = 0; i < endpoints.size(); ++i) {
        const int pos = SortedInsertPosition(current, endpoints[i].name);
        current.insert(pos, endpoints[i].name);
        QListWidgetItem *item = engineItem(endpoints[i].name, EngineKind::IndexNow);
        m_engines->insertItem(pos, item);
        item->setSelected(i == 0);
    }
}

int MainWindow::engineEntryCount() const { return m_engines->count(); }

void MainWindow::setRunLauncher(std::function<void(const RunInput &)> launcher) { m_launcher = std::move(launcher); }

void MainWindow::setUpdateHandler(std::function<void()> handler) { m_updateHandler = std::move(handler); }

QString MainWindow::helpText() const { return m_helpLine->text(); }

bool MainWindow::highlightOn() const { return m_highlightAction->isChecked(); }

// ---- Icon timer ------------------------------------------------------------

void MainWindow::onIconTimer()
{
    // Each tick sets the delay until the next tick from the shared state before the icon advances,
    // so the animation speeds up and slows down between 50 and 300 ms.
    m_iconTimer->setInterval(NextIconInterval(m_iconState));
    AnimateWindowIcon(this);
}

// ---- Fields and Submit -----------------------------------------------------

QWidget *MainWindow::siteFieldWidget(const SiteField &field) const
{
    if (!field.text)
        return m_keywords[field.keyword];
    const std::pair<QString SiteData::*, QWidget *> controls[] = {
        {&SiteData::submitter, m_submitter}, {&SiteData::email, m_email},     {&SiteData::siteTitle, m_siteTitle},
        {&SiteData::siteUrl, m_siteUrl},     {&SiteData::category, m_category}, {&SiteData::state, m_state},
        {&SiteData::country, m_country},     {&SiteData::description, m_description},
    };
    for (const auto &[member, control] : controls)
        if (member == field.text)
            return control;
    return nullptr;
}

// Reads each field by its widget type. A combo box gives its current text, which is empty when
// nothing is chosen, and a field with no widget keeps the SiteData default.
SiteData MainWindow::siteData() const
{
    SiteData f;
    for (const SiteField &field : kSiteFields) {
        QWidget *control = siteFieldWidget(field);
        if (auto *line = qobject_cast<QLineEdit *>(control))
            field.in(f) = line->text();
        else if (auto *box = qobject_cast<QComboBox *>(control))
            field.in(f) = box->currentText();
        else if (auto *text = qobject_cast<QPlainTextEdit *>(control))
            field.in(f) = text->toPlainText();
    }
    return f;
}

// Returns the displayed texts in list order. Insertions use this copy to find sorted positions and
// keep it in step by hand.
QStringList MainWindow::engineEntries() const
{
    QStringList out;
    out.reserve(m_engines->count());
    for (int i = 0; i < m_engines->count(); ++i)
        out << m_engines->item(i)->text();
    return out;
}

// Name and kind go into item data, so engineAt never has to parse them back out of the display
// text.
QListWidgetItem *MainWindow::engineItem(const QString &name, EngineKind kind)
{
    auto *item = new QListWidgetItem(EngineListText(name, kind));
    item->setData(kEngineNameRole, name);
    item->setData(kEngineKindRole, int(kind));
    return item;
}

// row must be within 0..count-1, since the item is dereferenced without a check.
EngineListEntry MainWindow::engineAt(int row) const
{
    const QListWidgetItem *item = m_engines->item(row);
    return {item->data(kEngineNameRole).toString(), EngineKind(item->data(kEngineKindRole).toInt()), item->isSelected()};
}

QVector<EngineListEntry> MainWindow::engineChoices() const
{
    QVector<EngineListEntry> list;
    list.reserve(m_engines->count());
    for (int i = 0; i < m_engines->count(); ++i)
        list.push_back(engineAt(i));
    return list;
}

// A snapshot of the list's entries with their selection, the catalogue, the manual data loaded by
// onManualToggled, the IndexNow endpoints from startup, and the current fields.
RunInput MainWindow::buildRunInput() const
{
    RunInput in;
    in.engines = engineChoices();
    in.catalogue = m_catalogue;
    in.manual = m_manual;
    in.manualEngineCount = m_manualEngineCount;
    in.indexNowEndpoints = m_indexNowEndpoints;
    in.site = siteData();
    return in;
}

void MainWindow::Submit()
{
    // The update replaces the scripts a run would read.
    if (m_updateRunning)
        return;
    // anyManual looks only at selected items, so unselected manual entries never trigger the
    // manual confirmation.
    const QList<QListWidgetItem *> selected = m_engines->selectedItems();
    bool anyManual = false;
    for (const QListWidgetItem *item : selected)
        anyManual = anyManual || EngineKind(item->data(kEngineKindRole).toInt()) == EngineKind::Manual;
    switch (CheckSubmit(!selected.isEmpty(), siteData().anyFieldEmpty(), programState().ManualPending, anyManual)) {
    case SubmitCheck::NoSelection:
        MsgBox(NoSelectionText(), MsgExclamation, QString());
        return;
    case SubmitCheck::BlankField:
        MsgBox(BlankFieldsText(), MsgExclamation, QString());
        return;
    case SubmitCheck::AskManual:
        if (MsgBox(ManualConfirmText(), MsgYesNoQuestion, QStringLiteral("Manual Submission Confirmation")) != MsgYes)
            return;
        break;
    case SubmitCheck::Go:
        break;
    }
    // A false result means the skip emptied the selection. The submission stops with the form
    // still shown.
    if (!leaveOutRecentlyAccepted())
        return;

    // The timer stops and the window hides before the handover. A copy of the input is kept in the
    // window and the flag marks it as handed over; without a launcher, nothing more happens.
    m_iconTimer->stop();
    hide();
    m_handedOverInput = buildRunInput();
    m_handedOver = true;
    if (m_launcher)
        m_launcher(m_handedOverInput);
}

// Returns true to let the submission go on, including when there is no ledger, the day setting is
// zero or negative, or the ledger is not open. Successes are those since now minus days in UTC,
// for the URL in the field. Example: days 7 and two selected engines found gives the question with
// count 2, and Yes deselects those rows.
bool MainWindow::leaveOutRecentlyAccepted()
{
    if (!m_ledger)
        return true;
    Ledger &ledger = m_ledger->ledger();
    TellLedgerProblem(ledger, this);
    const int days = ledger.settings().skipRecentDays;
    if (days <= 0 || !ledger.isOpen())
        return true;
    const QStringList recent =
        ledger.recentSuccesses(m_siteUrl->text(), QDateTime::currentDateTimeUtc().addDays(-days));
    const QVector<int> rows = RecentlyAcceptedRows(engineChoices(), recent);
    if (rows.isEmpty())
        return true;
    // Answering No keeps those engines selected and the submission continues.
    if (MsgBox(SkipRecentQuestion(int(rows.size()), days), MsgYesNoQuestion, kSkipRecentTitle, this) != MsgYes)
        return true;
    m_bulkSelection = true;
    for (int row : rows)
        m_engines->item(row)->setSelected(false);
    m_bulkSelection = false;
    ShowSelectionCount();
    // Returns false only when the deselection left nothing selected. The deselection itself is not
    // undone.
    if (!m_engines->selectedItems().isEmpty())
        return true;
    MsgBox(NoSelectionText(), MsgExclamation, QString());
    return false;
}

void MainWindow::ShowSubmissionHistory()
{
    if (!m_ledger)
        return;
    Ledger &ledger = m_ledger->ledger();
    TellLedgerProblem(ledger, this);
    // The history is shown modally for the URL currently in the form. Without a ledger the menu
    // entry does nothing.
    HistoryWindow history(ledger, m_siteUrl->text(), 0, this);
    history.exec();
}

void MainWindow::ExitCommand()
{
    // Only Yes ends the program. Any other answer leaves the form as it is.
    if (MsgBox(ExitQuestionText(), MsgYesNoQuestion, QStringLiteral("Exit Software")) == MsgYes)
        EndProgram(0);
}

// Only the text fields are emptied. The combo choices and the engine selection stay, and the URL
// field is left fully empty rather than reset to its prefix.
void MainWindow::ClearForm()
{
    for (QLineEdit *e : {m_submitter, m_email, m_siteTitle, m_siteUrl, m_state, m_keywords[1], m_keywords[2], m_keywords[3], m_keywords[0]})
        e->clear();
    m_description->clear();
}

// ---- Engine selection ------------------------------------------------------

void MainWindow::ShowSelectionCount()
{
    // Counts selected rows through the selection model, which matches the list's own selection.
    const int selected = static_cast<int>(m_engines->selectionModel()->selectedRows().size());
    m_counter->setText(SelectionCountText(selected, m_engines->count()));
}

void MainWindow::SelectAllEngines()
{
    m_bulkSelection = true;
    m_engines->selectAll();
    m_bulkSelection = false;
    ShowSelectionCount();
}

void MainWindow::SelectNoEngines()
{
    m_bulkSelection = true;
    m_engines->clearSelection();
    m_bulkSelection = false;
    ShowSelectionCount();
}

// One range over every row is toggled in a single call, so selection changes are suppressed once
// rather than per row. An empty list skips the range, since index n-1 would be invalid, but still
// updates the counter.
void MainWindow::InvertEngineSelection()
{
    const int n = m_engines->count();
    if (n > 0) {
        QAbstractItemModel *model = m_engines->model();
        const QItemSelection all(model->index(0, 0), model->index(n - 1, 0));
        m_bulkSelection = true;
        m_engines->selectionModel()->select(all, QItemSelectionModel::Toggle);
        m_bulkSelection = false;
    }
    ShowSelectionCount();
}

void MainWindow::ShowFilter()
{
    FilterWindow filter(programState().ManualPending, this);
    if (filter.exec() == QDialog::Accepted)
        ApplyFilter(filter.ticked());
}

// Consecutive selected rows are merged into ranges. Example: a selection of true, true, false,
// true gives ranges 0–1 and 3–3. ClearAndSelect then replaces the whole selection, so rows outside
// these ranges lose their selection.
void MainWindow::ApplyFilter(const FilterBoxes &ticked)
{
    const QVector<bool> sel = FilterSelection(engineChoices(), m_catalogue, ticked);
    QItemSelection selection;
    QAbstractItemModel *model = m_engines->model();
    for (int i = 0; i < sel.size();) {
        if (!sel[i]) {
            ++i;
            continue;
        }
        int j = i;
        while (j + 1 < sel.size() && sel[j + 1])
            ++j;
        selection.select(model->index(i, 0), model->index(j, 0));
        i = j + 1;
    }
    m_bulkSelection = true;
    m_engines->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    m_bulkSelection = false;
    ShowSelectionCount();
}

// The insert position is found from the manual entry's display text. Each insert also goes into
// current, so later names are placed relative to those already added.
void MainWindow::addManualEngines(const QStringList &names)
{
    QStringList current = engineEntries();
    for (const QString &name : names) {
        const QString text = EngineListText(name, EngineKind::Manual);
        const int pos = SortedInsertPosition(current, text);
        current.insert(pos, text);
        m_engines->insertItem(pos, engineItem(name, EngineKind::Manual));
    }
}

// Ticking loads mansub.kvx from the program directory (hidden files count too) and adds its
// engines. Unticking clears the pending flag and removes every Manual entry.
void MainWindow::onManualToggled(bool on)
{
    ProgramState &ps = programState();
    if (on) {
        const QString appDir = ps.AppDir;
        if (!QDir(appDir).entryList(QDir::Files | QDir::Hidden).contains(QStringLiteral("mansub.kvx"))) {
            MsgBox(ManualFileMissingText(), MsgExclamation, QStringLiteral("Data File Not Present"));
            // Unticking here re-enters this slot with false, which clears the pending flag and
            // removes any manual entries.
            m_manualBox->setChecked(false); // runs the clearing branch
            return;
        }
        int count = 0;
        bool cut = false;
        QString problem;
        QVector<SkippedManualEngine> skipped;
        const QStringList names = FillManualEngineList(appDir, m_manual, count, &cut, &problem, &skipped);
        if (!problem.isEmpty()) {
            MsgBox(QStringLiteral("The manual engine file mansub.kvx cannot be used: %1.").arg(problem) + CR + CR
                       + QStringLiteral("'Update Engine Data Files' in the File menu downloads a fresh copy."),
                   MsgExclamation, QStringLiteral("Manual Engines"));
            m_manualBox->setChecked(false);
            return;
        }
        // The pending flag is set only after the file has loaded without a problem. CheckSubmit
        // and the filter window both read it.
        ps.ManualPending = true;
        if (!skipped.isEmpty())
            MsgBox(SkippedManualEnginesText(skipped), MsgExclamation, QStringLiteral("Manual Engines"));
        if (cut)
            MsgBox(QStringLiteral("The manual engine file mansub.kvx lists more than%1 engines; only the first%1 are offered.")
                       .arg(SpacedNumber(kMaxListedItems)),
                   MsgExclamation, QStringLiteral("Manual Engines"));
        m_manualEngineCount = count;
        m_bulkSelection = true;
        addManualEngines(names);
        m_bulkSelection = false;
        ShowSelectionCount();
        return;
    }
    ps.ManualPending = false;
    m_bulkSelection = true;
    // Walking backwards keeps the remaining row numbers valid as items are taken out. takeItem
    // hands over ownership, so each item is deleted here.
    for (int i = m_engines->count() - 1; i >= 0; --i) {
        if (engineAt(i).kind == EngineKind::Manual)
            delete m_engines->takeItem(i);
    }
    m_bulkSelection = false;
    ShowSelectionCount();
}

// ---- Sessions, options, update ---------------------------------------------

void MainWindow::SaveCurrentSession()
{
    // The session carries the IndexNow key the program keeps for the site,
    // so that the site's key file stays right wherever the session goes.
    const QString appDir = programState().AppDir;
    // The key is looked up for the URL that is in the form at save time.
    SiteData site = siteData();
    site.indexNowKey = KeptIndexNowKey(appDir, site.siteUrl);
    SaveSession(DataDirPath(appDir), site);
}

void MainWindow::LoadSavedSession()
{
    // The callback applies whichever session the user picks in the session window.
    ShowSessionWindow(DataDirPath(programState().AppDir), [this](const LoadedSession &s) { ApplySession(s); }, this);
}

void MainWindow::ApplySession(const LoadedSession &s)
{
    // A field the session does not give keeps what the window holds; a
    // choice the list does not offer leaves the list as it is.
    for (const SiteField &field : kSiteFields) {
        const std::optional<QString> &value = field.in(s);
        if (!value)
            continue;
        QWidget *control = siteFieldWidget(field);
        if (auto *line = qobject_cast<QLineEdit *>(control)) {
            line->setText(*value);
            line->setCursorPosition(0);
        } else if (auto *box = qobject_cast<QComboBox *>(control)) {
            const int i = box->findText(*value, Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (i >= 0)
                box->setCurrentIndex(i);
        } else if (auto *text = qobject_cast<QPlainTextEdit *>(control)) {
            text->setPlainText(*value);
        }
    }
    // A session's IndexNow key becomes the one kept for its site (the key
    // its key file holds); a key that is not one is left aside.
    if (s.indexNowKey && !s.indexNowKey->isEmpty())
        KeepIndexNowKey(programState().AppDir, m_siteUrl->text(), *s.indexNowKey);
}

void MainWindow::ShowOptions()
{
    // The email field changes only when the dialog is accepted.
    OptionsForm options(m_email->text(), this, m_siteUrl->text());
    if (options.exec() == QDialog::Accepted)
        m_email->setText(options.savedEmail());
}

void MainWindow::UpdateEngineData()
{
    if (m_updateRunning)
        return;
    // The flags and disabled controls cover only the handler's call. Both are restored as soon as
    // it returns.
    if (m_updateHandler) {
        // The update waits in the event loop, so the window stays usable:
        // neither a second update nor a submission may start meanwhile.
        m_updateRunning = true;
        m_submitButton->setEnabled(false);
        m_updateAction->setEnabled(false);
        m_updateHandler();
        m_updateRunning = false;
        m_submitButton->setEnabled(true);
        m_updateAction->setEnabled(true);
        return;
    }
    MsgBox(QStringLiteral("Updating the engine data files is not available in this version yet."), MsgInformation,
           programState().AppTitle);
}
