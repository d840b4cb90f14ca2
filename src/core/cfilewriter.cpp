#include "core/cfilewriter.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <streambuf>
#include <vector>

#include "core/cfilereader.h"
#include "core/cinterruptcheck.h"
#include "core/iexception.h"
#include "platform/platform.h"

namespace velm {

namespace {

constexpr int MAX_NAME_ATTEMPTS = 100;
// As many as the kernel follows when it opens a path.
constexpr int MAX_LINKS_FOLLOWED = 40;
constexpr size_t COPY_BLOCK_SIZE = 64 * 1024;
// Larger than the library's default, so that a report reaches the system
// in fewer, larger writes.
constexpr size_t OUTPUT_BUFFER_SIZE = 64 * 1024;
// Bytes handed to the stream at once that go to the file directly.
constexpr std::streamsize DIRECT_WRITE_SIZE = 1024;
// The longest name of one folder entry (NAME_MAX).
constexpr size_t MAX_ENTRY_NAME_LENGTH = 255;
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
// Far more than the line of the file mode mask needs.
constexpr uint64_t MAX_STATUS_SIZE = 1u << 20;

// The folder part of a path, with its separator; empty for a bare name.
std::string folderOf(const std::string &path)
{
    const size_t separator = path.rfind('/');
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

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

// The kernel's rule for a sticky folder that everyone may write (the
// system's temporary folder): a link, pipe or file there is followed or
// written only when it belongs to the caller or to the folder's owner, as
// anyone may have put it under a name that another user's save then writes
// through. A resolution by hand must keep it too.
bool mayUse(const std::string &path, const struct stat &info)
{
    const std::string folder = folderOf(path);
    struct stat folderInfo;
    if (info.st_uid == ::geteuid() || ::stat(folder.empty() ? "." : folder.c_str(), &folderInfo) != 0)
        return true;
    const bool isShared = (folderInfo.st_mode & S_ISVTX) != 0 && (folderInfo.st_mode & S_IWOTH) != 0;
    return !isShared || folderInfo.st_uid == info.st_uid;
}

// The path with its symbolic links followed as far as they lead; the last
// one may name a file that does not exist. False, errno set, for a loop, an
// unreadable link or one that mayUse refuses (EACCES; refused is that
// link).
bool followLinks(const std::string &path, std::string &resolved, std::string *refused = nullptr)
{
    resolved = path;
    for (int followed = 0; followed <= MAX_LINKS_FOLLOWED; ++followed) {
        struct stat info;
        if (::lstat(resolved.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return true;
        if (!mayUse(resolved, info)) {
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

private:
    int m_fd;
};

bool isSameFile(const struct stat &one, const struct stat &other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// The mode that a file made by open(..., 0666) gets: the one a new target
// is given. The kernel tells the mask without changing it; asking umask()
// would change it for every thread for a moment.
mode_t newFileMode()
{
    CFileReader status("/proc/self/status");
    std::string text;
    if (status.isOpen() && status.readAll(text, MAX_STATUS_SIZE)) {
        const size_t line = text.find("\nUmask:");
        if (line != std::string::npos)
            return 0666 & ~static_cast<mode_t>(std::strtoul(text.c_str() + line + 7, nullptr, 8));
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
            std::fprintf(stderr, CFileWriter::MSG_WAITING_FOR_LOCK, target.c_str());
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
    // Open, but not locked: a file system without locks.
    TARGET_OPEN,
    // No regular file (a folder, a pipe, a device): never opened.
    TARGET_NOT_REGULAR,
    TARGET_FAILED,
    // The name leads into a loop of links, through an unreadable one or
    // through one that another user planted (refused by mayUse).
    TARGET_UNRESOLVED
};

// Opens the file that path names, its links followed into target (for
// reading when isRead), and takes its lock. The lock belongs to the file, not
// to its name: a save that held it may have renamed its own file over the
// target meanwhile, or someone put a link in its place, so a lock that comes
// to a file that the name no longer leads to is given up and the file there
// now is locked. A wait for the lock ends with InterruptedException when the
// user asks. info tells what the target is, unless it is missing or failed.
ETargetState lockTarget(const std::string &path, std::string &target, bool isRead, CDescriptor &held,
                        struct stat &info)
{
    for (int attempt = 0; attempt < MAX_LOCK_ATTEMPTS; ++attempt) {
        if (!followLinks(path, target))
            return TARGET_UNRESOLVED;
        // A device is never opened: its open alone may act.
        if (::stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
            return TARGET_NOT_REGULAR;
        // Never waits for a writer, should the name have become a pipe.
        const int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
        held.reset(::open(target.c_str(), O_RDONLY | flags));
        // The lock needs no read access, a copy does.
        if (held.get() < 0 && errno == EACCES && !isRead)
            held.reset(::open(target.c_str(), O_WRONLY | flags));
        if (held.get() < 0)
            return errno == ENOENT ? TARGET_MISSING : TARGET_FAILED;
        if (::fstat(held.get(), &info) != 0)
            return TARGET_FAILED;
        if (!S_ISREG(info.st_mode))
            return TARGET_NOT_REGULAR;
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

// Every byte reaches the file, a write cut short goes on: 0 or errno. A
// write that waits (a pipe whose reader does not read) ends with
// InterruptedException when the user interrupts it.
int writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) {
            CInterruptCheck::throwIfInterrupted();
            continue;
        }
        if (written < 0)
            return errno;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return 0;
}

// Copies everything from in (at its start) to out; with isLineEnded ends a
// last line that has no line break: 0 or errno.
int copyContent(int in, int out, bool isLineEnded)
{
    std::vector<char> buffer(COPY_BLOCK_SIZE);
    char last = '\n';
    for (;;) {
        const ssize_t length = ::read(in, buffer.data(), buffer.size());
        if (length < 0 && errno == EINTR)
            continue;
        if (length < 0)
            return errno;
        if (length == 0)
            break;
        if (const int error = writeAll(out, buffer.data(), static_cast<size_t>(length)))
            return error;
        last = buffer[static_cast<size_t>(length) - 1];
    }
    return !isLineEnded || last == '\n' ? 0 : writeAll(out, "\n", 1);
}

// Makes a new, empty file private to the owner beside target, never
// reusing one that exists, and opens it for writing into fd: its name, or
// empty (errno set). The name is the target's, hidden, with the process and
// a counter; a long target name is cut so that the name fits the folder.
std::string makeTemporary(const std::string &target, int &fd)
{
    const std::string folder = folderOf(target);
    const std::string base = target.substr(folder.size());
    for (int attempt = 0; attempt < MAX_NAME_ATTEMPTS; ++attempt) {
        const std::string suffix = "." + std::to_string(::getpid()) + "." + std::to_string(attempt) + ".tmp";
        const size_t room = MAX_ENTRY_NAME_LENGTH - 1 - suffix.size();
        const std::string name = folder + "." + base.substr(0, room) + suffix;
        // Exclusive: never writes into a file that someone else made.
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, TEMPORARY_MODE);
        if (fd >= 0)
            return name;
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

// Why a target found under the lock may not be replaced: 0 when it may.
int refusal(ETargetState state, const std::string &target, const struct stat &info)
{
    if (state == TARGET_NOT_REGULAR)
        return S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    if ((state == TARGET_LOCKED || state == TARGET_OPEN) && !mayUse(target, info))
        return EACCES;
    return 0;
}

} // namespace

const char *const CFileWriter::MSG_WAITING_FOR_LOCK =
    "Waiting for the lock of file '%s', which another writer holds (Ctrl-C ends the wait).\n";

// The buffer of stream(): full blocks go to the writer, which fails them all
// after the first failure, with errno set to its error.
class CFileWriter::COutput : public std::streambuf {
public:
    explicit COutput(CFileWriter &writer) : m_writer(writer), m_buffer(OUTPUT_BUFFER_SIZE) { reset(); }

    // Hands the buffered bytes to the writer: 0 or errno.
    int flushBuffer()
    {
        const size_t count = static_cast<size_t>(pptr() - pbase());
        reset();
        if (count > 0)
            m_writer.writeOut(m_buffer.data(), count);
        return m_writer.m_error;
    }
    // Nothing fits any more: every write asks overflow, which fails.
    void end() { setp(nullptr, nullptr); }

protected:
    int_type overflow(int_type c) override
    {
        if (pbase() == nullptr || flushBuffer() != 0)
            return failed();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char *data, std::streamsize size) override
    {
        // A block goes to the file as it comes, as a file stream of the
        // library writes it, so that a full disk shows while writing.
        if (size < DIRECT_WRITE_SIZE && size <= epptr() - pptr()) {
            std::memcpy(pptr(), data, static_cast<size_t>(size));
            pbump(static_cast<int>(size));
            return size;
        }
        if (pbase() == nullptr || flushBuffer() != 0 || !m_writer.writeOut(data, static_cast<size_t>(size))) {
            failed();
            return 0;
        }
        return size;
    }
    int sync() override
    {
        if (pbase() == nullptr || flushBuffer() != 0) {
            failed();
            return -1;
        }
        return 0;
    }

private:
    void reset() { setp(m_buffer.data(), m_buffer.data() + m_buffer.size()); }
    int_type failed()
    {
        errno = m_writer.m_error != 0 ? m_writer.m_error : EBADF;
        return traits_type::eof();
    }

    CFileWriter &m_writer;
    std::vector<char> m_buffer;
};

CFileWriter::CFileWriter(const std::string &fileName, const std::string &openErrorMessage, EMode mode, int flags)
    : m_mode(mode), m_flags(flags), m_fd(-1), m_error(0), m_isKept(false), m_isDirect(false),
      m_isCommitted(false), m_isTargetUnread(false)
{
    CFileReader::refuseNul(fileName, "open");
    m_path = platform::toNativePath(fileName);
    std::string refusedLink;
    const int error = open(refusedLink);
    if (error == 0)
        return;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    SystemException refused = VELM_EXC(SystemException, openErrorMessage, static_cast<DWORD>(error));
    refused.addData("file", fileName);
    if (!refusedLink.empty())
        refused.addData("link", refusedLink);
    throw refused;
}

CFileWriter::~CFileWriter()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_isKept && !m_isDirect && !m_name.empty())
        ::unlink(m_name.c_str());
}

int CFileWriter::open(std::string &refusedLink)
{
    // A new file is made under the name itself: a link there is a file that
    // exists, never followed.
    if (m_mode == E_NEW) {
        struct stat info;
        if (::lstat(m_path.c_str(), &info) == 0)
            return EEXIST;
        if (errno != ENOENT)
            return errno;
        m_target = m_path;
        return openTemporary();
    }
    if (!followLinks(m_path, m_target, &refusedLink))
        return errno;
    struct stat info;
    if (::lstat(m_target.c_str(), &info) != 0) {
        if (errno != ENOENT)
            return errno;
        // A link of the system's own may name no path and still lead to a
        // file when opened: /dev/stdout to a pipe, through /proc/self/fd.
        if ((m_flags & F_DEVICES) != 0 && m_target != m_path) {
            const int error = openDirect(m_path, false);
            if (error != ENOENT && error != EINVAL)
                return error;
        }
        return openTemporary();
    }
    if (S_ISDIR(info.st_mode))
        return EISDIR;
    if (!mayUse(m_target, info))
        return EACCES;
    if (S_ISREG(info.st_mode)) {
        if (const int error = writeAccess(m_target))
            return error;
        return openTemporary();
    }
    if ((m_flags & F_DEVICES) != 0 && (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode)))
        return openDirect(m_target, true);
    return EINVAL;
}

int CFileWriter::openTemporary()
{
    m_name = makeTemporary(m_target, m_fd);
    return m_name.empty() ? errno : 0;
}

int CFileWriter::openDirect(const std::string &name, bool isResolved)
{
    // Never waits: a pipe without a reader fails at once (ENXIO).
    const int fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (isResolved ? O_NOFOLLOW : 0));
    if (fd < 0)
        return errno;
    struct stat info;
    int error = 0;
    if (::fstat(fd, &info) != 0)
        error = errno;
    else if (!S_ISCHR(info.st_mode) && !S_ISFIFO(info.st_mode))
        error = EINVAL;
    // Writes wait for a slow reader, as they would without O_NONBLOCK.
    else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        error = errno;
    if (error != 0) {
        ::close(fd);
        return error;
    }
    m_fd = fd;
    m_name = name;
    m_isDirect = true;
    return 0;
}

std::ostream &CFileWriter::stream()
{
    if (!m_stream) {
        m_output.reset(new COutput(*this));
        m_stream.reset(new std::ostream(m_output.get()));
        if (m_fd < 0)
            endOutput();
    }
    return *m_stream;
}

void CFileWriter::endOutput()
{
    if (m_stream) {
        m_output->end();
        m_stream->setstate(std::ios::badbit);
    }
}

bool CFileWriter::writeOut(const char *data, size_t size)
{
    if (m_error == 0 && m_fd < 0)
        m_error = EBADF;
    if (m_error != 0)
        return false;
    if ((m_mode == E_APPEND || m_mode == E_APPEND_DOCUMENT) && !m_isDirect && !m_isCommitted) {
        m_document.append(data, size);
        return true;
    }
    try {
        m_error = writeAll(m_fd, data, size);
    } catch (const InterruptedException &) {
        // Thrown by commit(): the stream that asked can not pass it on.
        m_interruption = std::current_exception();
        m_error = EINTR;
    }
    return m_error == 0;
}

bool CFileWriter::write(const char *data, size_t size)
{
    const int error = flushOutput();
    const bool isWritten = error == 0 && writeOut(data, size);
    if (m_interruption)
        std::rethrow_exception(m_interruption);
    errno = m_error;
    return isWritten;
}

bool CFileWriter::cutTo(uint64_t size)
{
    const bool isUncommittedAppend = (m_mode == E_APPEND || m_mode == E_APPEND_DOCUMENT) && !m_isCommitted;
    if (m_fd < 0 || m_isDirect || isUncommittedAppend) {
        errno = m_fd < 0 ? EBADF : EINVAL;
        return false;
    }
    int error = flushOutput();
    // Where the file ends is not known after a failure here: nothing written
    // later may reach it.
    if (error == 0 && (::ftruncate(m_fd, static_cast<off_t>(size)) != 0 ||
                       ::lseek(m_fd, static_cast<off_t>(size), SEEK_SET) < 0)) {
        error = errno;
        m_error = error;
        endOutput();
    }
    errno = error;
    return error == 0;
}

int CFileWriter::flushOutput()
{
    return m_output ? m_output->flushBuffer() : m_error;
}

bool CFileWriter::commit()
{
    int error = flushOutput();
    if (m_interruption)
        std::rethrow_exception(m_interruption);
    if (error == 0 && m_isCommitted)
        error = EALREADY;
    if (error == 0)
        error = m_isDirect ? closeUnlessWritingOn() : (m_mode == E_APPEND || m_mode == E_APPEND_DOCUMENT) ? append()
                                                                                                    : replace();
    if (error != 0) {
        m_error = m_error != 0 ? m_error : error;
        errno = error;
        return false;
    }
    m_isCommitted = true;
    if (m_fd < 0)
        endOutput();
    return true;
}

bool CFileWriter::close()
{
    int error = flushOutput();
    if (m_fd >= 0) {
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0 && error == 0)
            error = errno;
    }
    endOutput();
    if (!m_isCommitted && !m_isDirect && !m_name.empty()) {
        ::unlink(m_name.c_str());
        m_name.clear();
    }
    errno = error;
    return error == 0;
}

int CFileWriter::closeUnlessWritingOn()
{
    if ((m_flags & F_WRITES_ON) != 0 || m_fd < 0)
        return 0;
    const int fd = m_fd;
    m_fd = -1;
    return ::close(fd) == 0 ? 0 : errno;
}

int CFileWriter::reopen()
{
    if (m_fd >= 0)
        return 0;
    m_fd = ::open(m_name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    return m_fd >= 0 ? 0 : errno;
}

bool CFileWriter::removeFile(const std::string &fileName)
{
    CFileReader::refuseNul(fileName, "unlink");
    return ::unlink(platform::toNativePath(fileName).c_str()) == 0;
}

int CFileWriter::retarget(const std::string &target)
{
    if (target == m_target)
        return 0;
    if (const int error = writeAccess(target))
        return error;
    // A rename stays within one folder's file system: the content moves to a
    // temporary beside the new target.
    if (folderOf(target) != folderOf(m_target)) {
        int out = -1;
        const std::string name = makeTemporary(target, out);
        if (name.empty())
            return errno;
        CDescriptor in(::open(m_name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        int error = in.get() < 0 ? errno : copyContent(in.get(), out, false);
        if (error == 0 && ::fsync(out) != 0)
            error = errno;
        if (error != 0) {
            ::close(out);
            ::unlink(name.c_str());
            return error;
        }
        ::unlink(m_name.c_str());
        m_name = name;
        // A file kept open is written on where the moved content ends.
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = out;
        } else if (::close(out) != 0) {
            return errno;
        }
    }
    m_target = target;
    return 0;
}

// The errors are returned, as closing the descriptors may change errno.
int CFileWriter::replace()
{
    if (::fsync(m_fd) != 0)
        return errno;
    if (const int error = closeUnlessWritingOn())
        return error;
    if (m_mode == E_NEW) {
        ::chmod(m_name.c_str(), (m_flags & F_PRIVATE) != 0 ? TEMPORARY_MODE : newFileMode());
        if (renameToNewName(m_name, m_target) != 0)
            return errno;
        m_isKept = true;
        return 0;
    }
    for (int attempt = 0; attempt < MAX_LOCK_ATTEMPTS; ++attempt) {
        CDescriptor target;
        struct stat info;
        std::string resolved;
        const ETargetState state = lockTarget(m_path, resolved, false, target, info);
        if (state == TARGET_UNRESOLVED)
            return errno;
        if (const int error = refusal(state, resolved, info))
            return error;
        if (const int error = retarget(resolved))
            return error;
        if (state == TARGET_MISSING) {
            const int error = keepAsNewFile();
            if (error == EEXIST)
                continue;
            return error;
        }
        // A target that can not be opened is replaced as it is.
        if (state == TARGET_FAILED) {
            if (::stat(m_target.c_str(), &info) != 0)
                return errno;
            if (const int error = refusal(S_ISREG(info.st_mode) ? TARGET_OPEN : TARGET_NOT_REGULAR, m_target, info))
                return error;
        }
        ::chmod(m_name.c_str(), info.st_mode & 07777);
        if (std::rename(m_name.c_str(), m_target.c_str()) != 0)
            return errno;
        m_isKept = true;
        return 0;
    }
    return EAGAIN;
}

int CFileWriter::keepAsNewFile()
{
    ::chmod(m_name.c_str(), (m_flags & F_PRIVATE) != 0 ? TEMPORARY_MODE : newFileMode());
    if (renameToNewName(m_name, m_target) == 0) {
        m_isKept = true;
        return 0;
    }
    const int error = errno;
    if (error == EEXIST) {
        // Private again: the file made meanwhile may be.
        ::chmod(m_name.c_str(), TEMPORARY_MODE);
    }
    return error;
}

int CFileWriter::append()
{
    for (int attempt = 0; attempt < MAX_LOCK_ATTEMPTS; ++attempt) {
        CDescriptor target;
        struct stat info;
        std::string resolved;
        const ETargetState state = lockTarget(m_path, resolved, true, target, info);
        if (state == TARGET_FAILED || state == TARGET_UNRESOLVED) {
            m_isTargetUnread = true;
            return errno;
        }
        if (const int error = refusal(state, resolved, info))
            return error;
        if (const int error = retarget(resolved))
            return error;
        if (const int error = reopen())
            return error;
        if (::ftruncate(m_fd, 0) != 0 || ::lseek(m_fd, 0, SEEK_SET) < 0)
            return errno;
        if (state != TARGET_MISSING) {
            if (const int error = copyContent(target.get(), m_fd, m_mode == E_APPEND_DOCUMENT))
                return error;
        }
        if (const int error = writeAll(m_fd, m_document.data(), m_document.size()))
            return error;
        if (::fsync(m_fd) != 0)
            return errno;
        if (const int error = closeUnlessWritingOn())
            return error;
        if (state == TARGET_MISSING) {
            const int error = keepAsNewFile();
            if (error == EEXIST)
                continue;
            return error;
        }
        // A writer that takes no lock may have replaced the target since
        // its content was copied.
        struct stat named;
        if (state == TARGET_LOCKED && (::stat(m_target.c_str(), &named) != 0 || !isSameFile(info, named)))
            continue;
        ::chmod(m_name.c_str(), info.st_mode & 07777);
        if (std::rename(m_name.c_str(), m_target.c_str()) != 0)
            return errno;
        m_isKept = true;
        return 0;
    }
    return EAGAIN;
}

} // namespace velm
