#pragma once
// Types a keystroke string into the widget that has the keyboard focus, as
// if it were typed on the keyboard.
#include <QString>

class QWidget;

// Parses notation (see keystrokes.h) and sends its keys to target, or to the
// application's focus widget when target is null; a widget with a focus
// proxy (a browser view) gets them through the proxy. Returns once the keys
// have been processed: at once for ordinary widgets, and for a web page
// when the page has seen every key (or after waitLimitMs). Returns false
// when the notation is refused or no widget has the focus; nothing is typed
// then.
bool SendKeys(const QString &notation, QWidget *target = nullptr, int waitLimitMs = 3000);

// Whether the focused field (of target, or of the application's focus
// widget) holds several lines, so that a line break typed into it stays a
// line break: a page's text area or editable text, a multi-line text box.
// In a one-line field Enter sends the page's form instead. A page that does
// not tell within waitLimitMs counts as one line.
bool FocusTakesLines(QWidget *target = nullptr, int waitLimitMs = 3000);
