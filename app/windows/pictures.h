#pragma once
// The pictures of the informational windows, drawn by the program, and the
// font the program's windows use.
#include <QFont>
#include <QPixmap>
#include <QSize>

// The splash picture: the program's glyph, its name and the maker.
QPixmap SplashPicture(QSize size);
// The maker's logo (About box).
QPixmap MakerLogoPicture(QSize size);
// The product picture (About box).
QPixmap ProductPicture(QSize size);

// The small sans-serif face every window of the program is laid out for.
QFont WindowFont(double pointSize = 8);
// The heading face of the options and filter windows.
QFont HeadingFont(double pointSize = 18);

class QDialog;
// A fixed-size dialog with the program's grey face and window font, no
// minimise or maximise button; size in twips.
void StyleFixedDialog(QDialog *dialog, int widthTwips, int heightTwips);
