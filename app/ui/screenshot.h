#pragma once
// A picture of a widget as the user sees it, for the submission history.
#include <QByteArray>

class QWidget;

// The widget as PNG bytes, encoded for speed rather than size (a page
// compresses well even so); empty when it is not on the screen or has no
// size.
QByteArray WidgetScreenshotPng(QWidget *widget);
