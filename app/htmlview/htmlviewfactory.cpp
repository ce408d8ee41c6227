#include "htmlviewfactory.h"

#include "browserview.h"
#include "fetchview.h"

HtmlView *CreateBrowserView(QWidget *parent)
{
    return new BrowserView(parent);
}

HtmlView *CreateFetchView(QObject *parent)
{
    return new FetchView(parent);
}
