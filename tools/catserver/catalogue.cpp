/*
 * Serves and copies the contents of a catalogue folder: it reads files from the folder without
 * leaving it, lists the engine scripts, builds the checklist and download list from them, and
 * writes a program folder from it. Parsing rests on ReadItems, which splits data-file text into
 * items; ReadScriptHeader takes a script's name and type from the third and fourth of them. Every
 * file written goes through WriteWholeFile. Texts copied into the program folder first have the
 * server placeholder replaced and a closing line end added.
 */
#include "catalogue.h"

#include "formdata.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace catserver {

namespace {

// Every line built here ends with a carriage return plus a line feed.
const char *const CRLF = "\r\n";

// Returns nullopt for a missing path, a directory or other non-regular file, a failed open, or a
// read error. An empty file gives an empty string, which still counts as present.
std::optional<std::string> ReadWholeFile(const fs::path &path)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return ss.str();
}

// Writes through a temporary file so that a half-written file never
// replaces a good one.
bool WriteWholeFile(const fs::path &path, const std::string &bytes, std::string &error)
{
    // The temporary file sits beside the target, named as the target plus ".part", so the rename
    // stays within one folder. A leftover from an earlier failed run is truncated and reused.
    const fs::path tmp = path.string() + ".part";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing before the check means a failure to flush the last bytes counts as a write
        // failure, as errors during the write do.
        out.close();
        if (!out) {
            error = "cannot write " + path.string();
            std::error_code ec;
            fs::remove(tmp, ec);
            return false;
        }
    }
    std::error_code ec;
    // fs::rename replaces an existing target in one step.
    fs::rename(tmp, path, ec);
    if (ec) {
        error = "cannot write " + path.string() + ": " + ec.message();
        // The message is already set, so reusing ec while removing the temporary file loses
        // nothing.
        fs::remove(tmp, ec);
        return false;
    }
    return true;
}

// Ends the text with a line end if it has none.
std::string EndWithLine(std::string text)
{
    // Empty text stays empty, and text that already ends in a bare line feed is left as it is.
    if (!text.empty() && text.back() != '\n')
        text += CRLF;
    return text;
}

std::string DropLabel(const std::string &item, std::size_t labelLength)
{
    // An item no longer than the label gives an empty string. For example, "Name:Engine number 7"
    // with a label length of 5 gives "Engine number 7".
    return item.size() > labelLength ? item.substr(labelLength) : std::string();
}

} // namespace

// Scans once from the start and takes one item per pass, until the text runs out or maxItems items
// are collected (0 means no limit). For example, "\"a,b\",c" followed by CR LF and "d" gives a,b
// then c then d. Empty text gives no items, two commas in a row give an empty item, and a final
// line end adds no empty item after it.
std::vector<std::string> ReadItems(const std::string &text, std::size_t maxItems)
{
    std::vector<std::string> items;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && (maxItems == 0 || items.size() < maxItems)) {
        std::string item;
        if (text[i] == '"') {
            // An unclosed quote takes everything up to the end of the text as the item.
            const std::size_t close = text.find('"', i + 1);
            const std::size_t stop = close == std::string::npos ? n : close;
            item = text.substr(i + 1, stop - i - 1);
            i = stop == n ? n : stop + 1;
            // Whatever follows the closing quote up to the separator is dropped.
            while (i < n && text[i] != ',' && text[i] != '\r' && text[i] != '\n')
                ++i;
        } else {
            const std::size_t start = i;
            while (i < n && text[i] != ',' && text[i] != '\r' && text[i] != '\n')
                ++i;
            item = text.substr(start, i - start);
        }
        // A CR LF pair counts as one separator, so these line ends do not make empty items; a lone
        // CR or LF is one separator too.
        if (i < n) {
            if (text[i] == ',')
                ++i;
            else if (text[i] == '\r')
                i += (i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
            else
                ++i;
        }
        items.push_back(std::move(item));
    }
    return items;
}

