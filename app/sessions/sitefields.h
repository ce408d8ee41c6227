#pragma once
// The site's fields, one row each: where the field lives in SiteData and in
// a loaded session, its tag in a session file and its batch option. The
// session writer and reader, the batch options and the loading of a session
// into a site all walk this one table, so a field is named in one place.
#include "sessions/sessionfile.h"

#include <optional>

struct SiteField {
    QString SiteData::*text;                         // nullptr for a key word
    std::optional<QString> LoadedSession::*loaded;   // nullptr for a key word
    int keyword;                                     // 0..3 for a key word, else -1
    const char *sessionTag;                          // the line before the value in a session file
    const char *option;                              // batch option; nullptr for a key word (--keyword, given four times)
    const char *optionHelp;

    // The description runs over several lines of a session file, up to the
    // next tag; every other field is one line after its tag.
    bool multiLine() const { return text == &SiteData::description; }
    // The IndexNow key may be left out: a session without one is whole,
    // and a run without one announces nothing.
    bool optional() const { return text == &SiteData::indexNowKey; }

    QString &in(SiteData &s) const { return text ? s.*text : s.keywords[keyword]; }
    const QString &in(const SiteData &s) const { return text ? s.*text : s.keywords[keyword]; }
    std::optional<QString> &in(LoadedSession &s) const { return loaded ? s.*loaded : s.keywords[keyword]; }
    const std::optional<QString> &in(const LoadedSession &s) const
    {
        return loaded ? s.*loaded : s.keywords[keyword];
    }
};

// In the order of a session file; the batch options keep this order in the
// help text and in the list of options still missing.
inline const SiteField kSiteFields[] = {
    {&SiteData::submitter, &LoadedSession::submitter, -1, "[SUBMITTER]", "submitter", "Your name."},
    {&SiteData::email, &LoadedSession::email, -1, "[MAILTO]", "email",
     "Your e-mail address (default: the one the program keeps)."},
    {&SiteData::siteTitle, &LoadedSession::siteTitle, -1, "[DESCRIP]", "title", "The site's title."},
    {&SiteData::siteUrl, &LoadedSession::siteUrl, -1, "[URL]", "url", "The site's address."},
    {&SiteData::category, &LoadedSession::category, -1, "[CAT]", "category",
     "The site's category, one of the category file's."},
    {&SiteData::state, &LoadedSession::state, -1, "[STATE]", "state", "County or state."},
    {&SiteData::country, &LoadedSession::country, -1, "[COUNTRY]", "country", "Country."},
    {nullptr, nullptr, 1, "[KEY1]", nullptr, nullptr},
    {nullptr, nullptr, 2, "[KEY2]", nullptr, nullptr},
    {nullptr, nullptr, 3, "[KEY3]", nullptr, nullptr},
    {nullptr, nullptr, 0, "[KEY0]", nullptr, nullptr},
    {&SiteData::indexNowKey, &LoadedSession::indexNowKey, -1, "[INDEXNOW KEY]", "indexnow-key",
     "The site's IndexNow key, which its key file holds (default: the session's, else the one the Options window "
     "keeps)."},
    {&SiteData::description, &LoadedSession::description, -1, "[DESC]", "description", "The site's description."},
};
