#include "simtext.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace duvasim {

std::string formatText(const char *pattern, ...)
{
    char text[1024];
    va_list arguments;
    va_start(arguments, pattern);
    std::vsnprintf(text, sizeof(text), pattern, arguments);
    va_end(arguments);
    return text;
}

namespace {

constexpr int MAX_NAME_ATTEMPTS = 100;
// As many as the kernel follows when it opens a path.
constexpr int MAX_LINKS_FOLLOWED = 40;

std::atomic<unsigned> s_temporaryNumber{0};

// The link's own text, which may be longer than its size claims when it
// changed meanwhile.
bool readLink(const std::string &link, std::string &text)
{
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
        if (length < 0) {
            return false;
        }
        if (static_cast<size_t>(length) < buffer.size()) {
            text.assign(buffer.data(), static_cast<size_t>(length));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// As the kernel follows a link in a sticky folder that everyone may write:
// only one that belongs to the follower or to the folder's owner, as anyone
// may plant a link there under the name that another user's save goes to.
bool isFollowedLink(const std::string &link, const struct stat &status)
{
    if (status.st_uid == ::geteuid()) {
        return true;
    }
    const size_t slash = link.rfind('/');
    struct stat folder;
    if (::stat(slash == std::string::npos ? "." : link.substr(0, slash + 1).c_str(), &folder) != 0) {
        return true;
    }
    return (folder.st_mode & S_ISVTX) == 0 || (folder.st_mode & S_IWOTH) == 0 || folder.st_uid == status.st_uid;
}

// The path with its symbolic links followed as far as they lead; the last
// one may name a file that does not exist yet. False, errno set, for a loop,
// a link that can not be read or one that isFollowedLink refuses (EACCES).
bool followLinks(const std::string &path, std::string &resolved)
{
    resolved = path;
    for (int followed = 0; followed <= MAX_LINKS_FOLLOWED; ++followed) {
        struct stat status;
        if (::lstat(resolved.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return true;
        }
        if (!isFollowedLink(resolved, status)) {
            errno = EACCES;
            return false;
        }
        std::string text;
        if (!readLink(resolved, text)) {
            return false;
        }
        const size_t slash = resolved.rfind('/');
        if (text.empty() || text[0] == '/' || slash == std::string::npos) {
            resolved = text;
        } else {
            resolved = resolved.substr(0, slash + 1) + text;
        }
    }
    errno = ELOOP;
    return false;
}

}  // namespace

ReplacedFile::ReplacedFile(const std::string &path)
    : m_handle(-1), m_openError(0), m_isDirect(false), m_isWritten(false), m_isKept(false)
{
    struct stat status;
    if (!followLinks(path, m_strTarget)) {
        m_openError = errno;
        return;
    }
    const bool isExisting = ::stat(m_strTarget.c_str(), &status) == 0;
    // The rename asks only the folder, so it would replace a file that the
    // caller may not write.
    if (isExisting && ::faccessat(AT_FDCWD, m_strTarget.c_str(), W_OK, AT_EACCESS) != 0) {
        m_openError = errno;
        return;
    }
    if (isExisting && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
        // A plain file renamed over a device would end it: a full device
        // must refuse the bytes, a null device must stay one.
        m_isDirect = true;
        m_strName = m_strTarget;
        m_handle = ::open(m_strName.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        m_openError = m_handle < 0 ? errno : 0;
        return;
    }
    const size_t slash = m_strTarget.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : m_strTarget.substr(0, slash + 1);
    const std::string base = m_strTarget.substr(slash == std::string::npos ? 0 : slash + 1);
    for (int attempt = 0; attempt < MAX_NAME_ATTEMPTS; ++attempt) {
        m_strName = folder + "." + base + "." + std::to_string(::getpid()) + "." +
                    std::to_string(s_temporaryNumber++) + ".tmp";
        // Exclusive, so that no file someone else made is written; the mode
        // is the umask's, as for any new file.
        m_handle = ::open(m_strName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_handle >= 0 || errno != EEXIST) {
            break;
        }
    }
    if (m_handle < 0) {
        m_openError = errno;
        m_strName.clear();
    }
}

ReplacedFile::~ReplacedFile()
{
    const int error = errno;
    if (m_handle >= 0) {
        ::close(m_handle);
    }
    if (!m_isDirect && !m_isKept && !m_strName.empty()) {
        std::remove(m_strName.c_str());
    }
    errno = error;
}

bool ReplacedFile::write(std::string_view text, FileSync sync)
{
    if (m_handle < 0) {
        errno = m_openError != 0 ? m_openError : EBADF;
        return false;
    }
    size_t written = 0;
    bool isWritten = true;
    while (isWritten && written < text.size()) {
        const ssize_t count = ::write(m_handle, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        isWritten = count > 0;
        if (isWritten) {
            written += static_cast<size_t>(count);
        }
    }
    // A device has nothing to flush to disk.
    isWritten = isWritten && (m_isDirect || sync == FileSync::REGENERABLE || ::fsync(m_handle) == 0);
    const int error = errno;
    const bool isClosed = ::close(m_handle) == 0;
    m_handle = -1;
    if (!isWritten) {
        errno = error;
    }
    m_isWritten = isWritten && isClosed;
    return m_isWritten;
}

bool ReplacedFile::replace()
{
    if (!m_isWritten) {
        errno = EBADF;
        return false;
    }
    if (m_isDirect) {
        return true;
    }
    struct stat status;
    if (::stat(m_strTarget.c_str(), &status) == 0) {
        ::chmod(m_strName.c_str(), status.st_mode & 07777);
    }
    if (std::rename(m_strName.c_str(), m_strTarget.c_str()) != 0) {
        return false;
    }
    m_isKept = true;
    return true;
}

bool replaceFile(const std::string &path, std::string_view text, FileSync sync)
{
    ReplacedFile file(path);
    return file.write(text, sync) && file.replace();
}

}  // namespace duvasim
