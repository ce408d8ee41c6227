#pragma once
// The site's data as the user typed it in the main window: built there at
// Submit or Save, read back from a session file, and handed by value to the
// run, its form pages, the log entry and the report.
#include <QString>
#include <array>

struct SiteData {
    QString submitter;   // "Your Name"
    QString email;       // "Email"
    QString siteTitle;   // "Site Title"
    QString siteUrl;     // "URL"
    QString category;    // "Category"
    QString state;       // "County/State"
    QString country;     // "Country"
    QString description; // "Site Description" (lines separated by "\n")
    std::array<QString, 4> keywords; // "Key Words", first to fourth
    // The key the site proves it owns with its IndexNow key file; not one
    // of the window's twelve fields (the Options window keeps it).
    QString indexNowKey = {};

    // The twelve texts in the order of the window's fields.
    std::array<const QString *, 12> fields() const
    {
        return {&submitter, &email,       &siteTitle,   &siteUrl,     &category,    &state,
                &country,   &description, &keywords[0], &keywords[1], &keywords[2], &keywords[3]};
    }
    // True when any of the twelve is empty.
    bool anyFieldEmpty() const
    {
        for (const QString *f : fields())
            if (f->isEmpty())
                return true;
        return false;
    }
};
