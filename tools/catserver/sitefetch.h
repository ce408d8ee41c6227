#pragma once
// Fetches a small document (an IndexNow key file) from another web server
// for the endpoint: plain http, no redirects followed, the whole exchange
// under one deadline and the answer under a size limit, so that a slow or
// endless site holds a worker for a bounded time only.
#include "indexnow.h"

#include <chrono>
#include <string>

namespace catserver {

struct SiteDocument {
    int status = 0; // 0 when no answer came
    std::string body;
    std::string error; // why no whole answer came
};

SiteDocument FetchSiteDocument(const WebAddress &address, std::chrono::milliseconds limit, std::size_t maxBytes);

} // namespace catserver
