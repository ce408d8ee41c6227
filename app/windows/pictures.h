#pragma once
// The pictures of the informational windows, drawn by the program.
#include <QPixmap>
#include <QSize>

// The splash picture: the program's glyph, its name and the maker.
QPixmap SplashPicture(QSize size);
// The maker's logo (About box).
QPixmap MakerLogoPicture(QSize size);
// The product picture (About box).
QPixmap ProductPicture(QSize size);
