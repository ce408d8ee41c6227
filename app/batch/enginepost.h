#pragma once
// The automatic engines' requests of a batch run, each built from its script
// as the window run's page would send it.
#include "catalogue/datafiles.h"
#include "submission/formposter.h"
#include "submission/runlists.h"
#include "state/sitedata.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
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

// Builds every engine's request in list order on a thread of its own, ahead
// of the posting, ready for the wire: reading and parsing thousands of
// scripts then runs beside the posts instead of before each one. at(i)
// waits only when the posting has caught up with the building.
class EnginePostsBuiltAhead {
public:
    EnginePostsBuiltAhead(const QVector<EngineRow> &rows, const SiteData &site, const RequestIdentity &identity,
                          ScriptBytes scripts = {});
    ~EnginePostsBuiltAhead();
    EnginePostsBuiltAhead(const EnginePostsBuiltAhead &) = delete;
    EnginePostsBuiltAhead &operator=(const EnginePostsBuiltAhead &) = delete;

    int size() const { return int(m_posts.size()); }
    const EnginePost &at(int i);
    // The posting is over and at() is called no more: the building stops,
    // and its thread frees the requests beside what the run does next,
    // rather than the run's own thread one by one at its end.
    void discard();

private:
    void buildAll(SiteData site, RequestIdentity identity, ScriptBytes scripts);
    void freeOnceDiscarded();

    std::vector<EnginePost> m_posts; // sized once: the builder writes in place
    std::atomic<int> m_built{0};     // m_posts[0 .. m_built) are done
    std::atomic<bool> m_discarded{false}; // set under m_mutex
    std::mutex m_mutex;
    std::condition_variable m_progress;
    std::condition_variable m_discarding;
    std::thread m_builder;
};
