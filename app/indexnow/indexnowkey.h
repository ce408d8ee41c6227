#pragma once
// The site's IndexNow key: a random text the site proves it owns by serving
// it in a key file, and where that file is looked for.
#include <QString>
#include <QUrl>

class QRandomGenerator;

inline constexpr int kMinIndexNowKeyLength = 8;
inline constexpr int kMaxIndexNowKeyLength = 128;
// Length of the keys the program makes.
inline constexpr int kNewIndexNowKeyLength = 32;

// A new key of kNewIndexNowKeyLength hexadecimal digits from random (the
// system's source when none is given).
QString NewIndexNowKey(QRandomGenerator *random = nullptr);
// 8 to 128 characters of a-z, A-Z, 0-9 and "-".
bool IsValidIndexNowKey(const QString &key);

// "<key>.txt": the key file's name.
QString IndexNowKeyFileName(const QString &key);
// "<scheme>://<host>[:port]/<key>.txt" for the site at siteAddress; an empty
// address when siteAddress is not an http or https address with a host.
QUrl IndexNowKeyFileAddress(const QUrl &siteAddress, const QString &key);

// Whether address is an http or https address with a host.
bool IsWebAddress(const QUrl &address);
// Whether address lies on the site's host (host names compared without
// regard to case; scheme and port may differ).
bool IsOnSiteHost(const QUrl &address, const QUrl &siteAddress);

// Whether a key file at keyLocation vouches for address. A key file in the
// top folder of the host ("/<anything>.txt") covers every address on the
// host; one elsewhere covers only the addresses under its own folder (same
// scheme, host and port, path beginning with the folder's).
bool KeyLocationCovers(const QUrl &keyLocation, const QUrl &address);
// Whether keyLocation is the key file's usual place, "/<key>.txt" on the
// site's host: then the request leaves keyLocation out.
bool IsRootKeyLocation(const QUrl &keyLocation, const QUrl &siteAddress, const QString &key);
