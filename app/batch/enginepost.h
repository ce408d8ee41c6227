#pragma once
// The automatic engines' requests of a batch run, each built from its script
// as the window run's page would send it.
#include "catalogue/datafiles.h"
#include "submission/formposter.h"
#include "submission/runlists.h"
#include "state/sitedata.h"

#include <vector>

// One engine of the automatic work list with the request for its form.
struct EnginePost : ReadyPost {
    EngineRow row;
};

// Builds the engine's request from its script: the bytes in scripts when
// they are there, else the file read now. A script that cannot be read or
// has an error gives a request that is not ok, with the reason. With an
// identity the request is also made ready for the wire.
EnginePost BuildEnginePost(const EngineRow &row, const SiteData &site, const ScriptBytes &scripts = {},
                           const RequestIdentity *identity = nullptr);
// Every engine's, one after another (a dry run's plan).
QVector<EnginePost> BuildEnginePosts(const QVector<EngineRow> &rows, const SiteData &site,
                                     const ScriptBytes &scripts = {});

// The automatic engines' requests, each built and made ready for the wire
// the first time the posting asks for it, on the posting's own thread.
// Building one takes microseconds against the milliseconds an engine takes
// to answer; a thread building ahead beside the posting cost more than it
// saved, as one more busy thread pushed the posting and everything else on
// the machine's cores from core to core.
class EnginePostsBuiltOnDemand {
public:
    EnginePostsBuiltOnDemand(const QVector<EngineRow> &rows, const SiteData &site, const RequestIdentity &identity,
                             ScriptBytes scripts = {});

    int size() const { return int(m_posts.size()); }
    // Builds what is not built yet up to i, in list order. The reference
    // stays valid as long as the list.
    const EnginePost &at(int i);

private:
    std::vector<EnginePost> m_posts; // sized once: at() hands out references
    int m_built = 0;                 // m_posts[0 .. m_built) are done
    SiteData m_site;
    RequestIdentity m_identity;
    ScriptBytes m_scripts;
};
