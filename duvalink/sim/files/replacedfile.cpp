#include "files/replacedfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "files/filenames.h"
#include "platform/ownfiles.h"

namespace duvasim {

namespace {

constexpr int MAX_NAME_ATTEMPTS = 100;
const char TEMPORARY_SUFFIX[] = ".tmp";

std::atomic<unsigned> s_temporaryNumber{0};

bool isSameFile(const struct stat &one, const struct stat &other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// The errno that refuses writing an existing target of this status; 0 when
// it may be written.
int refusalOf(const ResolvedName &target, const struct stat &status)
{
    if (!target.mayUse(status)) {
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

// Resolves the name to its target and tells whether that exists (with its
// status); false, errno set, when it is refused.
bool findTarget(std::string_view path, ResolvedName &target, struct stat &status, bool &isExisting)
{
    if (const int error = target.resolve(path, ResolvedName::Last::FOLLOWED, ResolvedName::Use::WRITE)) {
        errno = error;
        return false;
    }
    // An open file of a process: what it is, the link followed.
    const int looked = target.isProcessLink() ? (::fstatat(target.folder(), target.entry().c_str(), &status, 0) == 0
                                                     ? 0
                                                     : errno)
                                              : target.status(status);
    isExisting = looked == 0;
    if (!isExisting) {
        errno = looked;
        return looked == ENOENT;
    }
    const int refusal = refusalOf(target, status);
    errno = refusal;
    return refusal == 0;
}

// Opens the open file that target's process link leads to (of status
// linked) for writing where its descriptor writes: a descriptor, or -1
// with errno set when it is no longer that file or may only be read.
int openProcessFile(const ResolvedName &target, const struct stat &linked)
{
    const int handle = target.openProcessFile();
    if (handle < 0) {
        return -1;
    }
    struct stat opened;
    int error = 0;
    if (::fstat(handle, &opened) != 0) {
        error = errno;
    } else if (!isSameFile(opened, linked) || !S_ISREG(opened.st_mode)) {
        error = EAGAIN;
    } else if ((::fcntl(handle, F_GETFL) & O_ACCMODE) == O_RDONLY) {
        error = EBADF;
    }
    if (error != 0) {
        ::close(handle);
        errno = error;
        return -1;
    }
    return handle;
}

// The mode that the file written (of status written) takes from the target
// it replaces. Set-user-ID and set-group-ID lend the owner's or the group's
// identity to whoever runs the file: they pass only to a file of the same
// owner and group, and the writer's file is the writer's own.
mode_t modeFromTarget(unsigned target, const struct stat &targetStatus, const struct stat &written)
{
    mode_t mode = static_cast<mode_t>(target) & 0777;
    if (targetStatus.st_uid == written.st_uid) {
        mode |= static_cast<mode_t>(target) & (S_ISUID | S_ISVTX);
        if (targetStatus.st_gid == written.st_gid) {
            mode |= static_cast<mode_t>(target) & S_ISGID;
        }
    }
    return mode;
}

bool isDigits(const std::string &text)
{
    if (text.empty() || text.size() > 9) {
        return false;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// The process that made name as a temporary file for the target entry
// (".<entry>.<pid>.<n>.tmp"), or 0 when name is no such file's.
pid_t makerOfTemporary(const std::string &name, const std::string &entry)
{
    const size_t suffix = sizeof(TEMPORARY_SUFFIX) - 1;
    const std::string prefix = "." + entry + ".";
    if (name.size() <= prefix.size() + suffix || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix, suffix, TEMPORARY_SUFFIX) != 0) {
        return 0;
    }
    const std::string numbers = name.substr(prefix.size(), name.size() - prefix.size() - suffix);
    const size_t point = numbers.find('.');
    if (point == std::string::npos || !isDigits(numbers.substr(0, point)) || !isDigits(numbers.substr(point + 1))) {
        return 0;
    }
    return static_cast<pid_t>(std::stol(numbers.substr(0, point)));
}

// Removes the temporary files beside the target that a process left when it
// ended without removing them (killed during a save): only what is provably
// left, a regular file of the caller's own, named for this target after a
// process that no longer runs, which no writer holds locked as a writer
// holds its temporary. Looked for and removed through the folder's
// descriptor; a folder that can not be listed is left as it is.
void removeLeftTemporaries(const ResolvedName &target)
{
    DIR *listing = ::fdopendir(::openat(target.folder(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (listing == nullptr) {
        return;
    }
    // The others are passed over without more ado.
    const std::string start = "." + target.entry() + ".";
    std::vector<std::string> left;
    while (const dirent *found = ::readdir(listing)) {
        if (std::strncmp(found->d_name, start.c_str(), start.size()) != 0) {
            continue;
        }
        const pid_t maker = makerOfTemporary(found->d_name, target.entry());
        if (maker > 0 && maker != ::getpid() && ::kill(maker, 0) != 0 && errno == ESRCH) {
            left.emplace_back(found->d_name);
        }
    }
    ::closedir(listing);
    for (const std::string &name : left) {
        const int file =
            ::openat(target.folder(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        struct stat status;
        struct stat named;
        if (file >= 0 && ::fstat(file, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
            ::flock(file, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(target.folder(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && isSameFile(status, named)) {
            ::unlinkat(target.folder(), name.c_str(), 0);
        }
        if (file >= 0) {
            ::close(file);
        }
    }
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
    : m_handle(-1), m_openError(0), m_targetMode(0), m_targetStatus(), m_writtenStatus(), m_isExisting(false),
      m_isWritten(false), m_isKept(false), m_isDirect(false)
{
    if (!findTarget(path, m_target, m_targetStatus, m_isExisting)) {
        m_openError = errno;
        return;
    }
    // A file that a process holds open (standard output redirected to a
    // log) is written where its descriptor writes, never replaced.
    if (m_target.isProcessLink()) {
        m_handle = openProcessFile(m_target, m_targetStatus);
        m_openError = m_handle < 0 ? errno : 0;
        m_isDirect = true;
        return;
    }
    // The rename asks only the folder, so it would replace a file that the
    // caller may not write.
    if (m_isExisting &&
        ::faccessat(m_target.folder(), m_target.entry().c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
        m_openError = errno;
        return;
    }
    m_targetMode = m_isExisting ? static_cast<unsigned>(m_targetStatus.st_mode & 07777) : 0u;
    removeLeftTemporaries(m_target);
    for (int attempt = 0; attempt < MAX_NAME_ATTEMPTS; ++attempt) {
        m_strName = "." + m_target.entry() + "." + std::to_string(::getpid()) + "." +
                    std::to_string(s_temporaryNumber++) + TEMPORARY_SUFFIX;
        // Exclusive, so that no file someone else made is written. A file
        // that replaces another is private until it takes that one's mode;
        // a new one takes the umask's, as any new file, but is written by
        // its owner alone.
        m_handle = velm::platform::createFileAt(
            m_target.folder(), m_strName.c_str(), O_WRONLY | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
            m_isExisting ? velm::platform::EMadeFor::E_OWNER : velm::platform::EMadeFor::E_READERS);
        if (m_handle >= 0 || errno != EEXIST) {
            break;
        }
    }
    if (m_handle < 0 || ::fstat(m_handle, &m_writtenStatus) != 0) {
        m_openError = errno;
        if (m_handle >= 0) {
            ::close(m_handle);
            ::unlinkat(m_target.folder(), m_strName.c_str(), 0);
            m_handle = -1;
        }
        m_strName.clear();
        return;
    }
    // Held while the file is written: a later save beside it tells a file
    // left behind from one still being written.
    ::flock(m_handle, LOCK_EX | LOCK_NB);
}

ReplacedFile::~ReplacedFile()
{
    const int error = errno;
    if (m_handle >= 0) {
        ::close(m_handle);
    }
    if (!m_isKept && isNamed()) {
        ::unlinkat(m_target.folder(), m_strName.c_str(), 0);
    }
    errno = error;
}

bool ReplacedFile::isNamed() const
{
    struct stat named;
    return !m_strName.empty() &&
           ::fstatat(m_target.folder(), m_strName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           isSameFile(named, m_writtenStatus);
}

bool ReplacedFile::write(std::string_view text, FileSync sync)
{
    if (m_handle < 0) {
        errno = m_openError != 0 ? m_openError : EBADF;
        return false;
    }
    const mode_t mode = modeFromTarget(m_targetMode, m_targetStatus, m_writtenStatus);
    const bool isWritten = m_isDirect ? writeAll(m_handle, text)
                                      : writeAll(m_handle, text) && (!m_isExisting || ::fchmod(m_handle, mode) == 0) &&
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
    if (m_isDirect) {
        return true;
    }
    // Another file put under the written file's name is not moved in.
    if (!isNamed()) {
        errno = EACCES;
        return false;
    }
    if (::renameat(m_target.folder(), m_strName.c_str(), m_target.folder(), m_target.entry().c_str()) != 0) {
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
    ResolvedName target;
    struct stat before = {};
    bool isExisting = false;
    if (!findTarget(path, target, before, isExisting)) {
        return false;
    }
    if (target.isProcessLink()) {
        const int handle = openProcessFile(target, before);
        if (handle < 0) {
            return false;
        }
        const bool isWritten = writeAll(handle, text);
        const int error = errno;
        const bool isClosed = ::close(handle) == 0;
        errno = isWritten ? errno : error;
        return isWritten && isClosed;
    }
    // Without blocking and without following a link put there since; a FIFO
    // or device put there since is refused below.
    const int flags = O_WRONLY | O_APPEND | O_NONBLOCK;
    const int handle = isExisting ? target.open(flags) : target.create(flags | O_EXCL);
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
    // Only the file that was written is cut or removed, never another put
    // under its name since.
    struct stat named;
    const bool isSame = target.status(named) == 0 && isSameFile(named, opened);
    if (!isExisting && isSame) {
        ::unlinkat(target.folder(), target.entry().c_str(), 0);
    } else if (!isCut && isSame) {
        // The close failed after every byte was taken: they are cut off.
        const int again = target.open(O_WRONLY | O_NONBLOCK);
        struct stat reopened;
        if (again >= 0 && ::fstat(again, &reopened) == 0 && isSameFile(reopened, opened)) {
            isCut = ::ftruncate(again, opened.st_size) == 0;
        }
        if (again >= 0) {
            ::close(again);
        }
    }
    errno = error;
    return false;
}

std::string withWriteError(std::string message, int error)
{
    const bool isSentence = !message.empty() && message.back() == '.';
    if (isSentence) {
        message.pop_back();
    }
    return message + ": " + std::strerror(error) + (isSentence ? "." : "");
}

}  // namespace duvasim
