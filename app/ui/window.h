#pragma once
// Window conventions shared by every window: twips, centring, the spinning
// icon frames, the window font and the helpers that place controls.
#include <QFont>
#include <QGroupBox>
#include <QIcon>
#include <QRect>
#include <QSize>

class QDialog;
class QLabel;
class QPushButton;
class QWidget;

// Twips (1/1440 inch) to pixels at the screen's logical DPI.
int Twips(int twips);
// Pixels back to twips, at the same DPI.
int PixelsToTwips(int pixels);
QRect TwipsRect(int left, int top, int width, int height);
QSize TwipsSize(int width, int height);
// Places a widget at a twips rectangle inside its parent.
void PlaceTwips(QWidget *w, int left, int top, int width, int height);

// left = (screen width - window width) / 2, top likewise.
void CentreOnScreen(QWidget *w);

// One of the eight icon frames (0..7): the program's logo glyph turned a
// further 45 degrees each frame. Drawn by the program, cached.
QIcon IconFrameIcon(int frame);
QPixmap IconFramePixmap(int frame, int size = 32);
// Advances the shared frame and puts the new frame on the window.
void AnimateWindowIcon(QWidget *w);

// A frame with its caption set into an etched border line; the style's own
// group box border hardly shows on the grey window face.
class EtchedFrame : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent *) override;
};

// The small sans-serif face every window of the program is laid out for
// (8.25 points where a window's measures were made for that size).
QFont WindowFont(double pointSize = 8);
// The heading face of the options and filter windows.
QFont HeadingFont(double pointSize = 18);

// A fixed-size dialog with the program's grey face and window font, no
// minimise or maximise button; size in twips.
void StyleFixedDialog(QDialog *dialog, int widthTwips, int heightTwips);

// Controls placed in twips and named after the control they are. A label
// shows its text as plain text.
QLabel *AddLabel(QWidget *parent, const QString &name, const QString &text, int left, int top);
template <typename W>
W *AddControl(QWidget *parent, const QString &name, int left, int top, int width, int height)
{
    auto *w = new W(parent);
    w->setObjectName(name);
    PlaceTwips(w, left, top, width, height);
    return w;
}
QPushButton *AddButton(QWidget *parent, const QString &name, const QString &caption, int left, int top, int width,
                       int height);
