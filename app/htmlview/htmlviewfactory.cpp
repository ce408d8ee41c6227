/*
 * Builds the page-showing view with its default page, set to show the program's own pages.
 */
#include "htmlviewfactory.h"

#include "browserview.h"

HtmlView *CreateBrowserView(QWidget *parent)
{
    return new BrowserView(parent);
}
