// Files of this process grow to at most a given size while the object
// lives, as on a disk that is nearly full: a write beyond fails with EFBIG
// instead of raising SIGXFSZ.
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace velm {
namespace testsupport {

class CFileSizeLimit {
public:
    explicit CFileSizeLimit(rlim_t bytes)
    {
        m_isSet = ::getrlimit(RLIMIT_FSIZE, &m_before) == 0;
        m_handler = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_before;
        limited.rlim_cur = bytes;
        m_isSet = m_isSet && ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~CFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_before);
        ::signal(SIGXFSZ, m_handler);
    }
    CFileSizeLimit(const CFileSizeLimit &) = delete;
    CFileSizeLimit &operator=(const CFileSizeLimit &) = delete;

    bool isSet() const { return m_isSet; }

private:
    rlimit m_before;
    sighandler_t m_handler;
    bool m_isSet;
};

}  // namespace testsupport
}  // namespace velm
