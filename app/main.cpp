// korpost: announces a web site to search engines, directories and link
// pages. "korpost --batch ..." submits without a window, here; every other
// command line is the window program's, korpost-window, which this program
// becomes. The batch run thus never loads the browser engine's libraries:
// it starts in a few milliseconds and names the engine's version as it was
// when the program was built.
#include "batch/batchoptions.h"
#include "batch/batchrun.h"
#include "chromiumversion.h"

#include <QStringList>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// The folder this program was started from.
std::string ProgramFolder()
{
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    const std::string exe(path, std::size_t(n));
    const std::size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
}

// Becomes the window program: beside this one in a build, in its
// installed place otherwise. Returns only when neither can be started.
int BecomeWindowProgram(char **argv)
{
    const std::string folder = ProgramFolder();
    const std::string candidates[] = {folder + "/korpost-window", folder + "/" KORPOST_WINDOW_FROM_BINDIR};
    // Named in the message: the installed place, unless one that is there
    // failed otherwise.
    const std::string *named = &candidates[1];
    int error = ENOENT;
    for (const std::string &path : candidates) {
        ::execv(path.c_str(), argv);
        if (errno != ENOENT && error == ENOENT) {
            error = errno;
            named = &path;
        }
    }
    std::fprintf(stderr, "korpost: the window program %s cannot be started: %s\n", named->c_str(),
                 std::strerror(error));
    return 127;
}

} // namespace

int main(int argc, char **argv)
{
    // Under a file size limit a write past it would end the program on the
    // spot, leaving a half-written temporary file. Ignored, the write fails
    // with its error like a full disk and the run says so.
    std::signal(SIGXFSZ, SIG_IGN);
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (!IsBatchCommandLine(arguments))
        return BecomeWindowProgram(argv);
    RequestIdentity identity;
    identity.userAgent = ChromeUserAgent(kBuiltChromiumVersion);
    return BatchMain(argc, argv, identity);
}
