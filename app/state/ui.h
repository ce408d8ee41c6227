#pragma once
// Window conventions shared by every window: twips, centring, the spinning
// icon frames and the caption.
#include <QGroupBox>
#include <QIcon>
#include <QRect>
#include <QSize>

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
