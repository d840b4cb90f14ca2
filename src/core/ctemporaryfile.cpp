#include "core/ctemporaryfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <istream>
#include <ostream>
#include <vector>

#include "core/iexception.h"

namespace velm {

namespace {

constexpr int MAX_NAME_ATTEMPTS = 100;
// As many as the kernel follows when it opens a path.
constexpr int MAX_LINKS_FOLLOWED = 40;
constexpr size_t COPY_BLOCK_SIZE = 64 * 1024;

// The link's own text, which may be longer than its size claims when it
// changed meanwhile.
bool readLink(const std::string &link, std::string &text)
{
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
        if (length < 0)
            return false;
        if (static_cast<size_t>(length) < buffer.size()) {
            text.assign(buffer.data(), static_cast<size_t>(length));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The path with its symbolic links followed as far as they lead; the last
// one may name a file that does not exist. False, errno set, for a loop or
// an unreadable link.
bool followLinks(const std::string &path, std::string &resolved)
{
    resolved = path;
    for (int followed = 0; followed <= MAX_LINKS_FOLLOWED; ++followed) {
        struct stat info;
        if (::lstat(resolved.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return true;
        std::string link;
        if (!readLink(resolved, link))
            return false;
        size_t separator = resolved.rfind('/');
        if (link.empty() || link[0] == '/' || separator == std::string::npos)
            resolved = link;
        else
            resolved = resolved.substr(0, separator + 1) + link;
    }
    errno = ELOOP;
    return false;
}

} // namespace

CTemporaryFile::CTemporaryFile(const std::string &target, const std::string &openErrorMessage)
    : m_isKept(false), m_isDirect(false)
{
    int error = 0;
    if (!followLinks(target, m_target))
        error = errno;
    // The rename asks only the folder, so it would replace a file that the
    // caller may not write.
    else if (::faccessat(AT_FDCWD, m_target.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT)
        error = errno;
    struct stat targetStat;
    if (error == 0 && ::stat(m_target.c_str(), &targetStat) == 0 && !S_ISREG(targetStat.st_mode) &&
        !S_ISDIR(targetStat.st_mode)) {
        // A plain file renamed over a device would end it: a full device
        // must refuse the bytes, a null device must stay one.
        m_name = m_target;
        m_isDirect = true;
        return;
    }
    size_t separator = m_target.rfind('/');
    std::string folder =
        separator == std::string::npos ? std::string() : m_target.substr(0, separator + 1);
    std::string base = m_target.substr(separator == std::string::npos ? 0 : separator + 1);
    for (int attempt = 0; error == 0 && attempt < MAX_NAME_ATTEMPTS; ++attempt) {
        m_name = folder + "." + base + "." + std::to_string(::getpid()) + "." +
                 std::to_string(attempt) + ".tmp";
        // Exclusive: never writes into a file that someone else made.
        int fd = ::open(m_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return;
        }
        if (errno != EEXIST || attempt + 1 == MAX_NAME_ATTEMPTS)
            error = errno;
    }
    m_name.clear();
    throw VELM_EXC(SystemException, openErrorMessage, static_cast<DWORD>(error))
        .addData("file", target);
}

CTemporaryFile::~CTemporaryFile()
{
    if (!m_isKept && !m_isDirect && !m_name.empty())
        std::remove(m_name.c_str());
}

bool CTemporaryFile::copyForAppend(std::istream &in, std::ostream &out)
{
    std::vector<char> buffer(COPY_BLOCK_SIZE);
    char last = '\n';
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
        const std::streamsize length = in.gcount();
        if (!out.write(buffer.data(), length))
            return false;
        last = buffer[static_cast<size_t>(length) - 1];
    }
    if (in.bad())
        return false;
    if (last != '\n')
        out.put('\n');
    return out.good();
}

bool CTemporaryFile::replaceTarget()
{
    if (m_isDirect)
        return true;
    struct stat targetStat;
    if (::stat(m_target.c_str(), &targetStat) == 0)
        ::chmod(m_name.c_str(), targetStat.st_mode & 07777);
    if (std::rename(m_name.c_str(), m_target.c_str()) != 0)
        return false;
    m_isKept = true;
    return true;
}

} // namespace velm
