#include "files/replacedfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "files/filenames.h"

namespace duvasim {

namespace {

constexpr int MAX_NAME_ATTEMPTS = 100;
// As many as the kernel follows when it opens a path.
constexpr int MAX_LINKS_FOLLOWED = 40;

std::atomic<unsigned> s_temporaryNumber{0};

// The folder that holds a name, as the system names it.
std::string holderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// As the kernel protects a sticky folder that everyone may write: a name
// there is trusted only when it belongs to the writer or to the folder's
// owner, as anyone may plant one under the name that another user's save
// goes to.
bool isTrustedOwner(const std::string &path, uid_t owner)
{
    if (owner == ::geteuid()) {
        return true;
    }
    struct stat folder;
    if (!fileStatus(holderOf(path), folder)) {
        return true;
    }
    return (folder.st_mode & S_ISVTX) == 0 || (folder.st_mode & S_IWOTH) == 0 || folder.st_uid == owner;
}

// The path with its symbolic links followed as far as they lead; the last
// one may name a file that does not exist yet. False, errno set, for a loop,
// a link that can not be read or one that is not trusted (EACCES).
bool followLinks(const std::string &path, std::string &resolved)
{
    resolved = path;
    for (int followed = 0; followed <= MAX_LINKS_FOLLOWED; ++followed) {
        struct stat status;
        if (!linkStatus(resolved, status) || !S_ISLNK(status.st_mode)) {
            return true;
        }
        if (!isTrustedOwner(resolved, status.st_uid)) {
            errno = EACCES;
            return false;
        }
        std::string text;
        if (!linkText(resolved, text)) {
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

// The errno that refuses writing an existing target of this status; 0 when
// it may be written.
int refusalOf(const std::string &target, const struct stat &status)
{
    if (!isTrustedOwner(target, status.st_uid)) {
        return EACCES;
    }
    if (S_ISDIR(status.st_mode)) {
        return EISDIR;
    }
    if (!S_ISREG(status.st_mode)) {
        return EINVAL;
    }
    return 0;
}

// The target a name leads to and whether it exists (with its status); false,
// errno set, when it is refused.
bool findTarget(std::string_view path, std::string &target, struct stat &status, bool &isExisting)
{
    const SystemName name(path);
    if (!name.isUsable() || !followLinks(name.text(), target)) {
        return false;
    }
    isExisting = linkStatus(target, status);
    if (!isExisting) {
        return errno == ENOENT;
    }
    const int refusal = refusalOf(target, status);
    errno = refusal;
    return refusal == 0;
}

// A short or failed write is a failure.
bool writeAll(int handle, std::string_view text)
{
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(handle, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            if (count == 0) {
                errno = EIO;
            }
            return false;
        }
        written += static_cast<size_t>(count);
    }
    return true;
}

bool flush(int handle, FileSync sync)
{
    return sync == FileSync::REGENERABLE || ::fsync(handle) == 0;
}

}  // namespace

ReplacedFile::ReplacedFile(std::string_view path)
    : m_handle(-1), m_openError(0), m_targetMode(0), m_isExisting(false), m_isWritten(false), m_isKept(false)
{
    struct stat status = {};
    if (!findTarget(path, m_strTarget, status, m_isExisting)) {
        m_openError = errno;
        return;
    }
    // The rename asks only the folder, so it would replace a file that the
    // caller may not write.
    if (m_isExisting && ::faccessat(AT_FDCWD, m_strTarget.c_str(), W_OK, AT_EACCESS) != 0) {
        m_openError = errno;
        return;
    }
    m_targetMode = m_isExisting ? static_cast<unsigned>(status.st_mode & 07777) : 0u;
    const size_t slash = m_strTarget.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : m_strTarget.substr(0, slash + 1);
    const std::string base = m_strTarget.substr(slash == std::string::npos ? 0 : slash + 1);
    for (int attempt = 0; attempt < MAX_NAME_ATTEMPTS; ++attempt) {
        m_strName = folder + "." + base + "." + std::to_string(::getpid()) + "." +
                    std::to_string(s_temporaryNumber++) + ".tmp";
        // Exclusive, so that no file someone else made is written. A file
        // that replaces another is private until it takes that one's mode;
        // a new one takes the umask's, as any new file.
        m_handle = ::open(m_strName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          m_isExisting ? 0600 : 0666);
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
    if (!m_isKept && !m_strName.empty()) {
        ::unlink(m_strName.c_str());
    }
    errno = error;
}

bool ReplacedFile::write(std::string_view text, FileSync sync)
{
    if (m_handle < 0) {
        errno = m_openError != 0 ? m_openError : EBADF;
        return false;
    }
    const bool isWritten = writeAll(m_handle, text) &&
                           (!m_isExisting || ::fchmod(m_handle, static_cast<mode_t>(m_targetMode)) == 0) &&
                           flush(m_handle, sync);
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
    if (::rename(m_strName.c_str(), m_strTarget.c_str()) != 0) {
        return false;
    }
    m_isKept = true;
    return true;
}

bool replaceFile(std::string_view path, std::string_view text, FileSync sync)
{
    ReplacedFile file(path);
    return file.write(text, sync) && file.replace();
}

bool appendFile(std::string_view path, std::string_view text, FileSync sync)
{
    std::string target;
    struct stat before = {};
    bool isExisting = false;
    if (!findTarget(path, target, before, isExisting)) {
        return false;
    }
    // Without blocking and without following a link put there since; a FIFO
    // or device put there since is refused below.
    const int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    const int handle =
        isExisting ? ::open(target.c_str(), flags) : ::open(target.c_str(), flags | O_CREAT | O_EXCL, 0666);
    if (handle < 0) {
        return false;
    }
    struct stat opened = {};
    int error = ::fstat(handle, &opened) == 0 ? refusalOf(target, opened) : errno;
    if (error != 0) {
        ::close(handle);
        errno = error;
        return false;
    }
    const bool isWritten = writeAll(handle, text) && flush(handle, sync);
    error = errno;
    // What a failed write took is cut off again; a failed cut leaves the
    // write's error to report.
    bool isCut = !isWritten && ::ftruncate(handle, opened.st_size) == 0;
    const bool isClosed = ::close(handle) == 0;
    if (isWritten && isClosed) {
        return true;
    }
    if (isWritten) {
        error = errno;
    }
    if (!isExisting) {
        ::unlink(target.c_str());
    } else if (!isCut) {
        // The close failed after every byte was taken: they are cut off by name.
        isCut = ::truncate(target.c_str(), opened.st_size) == 0;
    }
    errno = error;
    return false;
}

}  // namespace duvasim
