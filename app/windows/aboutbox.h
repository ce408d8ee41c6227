#pragma once
// The About box: release, copyright, contact and credits. Modeless; only
// one is ever open.
#include <QDialog>

class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget *parent = nullptr);
};

// Shows the About box, or brings the open one to the front.
void ShowAboutBox(QWidget *parent);
// The open About box, if any.
AboutBox *OpenAboutBox();
