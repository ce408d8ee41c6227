#include "viewpage.h"

#include <QWebEngineSettings>

namespace {
bool IsWebAddress(const QUrl &url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

QUrl WithoutFragment(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveFragment);
}
} // namespace

ViewPage::ViewPage(QWebEngineProfile *profile, QObject *parent) : QWebEnginePage(profile, parent)
{
    // Every page, new windows a page opens included, starts with no access
    // from local content to other files or to remote addresses.
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
}

bool ViewPage::admitLoad(const QUrl &url)
{
    if (IsWebAddress(url))
        return true;
    if (!ownPages || !url.isLocalFile())
        return false;
    m_admittedFile = WithoutFragment(url);
    return true;
}

bool ViewPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (url.scheme() == QLatin1String("javascript"))
        return false;
    if (url.isLocalFile() && (!ownPages || WithoutFragment(url) != m_admittedFile))
        return false;
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}
