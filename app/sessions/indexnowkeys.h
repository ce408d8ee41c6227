#pragma once
// The IndexNow keys the program made, one per site host, kept in
// indexnowkeys.kvx in the program folder ("host,key,sitemap" lines, the
// last item 1 when the sitemap's changed pages are announced too), so that the
// key a site's key file holds stays the same from run to run whether or not
// the site's data was saved as a session. A session's own key, or the
// batch run's --indexnow-key, wins over the kept one.
#include <QString>

inline constexpr char kIndexNowKeysFile[] = "indexnowkeys.kvx";

// "host[:port]" in lower case for a site address; empty when it names no
// web host.
QString IndexNowKeyHost(const QString &siteUrl);
// The key kept for the site's host; empty when none is kept (or the file
// cannot be read, or what it holds is not a key).
QString KeptIndexNowKey(const QString &appDir, const QString &siteUrl);
// Keeps key for the site's host, replacing the old one. False (error set)
// when the site has no host, the key is not a key or the file cannot be
// written.
bool KeepIndexNowKey(const QString &appDir, const QString &siteUrl, const QString &key, QString *error = nullptr);
// Whether the sitemap's changed pages are announced for the site (kept
// with its key; false when nothing is kept).
bool KeptIndexNowSitemap(const QString &appDir, const QString &siteUrl);
// Keeps the choice beside the site's key. False (error set) when the site
// has no key kept or the file cannot be written.
bool KeepIndexNowSitemap(const QString &appDir, const QString &siteUrl, bool withSitemap, QString *error = nullptr);
// The kept key, or a new one made and kept when there is none. Empty (error
// set) when the site has no host or the new key cannot be kept.
QString IndexNowKeyForSite(const QString &appDir, const QString &siteUrl, QString *error = nullptr);
