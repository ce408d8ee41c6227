/*
 * Builds the engine filter dialog: six three-state boxes, one per engine type, placed in twips on
 * a fixed-size dialog. Filter accepts and Cancel rejects, and the caller reads ticked()
 * afterwards. The manual box (index 4) opens greyed when no manual engines are listed. A click on
 * any box then greys it again, so in that case it can never count as ticked.
 */
#include "mainwindow/filterwindow.h"

#include "state/programstate.h"
#include "ui/window.h"
#include "windows/pictures.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

// A tristate box would otherwise cycle through the greyed state on clicks. Here a greyed box that
// is clicked becomes ticked.
void ThreeStateBox::nextCheckState()
{
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

FilterWindow::FilterWindow(bool manualPending, QWidget *parent) : QDialog(parent), m_manualPending(manualPending)
{
    setObjectName(QStringLiteral("Form8"));
    setWindowTitle(QStringLiteral("Filter Engines"));
    StyleFixedDialog(this, 4380, 2310);

    auto *heading = new QLabel(QStringLiteral("Filters"), this);
    heading->setObjectName(QStringLiteral("Label1"));
    heading->setFont(HeadingFont(18));
    PlaceTwips(heading, 60, -30, 2400, 390);

    auto *rule = new QFrame(this);
    rule->setObjectName(QStringLiteral("Picture1"));
    rule->setFrameShape(QFrame::Panel);
    rule->setFrameShadow(QFrame::Sunken);
    PlaceTwips(rule, 60, 360, 4245, 75);

    auto *text = new QLabel(
        QStringLiteral("Tick the boxes boxes to select the engine types you would like to submit your site to."),
        this);
    text->setObjectName(QStringLiteral("Label2"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    PlaceTwips(text, 60, 510, 4245, 435);

    struct Place {
        int index;
        const char *caption;
        int left, top;
    };
    // The index is the box's slot in m_boxes and in ticked(), not its place on screen. Indices 0
    // to 5 each appear once, so every slot is filled before the loop below dereferences them.
    static const Place places[] = {
        {0, "Directories ", 60, 1020},        {1, "Web Spiders", 2010, 1050},
        {5, "Whats New?", 60, 1350},          {3, "Free for All Pages", 2010, 1350},
        {2, "Random Link Pages", 60, 1650},   {4, "Manual Submissions", 2010, 1650},
    };
    for (const Place &p : places) {
        auto *b = new ThreeStateBox(QString::fromLatin1(p.caption), this);
        b->setObjectName(QStringLiteral("Check1_%1").arg(p.index));
        // Without tristate, setting PartiallyChecked on the box would not take.
        b->setTristate(true);
        PlaceTwips(b, p.left, p.top, 1900, 255);
        m_boxes[p.index] = b;
        // clicked comes from the user's clicks, not from setCheckState. The opening states set
        // below therefore do not run boxClicked.
        connect(b, &QCheckBox::clicked, this, &FilterWindow::boxClicked);
    }

    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("Command2"));
    PlaceTwips(cancel, 2340, 1980, 915, 315);
    auto *filter = new QPushButton(QStringLiteral("Filter"), this);
    filter->setObjectName(QStringLiteral("Command1"));
    filter->setDefault(true);
    PlaceTwips(filter, 3330, 1980, 975, 315);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(filter, &QPushButton::clicked, this, &QDialog::accept);

    // On opening: caption, every type ticked, the manual box ticked only
    // while manual engines are listed.
    setWindowTitle(programState().AppTitle);
    for (int i : {0, 1, 2, 3, 5})
        m_boxes[i]->setCheckState(Qt::Checked);
    // Greyed is not ticked, so with no manual engines listed the manual type is left out unless
    // the user ticks it. Even then, boxClicked greys it again.
    m_boxes[4]->setCheckState(m_manualPending ? Qt::Checked : Qt::PartiallyChecked);
}

void FilterWindow::boxClicked()
{
    // This runs after a click on any box, the manual box included. Clicking the greyed manual box
    // ticks it through nextCheckState, and this line at once greys it again.
    if (!m_manualPending)
        m_boxes[4]->setCheckState(Qt::PartiallyChecked);
}

FilterBoxes FilterWindow::ticked() const
{
    FilterBoxes t{};
    // A greyed box gives false here, just as a clear one does.
    for (int i = 0; i < 6; ++i)
        t[i] = m_boxes[i]->checkState() == Qt::Checked;
    return t;
}
