#include "core/ctemporaryfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/iexception.h"
#include "platform/platform.h"

namespace velm {

namespace {

constexpr int MAX_NAME_ATTEMPTS = 100;

} // namespace

CTemporaryFile::CTemporaryFile(const std::string &target, const std::string &openErrorMessage)
    : m_target(target), m_isKept(false)
{
    size_t separator = platform::lastSeparator(target);
    std::string folder =
        separator == std::string::npos ? std::string() : target.substr(0, separator + 1);
    std::string base = target.substr(separator == std::string::npos ? 0 : separator + 1);
    for (int attempt = 0; attempt < MAX_NAME_ATTEMPTS; ++attempt) {
        m_name = folder + "." + base + "." + std::to_string(::getpid()) + "." +
                 std::to_string(attempt) + ".tmp";
        // Exclusive: never writes into a file that someone else made.
        int fd = ::open(m_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return;
        }
        if (errno != EEXIST)
            break;
    }
    int error = errno;
    m_name.clear();
    throw VELM_EXC(SystemException, openErrorMessage, static_cast<DWORD>(error))
        .addData("file", target);
}

CTemporaryFile::~CTemporaryFile()
{
    if (!m_isKept && !m_name.empty())
        std::remove(m_name.c_str());
}

bool CTemporaryFile::replaceTarget()
{
    struct stat targetStat;
    if (::stat(m_target.c_str(), &targetStat) == 0)
        ::chmod(m_name.c_str(), targetStat.st_mode & 07777);
    if (std::rename(m_name.c_str(), m_target.c_str()) != 0)
        return false;
    m_isKept = true;
    return true;
}

} // namespace velm
