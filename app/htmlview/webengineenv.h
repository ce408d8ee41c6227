#pragma once
// What Qt WebEngine needs before the application object exists. Call it at
// the top of main (and of every test that shows pages).
void PrepareWebEngineEnvironment();
