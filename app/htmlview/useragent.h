#pragma once
// The identity the browser view sends, which the run from the command line
// is given so that it sends the same.
#include "submission/requestidentity.h"

// The browser engine's User-Agent (naming its Chromium version) and the
// Accept-Language the views send.
RequestIdentity BrowserIdentity();
