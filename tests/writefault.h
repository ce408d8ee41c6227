#pragma once
// Makes every write of this process past a few bytes fail, as a full disk
// would, for as long as the object lives: the file size limit of the
// process is lowered and the signal that would end it is ignored.
#include <csignal>
#include <sys/resource.h>

class ScopedWriteFailure {
public:
    explicit ScopedWriteFailure(rlim_t allowedBytes = 4)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = allowedBytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~ScopedWriteFailure()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    ScopedWriteFailure(const ScopedWriteFailure &) = delete;
    ScopedWriteFailure &operator=(const ScopedWriteFailure &) = delete;

private:
    rlimit m_old {};
    void (*m_oldHandler)(int) = nullptr;
};