std::optional<ScriptHeader> ReadScriptHeader(const std::string &scriptText)
{
    // Only four items are split, so the body of a long script is not scanned. The labels are not
    // checked: whatever five characters come first are dropped, so "Type:SPIDER" gives SPIDER.
    const auto items = ReadItems(scriptText, 4);
    if (items.size() < 4)
        return std::nullopt;
    return ScriptHeader{DropLabel(items[2], 5), DropLabel(items[3], 5)};
}

std::optional<std::string> Catalogue::ReadFile(const std::string &relative) const
{
    // Whatever the caller has checked, nothing outside the folder is read:
    // not through "..", nor a link that leads out, nor a NUL that would cut
    // the name short.
    if (relative.find('\0') != std::string::npos)
        return std::nullopt;
    std::error_code ec;
    // Both the root and the target are resolved through existing links before they are compared. A
    // target that does not exist is still resolved as far as its existing part reaches.
    const fs::path root = fs::weakly_canonical(fs::path(m_root), ec);
    if (ec)
        return std::nullopt;
    const fs::path path = fs::weakly_canonical(root / relative, ec);
    const fs::path inside = path.lexically_relative(root);
    // A path equal to the root gives "." rather than an empty path, and ReadWholeFile then refuses
    // it as a directory. A path outside the root starts with "..".
    if (ec || inside.empty() || *inside.begin() == "..")
        return std::nullopt;
    return ReadWholeFile(path);
}

