#pragma once
// The automatic engines' requests of a batch run, each built from its script
// as the window run's page would send it.
#include "submission/formrequest.h"
#include "submission/runlists.h"
#include "state/sitedata.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// One engine of the automatic work list with the request for its form.
struct EnginePost {
    EngineRow row;
    FormRequest request; // not ok: its error says why nothing is sent
};

// Reads the engine's script and builds its request; a script that cannot be
// read or has an error gives a request that is not ok, with the reason.
EnginePost BuildEnginePost(const EngineRow &row, const SiteData &site);
// Every engine's, one after another (a dry run's plan).
QVector<EnginePost> BuildEnginePosts(const QVector<EngineRow> &rows, const SiteData &site);

// Builds every engine's request in list order on a thread of its own, ahead
// of the posting: reading and parsing thousands of scripts then runs beside
// the posts instead of before each one. at(i) waits only when the posting
// has caught up with the building.
class EnginePostsBuiltAhead {
public:
    EnginePostsBuiltAhead(const QVector<EngineRow> &rows, const SiteData &site);
    ~EnginePostsBuiltAhead();
    EnginePostsBuiltAhead(const EnginePostsBuiltAhead &) = delete;
    EnginePostsBuiltAhead &operator=(const EnginePostsBuiltAhead &) = delete;

    int size() const { return int(m_posts.size()); }
    const EnginePost &at(int i);

private:
    void buildAll(SiteData site);

    std::vector<EnginePost> m_posts; // sized once: the builder writes in place
    std::atomic<int> m_built{0};     // m_posts[0 .. m_built) are done
    std::atomic<bool> m_abandoned{false};
    std::mutex m_mutex;
    std::condition_variable m_progress;
    std::thread m_builder;
};
