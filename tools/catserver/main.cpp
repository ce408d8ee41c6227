// korpost-catserver: serves a catalogue folder and demonstration engines on
// 127.0.0.1 for the program, the demo and the integration tests.
#include "catalogue.h"
#include "server.h"

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <pthread.h>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace catserver;

namespace {

// Prints the option summary to the given stream: to stdout for --help, which then ends with status
// 0, and to stderr when an option is unknown or --root is missing, which end with status 2.
void Usage(std::FILE *to)
{
    std::fputs(
        "usage: korpost-catserver --root <catalogue folder> [options]\n"
        "  --port <n>              port on 127.0.0.1 (0 = any free port; default 8765)\n"
        "  --port-file <file>      write the chosen port number into this file\n"
        "  --inbox <dir>           folder for uploaded scripts (default: a folder in the\n"
        "                          temporary directory; never inside the catalogue)\n"
        "  --record <file>         append every recorded request to this JSON-lines file\n"
        "  --prepare-appdir <dir>  write a ready program folder from the catalogue\n"
        "  --email <address>       e-mail address for that folder's user data file\n"
        "  --prepare-only          stop after preparing the folder\n"
        "limits (defaults fit the program's largest posts and uploads):\n"
        "  --request-deadline-ms <n>  time for a whole request to arrive (10000)\n"
        "  --max-uri-bytes <n>     longest request address (10485760; longer: 414)\n"
        "  --max-body-bytes <n>    largest request body (16777216; larger: 413)\n"
        "  --max-buffered-bytes <n>  request and answer bytes held at once, all clients\n"
        "                          (67108864)\n"
        "  --max-connections <n>   connections waiting for or sending a request (1024)\n"
        "  --max-held-connections <n>  connections waiting for a late answer or held\n"
        "                          without one (/engine/delay, never, stall, stream) (1024)\n"
        "  --max-inbox-bytes <n>   upload bytes stored in one run (536870912)\n"
        "  --max-delay-ms <n>      longest wait of /engine/delay/<ms> and <file>.delay\n"
        "                          (120000)\n"
        "the IndexNow endpoint (POST /indexnow):\n"
        "  --indexnow-pending-first  answer 202 (key validation pending) the first time a\n"
        "                          host and key are seen, as they deserve afterwards\n"
        "  --indexnow-rate <n>     at most n submissions per window; more are answered\n"
        "                          429 with Retry-After (default: no limit)\n"
        "  --indexnow-rate-window-ms <n>  the window of --indexnow-rate (60000)\n"
        "  --indexnow-key-fetch-ms <n>  longest fetch of a key file from another site\n"
        "                          (5000)\n"
        "Past a connection limit the oldest connection of its kind is closed; of those\n"
        "waiting for a request, the ones that have sent nothing go first. Waits hold no\n"
        "thread and end when the client leaves.\n",
        to);
}

// Compares the paths component by component after weakly_canonical, which resolves the parts that
// exist and folds "." and "..", so "cat/../cat/in" still counts as inside "cat". Empty components
// of the outer path, such as the one a trailing slash leaves, are skipped; every other one must
// match in order. Example: outer /srv/cat with inner /srv/cat/inbox gives true, inner
// /srv/catalogue gives false because "catalogue" differs from "cat", and the outer path itself
// gives true.
bool IsInside(const fs::path &inner, const fs::path &outer)
{
    std::error_code ec;
    const fs::path a = fs::weakly_canonical(inner, ec);
    const fs::path b = fs::weakly_canonical(outer, ec);
    auto ai = a.begin();
    for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
        if (bi->empty())
            continue;
        if (ai == a.end() || *ai != *bi)
            return false;
    }
    return true;
}

// A whole number of at least 1 from an option's value.
bool ParseCount(const std::string &text, std::size_t &into)
{
    char *end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    // strtoull would turn "-5" into a huge positive number, so a leading minus is refused here;
    // trailing characters, overflow and zero are refused too. Example: "250" gives 250, while "",
    // "0", "12ms" and "-1" give false.
    if (text.empty() || text[0] == '-' || *end != '\0' || errno == ERANGE || value == 0)
        return false;
    into = static_cast<std::size_t>(value);
    return true;
}

