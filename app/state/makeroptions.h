#pragma once
// Where the program finds its maker: the server the category file, the
// scripts and the log entry go to and come from, and the contact address.
// The window program and the batch run take the same two options.
#include "state/programstate.h"

#include <QCommandLineOption>

// The maker's script that records each submission.
inline constexpr char kLogEntryPath[] = "/cgi-bin/wizard/rivlog.cgi";

inline QCommandLineOption MakerServerOption()
{
    return QCommandLineOption(QStringLiteral("server"), QStringLiteral("Base address of the maker's web server."),
                              QStringLiteral("url"));
}

inline QCommandLineOption MakerContactOption()
{
    return QCommandLineOption(QStringLiteral("contact"), QStringLiteral("The maker's contact e-mail address."),
                              QStringLiteral("address"));
}
