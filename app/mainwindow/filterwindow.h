#pragma once
// The filter window: chooses engines by type.
#include "mainwindow/mainlogic.h"

#include <QCheckBox>
#include <QDialog>

// A check box with a third, greyed state that only the program sets; a
// click moves between ticked and clear.
class ThreeStateBox : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;

protected:
    void nextCheckState() override;
};

class FilterWindow : public QDialog {
    Q_OBJECT
public:
    // manualPending: manual engines are in the list (their box can be ticked).
    explicit FilterWindow(bool manualPending, QWidget *parent = nullptr);

    ThreeStateBox *box(int index) const { return m_boxes[index]; }
    // The ticked boxes (greyed and clear do not count).
    FilterBoxes ticked() const;

private:
    void boxClicked();

    bool m_manualPending;
    std::array<ThreeStateBox *, 6> m_boxes{};
};
