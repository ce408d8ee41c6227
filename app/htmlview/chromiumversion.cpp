// korpost-chromium-version <header>: writes the browser engine's Chromium
// version into a header, at build time, for the command-line program that
// never loads the engine. Reading the version starts nothing of the engine.
#include <QtWebEngineCore/qtwebenginecoreglobal.h>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    const char *version = qWebEngineChromiumVersion();
    if (!*version || std::strspn(version, "0123456789.") != std::strlen(version)) {
        std::fprintf(stderr, "korpost-chromium-version: an unexpected version \"%s\"\n", version);
        return 1;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: korpost-chromium-version <header>\n");
        return 2;
    }
    std::FILE *out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out,
                 "#pragma once\n"
                 "// Written at build time by korpost-chromium-version.\n"
                 "inline constexpr char kBuiltChromiumVersion[] = \"%s\";\n",
                 version);
    const bool written = !std::ferror(out);
    return std::fclose(out) == 0 && written ? 0 : 1;
}
