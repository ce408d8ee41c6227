#pragma once
// The fixed pictures of the run window, drawn by the program.
#include <QPixmap>
#include <QSize>

enum class RunPicture { Connecting, Sitepost, Finished };
QPixmap DrawRunPicture(RunPicture which, QSize size);
