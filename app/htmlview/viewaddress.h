#pragma once
// Turning the addresses the program passes to its views into URLs.
#include <QString>
#include <QUrl>

// "file:///" plus a local path (with slashes or backslashes, percent-encoded
// or not) becomes a file URL; anything else is parsed as a web address.
QUrl UrlFromAddress(const QString &address);
// True for a "file:" address.
bool IsFileAddress(const QString &address);
// The local path of a "file:" address.
QString LocalPathFromAddress(const QString &address);