// Idle clients cost a descriptor each; take what the system allows and
// leave room for files and the workers' own needs.
std::size_t RaiseDescriptorLimit()
{
    // Falls back to 1024 when the limit cannot be read. Otherwise it raises the soft limit to the
    // hard limit, capped at 65536, and reads the limit back because setrlimit may fail, so the
    // value returned is the one that holds. Example: soft 1024 and hard 1048576 give 65536 when
    // the raise succeeds, and 1024 when it does not.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024;
    const rlim_t wanted = std::min<rlim_t>(limit.rlim_max, 65536);
    if (limit.rlim_cur < wanted) {
        limit.rlim_cur = wanted;
        setrlimit(RLIMIT_NOFILE, &limit);
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    return static_cast<std::size_t>(limit.rlim_cur);
}

bool WritePortFile(const std::string &path, int port, std::string &error)
{
    // Written under another name first, so a reader never sees half of it.
    const std::string tmp = path + ".tmp";
    {
        // The stream closes at the end of this block, so every byte is written before rename moves
        // the file into place; checking out after the write also catches a file that could not be
        // opened.
        std::ofstream out(tmp, std::ios::trunc);
        out << port << "\n";
        if (!out) {
            error = "cannot write " + tmp;
            return false;
        }
    }
    std::error_code ec;
    // rename replaces the target in one step, which needs the ".tmp" file to sit next to it, as it
    // does here.
    fs::rename(tmp, path, ec);
    if (ec) {
        error = "cannot write " + path + ": " + ec.message();
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    ServerOptions options;
    options.port = 8765;
    std::string portFile, appDir;
    AppDirSettings settings;
    bool prepareOnly = false;
    HttpLimits &limits = options.limits;
    // Every option that takes a count goes through ParseCount first, so each setter receives a
    // value of at least 1.
    const std::map<std::string, std::function<void(std::size_t)>> limitOptions = {
        {"--request-deadline-ms", [&](std::size_t n) { limits.requestDeadline = std::chrono::milliseconds(n); }},
        {"--max-uri-bytes", [&](std::size_t n) { limits.maxUriBytes = n; }},
        {"--max-body-bytes", [&](std::size_t n) { limits.maxBodyBytes = n; }},
        {"--max-buffered-bytes", [&](std::size_t n) { limits.maxBufferedBytes = n; }},
        {"--max-connections", [&](std::size_t n) { limits.maxConnections = n; }},
        {"--max-held-connections", [&](std::size_t n) { limits.maxHeldConnections = n; }},
        {"--max-inbox-bytes", [&](std::size_t n) { options.maxInboxBytes = n; }},
        {"--indexnow-rate", [&](std::size_t n) { options.indexNow.rate = n; }},
        {"--indexnow-rate-window-ms",
         [&](std::size_t n) {
             // The millisecond options are capped at 1u << 31, that is 2147483648 ms or about 24.8
             // days; a value such as 5000000000 becomes that cap.
             options.indexNow.rateWindow = std::chrono::milliseconds(std::min<std::size_t>(n, 1u << 31));
         }},
        {"--indexnow-key-fetch-ms",
         [&](std::size_t n) {
             options.indexNow.keyFetchLimit = std::chrono::milliseconds(std::min<std::size_t>(n, 1u << 31));
         }},
        {"--max-delay-ms",
         [&](std::size_t n) { options.maxDelay = std::chrono::milliseconds(std::min<std::size_t>(n, 1u << 31)); }},
    };

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the option's argument and moves i past it. An option that ends the command line
        // stops the process with status 2.
        auto value = [&](std::string &into) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "korpost-catserver: %s needs a value\n", arg.c_str());
                std::exit(2);
            }
            into = argv[++i];
        };
        std::string v;
        if (arg == "--root") {
            value(options.root);
        } else if (arg == "--port") {
            value(v);
            char *end = nullptr;
            // The port must be a whole decimal number from 0 to 65535. 0 asks for any free port,
            // while "8765x", "-1" and "70000" are refused with status 2.
            const long port = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end != '\0' || port < 0 || port > 65535) {
                std::fprintf(stderr, "korpost-catserver: bad port \"%s\"\n", v.c_str());
                return 2;
            }
            options.port = static_cast<int>(port);
        } else if (arg == "--port-file") {
            value(portFile);
        } else if (arg == "--inbox") {
            value(options.inbox);
        } else if (arg == "--record") {
            value(options.recordFile);
        } else if (arg == "--prepare-appdir") {
            value(appDir);
        } else if (arg == "--email") {
            value(settings.email);
        } else if (const auto limit = limitOptions.find(arg); limit != limitOptions.end()) {
            value(v);
            std::size_t number = 0;
            if (!ParseCount(v, number)) {
                std::fprintf(stderr, "korpost-catserver: bad value \"%s\" for %s\n", v.c_str(), arg.c_str());
                return 2;
            }
            limit->second(number);
        } else if (arg == "--indexnow-pending-first") {
            options.indexNow.pendingFirst = true;
        } else if (arg == "--prepare-only") {
            prepareOnly = true;
        } else if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        } else {
            std::fprintf(stderr, "korpost-catserver: unknown option \"%s\"\n", arg.c_str());
            Usage(stderr);
            return 2;
        }
    }
    if (options.root.empty()) {
        std::fputs("korpost-catserver: --root is required\n", stderr);
        Usage(stderr);
        return 2;
    }
    std::error_code ec;
    // With ec, is_directory does not throw on a path it cannot examine; any failure counts as not
    // found.
    if (!fs::is_directory(options.root, ec)) {
        std::fprintf(stderr, "korpost-catserver: catalogue folder \"%s\" not found\n", options.root.c_str());
        return 2;
    }
    // Both folders are made absolute before IsInside compares them, so relative paths are judged
    // from the same working directory. The default inbox name carries the process id, so two
    // servers running at once use different folders.
    options.root = fs::absolute(options.root).string();
    if (options.inbox.empty())
        options.inbox = (fs::temp_directory_path() / ("korpost-catserver-inbox-" + std::to_string(getpid()))).string();
    options.inbox = fs::absolute(options.inbox).string();
    if (IsInside(options.inbox, options.root)) {
        std::fputs("korpost-catserver: the inbox must not lie inside the catalogue folder\n", stderr);
        return 2;
    }

    // SIGINT and SIGTERM are taken by one thread that stops the server
    // cleanly; writing to a client that has gone must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    // The two signals are blocked before the server exists. Any thread started later inherits this
    // mask, so the signals wait for the sigwait thread below instead of ending the process.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Waiting and held connections share the descriptors, half each at most.
    const std::size_t descriptors = RaiseDescriptorLimit();
    // Keeps 128 descriptors aside when more than 256 are available, otherwise keeps half, and
    // splits the rest between the two kinds. Examples: 65536 descriptors give 32704 for each kind,
    // 1024 give 448, and 200 give 50. Limits given on the command line can only be lowered by
    // this.
    const std::size_t forConnections = (descriptors > 256 ? descriptors - 128 : descriptors / 2) / 2;
    limits.maxConnections = std::min(limits.maxConnections, forConnections);
    limits.maxHeldConnections = std::min(limits.maxHeldConnections, forConnections);
    CatalogueServer server(options);
    std::string error;
    // With --prepare-only nothing is bound. The base address then names the port as given, which
    // is 0 when --port 0 was asked; otherwise BaseAddress names the port actually bound.
    if (!prepareOnly && !server.Bind(error)) {
        std::fprintf(stderr, "korpost-catserver: %s\n", error.c_str());
        return 1;
    }
    const std::string base = prepareOnly ? "http://127.0.0.1:" + std::to_string(options.port) : server.BaseAddress();

    if (!appDir.empty()) {
        if (!PrepareAppDir(server.GetCatalogue(), appDir, base, settings, error)) {
            std::fprintf(stderr, "korpost-catserver: cannot prepare %s: %s\n", appDir.c_str(), error.c_str());
            return 1;
        }
        std::printf("prepared program folder %s\n", fs::absolute(appDir).string().c_str());
    }
    if (prepareOnly) {
        std::fflush(stdout);
        return 0;
    }
    // Written only after Bind, so the file holds the real port even when --port 0 let the system
    // choose.
    if (!portFile.empty() && !WritePortFile(portFile, server.Port(), error)) {
        std::fprintf(stderr, "korpost-catserver: %s\n", error.c_str());
        return 1;
    }

    // The detached thread waits for SIGINT or SIGTERM and then calls Stop, which makes Serve below
    // return in main.
    std::thread([&server, stopSignals] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        server.Stop();
    }).detach();

    std::printf("serving %s at %s (inbox %s)\n", options.root.c_str(), base.c_str(), options.inbox.c_str());
    std::fflush(stdout);
    // Blocks until Stop is called from the signal thread.
    server.Serve();
    std::printf("stopped\n");
    std::fflush(stdout);
    // Workers that still hold connections end on their own; nothing is left
    // to save, so leave without waiting for them.
    std::_Exit(0);
}
