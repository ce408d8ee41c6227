// Used only while the view library is not part of the build: the address of
// a local file, and views that cannot be made.
#include "htmlview/htmlview.h"
#include "htmlview/htmlviewfactory.h"

#include <QUrl>

QString FileUrlForPath(const QString &path) { return QUrl::fromLocalFile(path).toString(); }
HtmlView *CreateBrowserView(QWidget *) { return nullptr; }
HtmlView *CreateFetchView(QObject *) { return nullptr; }
