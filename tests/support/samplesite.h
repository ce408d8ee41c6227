#pragma once
// A site's data with every field filled in plain words, for tests and
// benchmarks whose subject is not how odd characters travel.
#include "state/sitedata.h"

inline SiteData PlainSampleSite()
{
    SiteData s;
    s.submitter = "Ann Author";
    s.email = "ann@example.com";
    s.siteTitle = "Ann's Garden";
    s.siteUrl = "http://garden.example/";
    s.category = "Gardening";
    s.state = "Kent";
    s.country = "United Kingdom";
    s.description = "Roses and more";
    s.keywords = {"roses", "tulips", "seeds", "soil"};
    return s;
}
