#pragma once
// Creating the real views. The run and the windows take a factory so that
// tests can give them scripted views instead. CreateFetchView lives in
// korpost_fetchview (no widgets), CreateBrowserView in korpost_htmlview.
#include "submission/requestidentity.h"

#include <functional>
#include <memory>

class HtmlView;
class QWidget;
class QObject;

// A view that shows pages (Qt WebEngine); its widget() is a child of parent.
HtmlView *CreateBrowserView(QWidget *parent);
// A view that only downloads (QtNetwork); widget() is nullptr. identity:
// what its requests say about the program (the browser view's, from
// htmlview/useragent.h).
HtmlView *CreateFetchView(QObject *parent, const RequestIdentity &identity);

using HtmlViewFactory = std::function<HtmlView *(QWidget *parent)>;
