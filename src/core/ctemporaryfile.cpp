#include "core/ctemporaryfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <vector>

#include "core/cinterruptcheck.h"
#include "core/iexception.h"

namespace velm {

namespace {

constexpr int MAX_NAME_ATTEMPTS = 100;
// As many as the kernel follows when it opens a path.
constexpr int MAX_LINKS_FOLLOWED = 40;
constexpr size_t COPY_BLOCK_SIZE = 64 * 1024;
// Another attempt is needed only when a writer that takes no lock replaced
// the target meanwhile, or a save made the missing target first.
constexpr int MAX_LOCK_ATTEMPTS = 100;
// A wait longer than this is told on standard error: a writer stopped while
// it holds the lock would otherwise keep the others waiting without a word.
constexpr std::chrono::seconds LOCK_WAIT_NOTICE(3);
// The polls of a lock start short and grow to this.
constexpr DWORD MAX_LOCK_POLL_MS = 50;
// The content is private to the owner until it replaces the target, which
// may be a file that only its owner may read.
constexpr mode_t TEMPORARY_MODE = 0600;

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

// The kernel's rule for links in a sticky folder that everyone may write
// (the system's temporary folder): such a link is followed only when it
// belongs to the follower or to the folder's owner, as anyone may have put
// it under a name that another user's save then writes through. A
// resolution by hand must keep it too.
bool mayFollow(const std::string &link, const struct stat &linkInfo)
{
    const size_t separator = link.rfind('/');
    const std::string folder = separator == std::string::npos ? std::string(".") : link.substr(0, separator + 1);
    struct stat folderInfo;
    if (linkInfo.st_uid == ::geteuid() || ::stat(folder.c_str(), &folderInfo) != 0)
        return true;
    const bool isShared = (folderInfo.st_mode & S_ISVTX) != 0 && (folderInfo.st_mode & S_IWOTH) != 0;
    return !isShared || folderInfo.st_uid == linkInfo.st_uid;
}

// The path with its symbolic links followed as far as they lead; the last
// one may name a file that does not exist. False, errno set, for a loop, an
// unreadable link or one that mayFollow refuses (EACCES; refused is that
// link).
bool followLinks(const std::string &path, std::string &resolved, std::string *refused = nullptr)
{
    resolved = path;
    for (int followed = 0; followed <= MAX_LINKS_FOLLOWED; ++followed) {
        struct stat info;
        if (::lstat(resolved.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return true;
        if (!mayFollow(resolved, info)) {
            if (refused)
                *refused = resolved;
            errno = EACCES;
            return false;
        }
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

// A descriptor closed with its owner, which ends a lock held through it.
class CDescriptor {
public:
    explicit CDescriptor(int fd = -1) : m_fd(fd) {}
    ~CDescriptor() { reset(); }
    CDescriptor(const CDescriptor &) = delete;
    CDescriptor &operator=(const CDescriptor &) = delete;

    int get() const { return m_fd; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // Closes it now: false (errno set) when the close reports an error.
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

bool isSameFile(const struct stat &one, const struct stat &other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// The folder part of a path, with its separator; empty for a bare name.
std::string folderOf(const std::string &path)
{
    const size_t separator = path.rfind('/');
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

// The mode that a file made by open(..., 0666) gets: the one a new target
// is given. The kernel tells the mask without changing it; asking umask()
// would change it for every thread for a moment.
mode_t newFileMode()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 6, "Umask:") == 0)
            return 0666 & ~static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666 & ~mask;
}

// Takes the lock of fd, waiting as long as another process holds it. A long
// wait says once on standard error which file's lock it waits for, then
// blocks; polls before that so that the notice comes in time. False (errno
// set) when the file system has no locks.
bool waitForLock(int fd, const std::string &target)
{
    const auto noticeAt = std::chrono::steady_clock::now() + LOCK_WAIT_NOTICE;
    DWORD pollMs = 1;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= noticeAt) {
            std::fprintf(stderr, CTemporaryFile::MSG_WAITING_FOR_LOCK, target.c_str());
            std::fflush(stderr);
            while (::flock(fd, LOCK_EX) != 0) {
                if (errno != EINTR)
                    return false;
                CInterruptCheck::throwIfInterrupted();
            }
            return true;
        }
        CInterruptCheck::sleepMs(pollMs);
        pollMs = std::min(pollMs * 2, MAX_LOCK_POLL_MS);
    }
    return true;
}

enum ETargetState {
    TARGET_MISSING,
    // Open and locked, and still the file that the target's name names.
    TARGET_LOCKED,
    // Open, but not locked: a folder, or a file system without locks.
    TARGET_OPEN,
    TARGET_FAILED,
    // The name leads into a loop of links or through an unreadable one.
    TARGET_UNRESOLVED
};

// Opens the file that path names, its links followed into target (for
// reading when isRead), and takes its lock. The lock belongs to the file, not
// to its name: a save that held it may have renamed its own file over the
// target meanwhile, or someone put a link in its place, so a lock that comes
// to a file that the name no longer leads to is given up and the file there
// now is locked. A wait for the lock ends with InterruptedException when the
// user asks.
ETargetState lockTarget(const std::string &path, std::string &target, bool isRead,
                        CDescriptor &held, struct stat &info)
{
    for (int attempt = 0; attempt < MAX_LOCK_ATTEMPTS; ++attempt) {
        if (!followLinks(path, target))
            return TARGET_UNRESOLVED;
        // Never waits for a writer, should the name have become a pipe.
        const int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
        held.reset(::open(target.c_str(), O_RDONLY | flags));
        // The lock needs no read access, a copy does.
        if (held.get() < 0 && errno == EACCES && !isRead)
            held.reset(::open(target.c_str(), O_WRONLY | flags));
        if (held.get() < 0)
            return errno == ENOENT ? TARGET_MISSING : TARGET_FAILED;
        if (::fstat(held.get(), &info) != 0)
            return TARGET_FAILED;
        if (!S_ISREG(info.st_mode))
            return TARGET_OPEN;
        if (!waitForLock(held.get(), target))
            return TARGET_OPEN;
        std::string again;
        if (!followLinks(path, again))
            return TARGET_UNRESOLVED;
        struct stat named;
        if (again == target && ::stat(target.c_str(), &named) == 0 && isSameFile(info, named))
            return TARGET_LOCKED;
    }
    errno = EAGAIN;
    return TARGET_FAILED;
}

// A rename that does not replace a file made meanwhile (EEXIST then); a
// plain rename where the file system can not tell.
int renameToNewName(const std::string &from, const std::string &to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    return std::rename(from.c_str(), to.c_str());
}

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Copies everything from in (at its start) to out; with isLineEnded ends a
// last line that has no line break.
bool copyContent(int in, int out, bool isLineEnded)
{
    std::vector<char> buffer(COPY_BLOCK_SIZE);
    char last = '\n';
    for (;;) {
        const ssize_t length = ::read(in, buffer.data(), buffer.size());
        if (length < 0 && errno == EINTR)
            continue;
        if (length < 0)
            return false;
        if (length == 0)
            break;
        if (!writeAll(out, buffer.data(), static_cast<size_t>(length)))
            return false;
        last = buffer[static_cast<size_t>(length) - 1];
    }
    return !isLineEnded || last == '\n' || writeAll(out, "\n", 1);
}

// The written file reaches the disk before it replaces the target, so that
// not even a machine that goes down loses both.
bool syncFile(const std::string &name)
{
    CDescriptor file(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
    return file.get() >= 0 && ::fsync(file.get()) == 0 && file.close();
}

// Makes a new, empty file private to the owner beside target, never
// reusing one that exists: its name, or empty (errno set).
std::string makeTemporary(const std::string &target)
{
    const std::string folder = folderOf(target);
    const std::string base = target.substr(folder.size());
    for (int attempt = 0; attempt < MAX_NAME_ATTEMPTS; ++attempt) {
        const std::string name = folder + "." + base + "." + std::to_string(::getpid()) + "." +
                                 std::to_string(attempt) + ".tmp";
        // Exclusive: never writes into a file that someone else made.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, TEMPORARY_MODE);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno != EEXIST)
            return std::string();
    }
    return std::string();
}

// The rename asks only the folder, so it would replace a file that the
// caller may not write: 0 when target is missing or writable, else errno.
int writeAccess(const std::string &target)
{
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT)
        return errno;
    return 0;
}

} // namespace

const char *const CTemporaryFile::MSG_WAITING_FOR_LOCK =
    "Waiting for the lock of file '%s', which another writer holds (Ctrl-C ends the wait).\n";

CTemporaryFile::CTemporaryFile(const std::string &target, const std::string &openErrorMessage)
    : m_path(target), m_isKept(false), m_isDirect(false)
{
    int error = 0;
    std::string refusedLink;
    if (!followLinks(target, m_target, &refusedLink))
        error = errno;
    else
        error = writeAccess(m_target);
    struct stat targetStat;
    const bool isExisting = error == 0 && ::stat(m_target.c_str(), &targetStat) == 0;
    // A file renamed over a folder fails only after all was written.
    if (isExisting && S_ISDIR(targetStat.st_mode))
        error = EISDIR;
    if (error == 0 && isExisting && !S_ISREG(targetStat.st_mode)) {
        // A plain file renamed over a device would end it: a full device
        // must refuse the bytes, a null device must stay one.
        m_name = m_target;
        m_isDirect = true;
        return;
    }
    if (error == 0) {
        m_name = makeTemporary(m_target);
        if (!m_name.empty())
            return;
        error = errno;
    }
    SystemException refused = VELM_EXC(SystemException, openErrorMessage, static_cast<DWORD>(error));
    refused.addData("file", target);
    if (!refusedLink.empty())
        refused.addData("link", refusedLink);
    throw refused;
}

CTemporaryFile::~CTemporaryFile()
{
    if (!m_isKept && !m_isDirect && !m_name.empty())
        std::remove(m_name.c_str());
}

bool CTemporaryFile::replaceTarget()
{
    const int error = replace();
    if (error != 0)
        errno = error;
    return error == 0;
}

CTemporaryFile::EAppendResult CTemporaryFile::appendToTarget(const std::string &document)
{
    EAppendResult result = E_APPENDED;
    const int error = append(document, result);
    if (error != 0)
        errno = error;
    return result;
}

int CTemporaryFile::retarget(const std::string &target)
{
    if (target == m_target)
        return 0;
    if (const int error = writeAccess(target))
        return error;
    // A rename stays within one folder's file system: the content moves to a
    // temporary beside the new target.
    if (folderOf(target) != folderOf(m_target)) {
        const std::string name = makeTemporary(target);
        if (name.empty())
            return errno;
        CDescriptor in(::open(m_name.c_str(), O_RDONLY | O_CLOEXEC));
        CDescriptor out(::open(name.c_str(), O_WRONLY | O_CLOEXEC));
        if (in.get() < 0 || out.get() < 0 || !copyContent(in.get(), out.get(), false) ||
            ::fsync(out.get()) != 0 || !out.close()) {
            const int error = errno;
            std::remove(name.c_str());
            return error;
        }
        std::remove(m_name.c_str());
        m_name = name;
    }
    m_target = target;
    return 0;
}

// The errors are returned, as closing the descriptors may change errno.
int CTemporaryFile::replace()
{
    if (m_isDirect)
        return 0;
    if (!syncFile(m_name))
        return errno;
    for (int attempt = 0; attempt < MAX_LOCK_ATTEMPTS; ++attempt) {
        CDescriptor target;
        struct stat info;
        std::string resolved;
        const ETargetState state = lockTarget(m_path, resolved, false, target, info);
        if (state == TARGET_UNRESOLVED)
            return errno;
        if (const int error = retarget(resolved))
            return error;
        if (state == TARGET_MISSING) {
            ::chmod(m_name.c_str(), newFileMode());
            if (renameToNewName(m_name, m_target) == 0) {
                m_isKept = true;
                return 0;
            }
            if (errno == EEXIST) {
                // Private again: the file made meanwhile may be.
                ::chmod(m_name.c_str(), TEMPORARY_MODE);
                continue;
            }
            return errno;
        }
        // A target that can not be opened is replaced as it is.
        if (state != TARGET_FAILED || ::stat(m_target.c_str(), &info) == 0)
            ::chmod(m_name.c_str(), info.st_mode & 07777);
        if (std::rename(m_name.c_str(), m_target.c_str()) != 0)
            return errno;
        m_isKept = true;
        return 0;
    }
    return EAGAIN;
}

int CTemporaryFile::append(const std::string &document, EAppendResult &result)
{
    result = E_NOT_WRITTEN;
    if (m_isDirect) {
        CDescriptor out(::open(m_name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY));
        if (out.get() < 0 || !writeAll(out.get(), document.data(), document.size()) || !out.close())
            return errno;
        result = E_APPENDED;
        return 0;
    }
    for (int attempt = 0; attempt < MAX_LOCK_ATTEMPTS; ++attempt) {
        CDescriptor target;
        struct stat info;
        std::string resolved;
        const ETargetState state = lockTarget(m_path, resolved, true, target, info);
        if (state == TARGET_FAILED || state == TARGET_UNRESOLVED) {
            result = E_TARGET_NOT_READ;
            return errno;
        }
        if (const int error = retarget(resolved))
            return error;
        CDescriptor out(::open(m_name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
        if (out.get() < 0 ||
            (state != TARGET_MISSING && !copyContent(target.get(), out.get(), true)) ||
            !writeAll(out.get(), document.data(), document.size()) || ::fsync(out.get()) != 0 ||
            !out.close())
            return errno;
        if (state == TARGET_MISSING) {
            ::chmod(m_name.c_str(), newFileMode());
            if (renameToNewName(m_name, m_target) == 0) {
                m_isKept = true;
                result = E_APPENDED;
                return 0;
            }
            if (errno == EEXIST) {
                // Private again: the file made meanwhile may be.
                ::chmod(m_name.c_str(), TEMPORARY_MODE);
                continue;
            }
            return errno;
        }
        // A writer that takes no lock may have replaced the target since
        // its content was copied.
        struct stat named;
        if (state == TARGET_LOCKED &&
            (::stat(m_target.c_str(), &named) != 0 || !isSameFile(info, named)))
            continue;
        ::chmod(m_name.c_str(), info.st_mode & 07777);
        if (std::rename(m_name.c_str(), m_target.c_str()) != 0)
            return errno;
        m_isKept = true;
        result = E_APPENDED;
        return 0;
    }
    return EAGAIN;
}

} // namespace velm