std::vector<std::string> Catalogue::ScriptNames() const
{
    std::vector<std::string> names;
    std::error_code ec;
    // An error opening or advancing the iterator ends the listing with the names found so far, so
    // a catalogue without engs gives an empty list. Entries whose type cannot be read are skipped.
    for (fs::directory_iterator it(fs::path(m_root) / "engs", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code fec;
        if (it->is_regular_file(fec) && IsPlainFileName(name) && name.size() > 4
            && name.compare(name.size() - 4, 4, ".edt") == 0)
            names.push_back(name);
    }
    // Directory order is unspecified. Sorting gives a fixed order to the checklist and the index,
    // and PrepareAppDir needs it for binary_search.
    std::sort(names.begin(), names.end());
    return names;
}

std::string Catalogue::Checklist() const
{
    std::string out;
    for (const auto &name : ScriptNames())
        out += "[" + name + "]" + CRLF;
    return out;
}

std::string Catalogue::DownloadList() const
{
    // A published englist.dat is returned as it is, with no check against engs/.
    if (auto published = ReadFile("englist.dat"))
        return *published;
    std::string out;
    for (const auto &name : ScriptNames()) {
        const auto text = ReadFile("engs/" + name);
        const auto header = text ? ReadScriptHeader(*text) : std::nullopt;
        // A script that cannot be read, or has fewer than four items, is listed with its file name
        // standing as its engine name.
        out += name + "," + (header ? header->name : name) + CRLF;
    }
    return out;
}

std::string WithServerAddress(const std::string &text, const std::string &baseAddress)
{
    return ReplaceAll(text, ServerPlaceholder, baseAddress);
}

bool PrepareAppDir(const Catalogue &catalogue, const std::string &dirText, const std::string &baseAddress,
                   const AppDirSettings &settings, std::string &error)
{
    // The folder is made absolute once, so the script paths written into the index are full paths.
    const fs::path dir = fs::absolute(fs::path(dirText));
    const fs::path data = dir / "data";
    std::error_code ec;
    fs::create_directories(data, ec);
    if (ec) {
        error = "cannot create " + data.string() + ": " + ec.message();
        return false;
    }

    if (!fs::exists(dir / "userdata.kvx", ec)) {
        std::string user;
        user += std::string("Korvane Postrider User Information File") + CRLF;
        // The second line carries the configured application title and the third the configured
        // e-mail address; the remaining lines are fixed defaults.
        user += "Created using " + settings.appTitle + CRLF;
        user += settings.email + CRLF;
        user += std::string("mail.korvane.example") + CRLF;
        user += std::string("45") + CRLF;
        user += std::string("6") + CRLF;
        user += std::string("End Of User Data File") + CRLF;
        if (!WriteWholeFile(dir / "userdata.kvx", user, error))
            return false;
    }

    // The category file is the one required input. Without it the call fails, though userdata.kvx
    // may already have been written.
    const auto categories = catalogue.ReadFile("wizdata.kvx");
    if (!categories) {
        error = "the catalogue has no wizdata.kvx";
        return false;
    }
    if (!WriteWholeFile(dir / "wizdata.kvx", EndWithLine(WithServerAddress(*categories, baseAddress)), error))
        return false;

    // The manual engine file and the endpoint list are optional, and a missing one is skipped. One
    // that exists but cannot be written fails the call. mansub.dat is written under the name
    // mansub.kvx.
    const auto manual = catalogue.ReadFile("mansub.dat");
    if (manual && !WriteWholeFile(dir / "mansub.kvx", EndWithLine(WithServerAddress(*manual, baseAddress)), error))
        return false;

    const auto endpoints = catalogue.ReadFile("indexnow.kvx");
    if (endpoints
        && !WriteWholeFile(dir / "indexnow.kvx", EndWithLine(WithServerAddress(*endpoints, baseAddress)), error))
        return false;

    // The demonstration site is this server: a session for it, and its
    // IndexNow key kept for its host (the key its key file holds), with the
    // sitemap's pages announced too.
    const auto demoSession = catalogue.ReadFile("demo-site.sav");
    if (demoSession) {
        // The placeholder is replaced before the key is searched for, so the key is taken from the
        // session as it is written.
        const std::string session = WithServerAddress(*demoSession, baseAddress);
        if (!WriteWholeFile(data / "demo site.sav", EndWithLine(session), error))
            return false;
        const std::string keyTag = "[INDEXNOW KEY]\r\n";
        const std::size_t at = session.find(keyTag);
        const std::size_t schemeEnd = baseAddress.find("://");
        if (at != std::string::npos && schemeEnd != std::string::npos) {
            const std::size_t keyStart = at + keyTag.size();
            // The key runs from after the tag to the next CR LF, or to the end of the session if
            // no line end follows.
            const std::string key = session.substr(keyStart, session.find("\r\n", keyStart) - keyStart);
            const std::string host = baseAddress.substr(schemeEnd + 3);
            if (!WriteWholeFile(dir / "indexnowkeys.kvx", host + "," + key + ",1" + CRLF, error))
                return false;
        }
    }

    const auto scripts = catalogue.ScriptNames();
    // Scripts that the catalogue no longer holds go, as after a data update.
    for (fs::directory_iterator it(data, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Only .edt files are touched; the index, the demo session and any other files in data/
        // stay.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".edt") == 0
            && !std::binary_search(scripts.begin(), scripts.end(), name)) {
            std::error_code rec;
            fs::remove(it->path(), rec);
        }
    }

    // The engine index: a count line, then type,name,path per script in
    // order of file names. The program rebuilds it at start; it is written
    // here so that the folder is complete as it stands.
    std::string index = " " + std::to_string(scripts.size() + 1) + " " + CRLF;
    // With three scripts the count line reads " 4 ". Script lines follow in the sorted order that
    // ScriptNames returns.
    for (const auto &name : scripts) {
        const auto text = catalogue.ReadFile("engs/" + name);
        // A script that cannot be read stops the whole preparation; files already written stay in
        // place.
        if (!text) {
            error = "cannot read script " + name;
            return false;
        }
        // Each copy gets the server address in place of the placeholder, plus a final line end.
        if (!WriteWholeFile(data / name, EndWithLine(WithServerAddress(*text, baseAddress)), error))
            return false;
        // The header is read from the catalogue text before replacement. A script with fewer than
        // four items is copied but left out of the index.
        const auto header = ReadScriptHeader(*text);
        if (header)
            index += header->type + "," + header->name + "," + (data / name).string() + CRLF;
    }
    // The index is written last, only after every script copy has succeeded.
    return WriteWholeFile(data / "englist.dat", index, error);
}

} // namespace catserver
