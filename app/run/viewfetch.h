#pragma once
// The maker's documents fetched through a view, for a run in the window.
#include "submission/catalogrefresh.h"

class HtmlView;

// Fetches with view: waits until the document starts to arrive (at most
// startMs) and then until it is complete. Nothing when nothing arrived or
// the transfer failed.
DocumentFetcher FetchThroughView(HtmlView *view);
