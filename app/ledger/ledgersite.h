#pragma once
// How the ledger knows a site: by its address in one normal form, so that
// "HTTP://Example.COM:80/" and "http://example.com" are the same site
// whichever session or run typed it.
#include "state/sitedata.h"

#include <QJsonObject>
#include <QString>

// Scheme and host in lower case, the scheme's default port dropped, the
// fragment dropped, trailing slashes of the path dropped; the path and the
// query keep their case. An address without a scheme is taken as http
// ("www.example.com"). Text that is no address comes back trimmed.
QString NormalisedSiteAddress(const QString &address);

// The site data as a run sends it, as the ledger keeps it beside the run.
QJsonObject SiteDataJson(const SiteData &site);
