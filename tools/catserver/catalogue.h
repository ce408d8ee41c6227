#pragma once
// The catalogue folder that the server publishes, and the demonstration
// program folder made from it.
//
// Layout of a catalogue folder:
//   wizdata.kvx      category file           -> /wizard/wizdata.kvx
//   englist.dat      download list           -> /wizdata/englist.dat
//                    (built from engs/ when the file is absent)
//   mansub.dat       manual engine file      -> /wizdata/mansub.dat
//   indexnow.kvx     IndexNow endpoint list  -> /wizard/indexnow.kvx
//                    (one "name,base address" line per endpoint)
//   site/<path>      a demonstration web site at the top of the server
//                    (its IndexNow key file and sitemaps), /<path> for
//                    names ending .txt, .xml or .html
//   engs/<name>.edt  engine scripts          -> /wizdata/engs/<name>.edt
//                    (their names, in brackets, make /wizdata/checklist.dat)
//   ad1.html, ad2.html  sponsor pages        -> /wizard/ad1.html, /wizard/ad2.html
//   <file>.delay     milliseconds to wait before answering for <file>
//                    (englist.dat, mansub.dat, wizdata.kvx, engs/<name>)
//   pages/<file>     other pages (for example the manual engines' start
//                    pages)                  -> /pages/<file>
// Every text served from the folder has "@SERVER@" replaced by the server's
// own base address, so the scripts' action addresses point back at it.
#include <optional>
#include <string>
#include <vector>

namespace catserver {

inline constexpr const char *ServerPlaceholder = "@SERVER@";

struct ScriptHeader {
    std::string name; // item 3 without its 5-character label
    std::string type; // item 4 without its 5-character label
};

// Items of a data file: commas and line ends separate them, double quotes
// protect commas.
std::vector<std::string> ReadItems(const std::string &text, std::size_t maxItems = 0);

// Name and type of an engine script; nullopt when it has fewer than four items.
std::optional<ScriptHeader> ReadScriptHeader(const std::string &scriptText);

class Catalogue {
public:
    explicit Catalogue(std::string root) : m_root(std::move(root)) {}
    const std::string &root() const { return m_root; }

    // A file of the catalogue folder by its path relative to the folder
    // (already checked by the caller to be a plain name or "engs/<plain>").
    std::optional<std::string> ReadFile(const std::string &relative) const;
    // File names of the scripts (names ending ".edt"), sorted.
    std::vector<std::string> ScriptNames() const;
    // "[name.edt]" per script, one per line.
    std::string Checklist() const;
    // englist.dat as published, or one "file,engine name" line per script.
    std::string DownloadList() const;

private:
    std::string m_root;
};

// Replaces the server placeholder with the base address.
std::string WithServerAddress(const std::string &text, const std::string &baseAddress);

struct AppDirSettings {
    std::string email = "webmaster@my-site.example";
    std::string appTitle = "Korvane Postrider V" KORPOST_VERSION;
};

// Writes a ready program folder: userdata.kvx (only when missing, so that
// the user's own settings survive), wizdata.kvx, mansub.kvx, indexnow.kvx
// (when the catalogue has one) and data/ with
// the scripts and their index; scripts no longer in the catalogue are
// removed from data/. False with error set when something cannot be written.
bool PrepareAppDir(const Catalogue &catalogue, const std::string &dir, const std::string &baseAddress,
                   const AppDirSettings &settings, std::string &error);

} // namespace catserver
