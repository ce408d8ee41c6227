#pragma once
// Before the first post of a run: the category file is fetched afresh from
// the maker's server, and every chosen script that the maker's checklist
// does not name is sent to the maker.
#include <QString>

class HtmlView;
class RunProcedure;

// The script's file name: the part of its path after the last separator.
QString ScriptFileName(const QString &path);
// Whether the checklist names fileName in one of its "[...]" items (exact,
// letter case included; an item without "]" runs to the end).
bool ChecklistHolds(const QString &checklist, const QString &fileName);

// Fetches "/wizard/wizdata.kvx" with view and replaces the local category
// file with it. Nothing is replaced when nothing arrives within
// CategoryRefreshSeconds, when the transfer fails or the server answers
// with an error status, or when the document is not a category file.
// Returns whether the file was replaced.
bool RefreshCategoryFile(HtmlView *view);

// Fetches the checklist with view and uploads (RunProcedure::UploadScript)
// each script of the automatic work list that it does not name. Nothing is
// uploaded when the checklist does not arrive within ChecklistSeconds.
// Returns the number of scripts uploaded.
int UploadNewScripts(RunProcedure &run, HtmlView *view);
