#include "core/cfilewriter.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <streambuf>
#include <vector>

#include "core/cinterruptcheck.h"
#include "core/iexception.h"
#include "platform/ownfiles.h"
#include "platform/platform.h"

namespace velm {

namespace {

typedef CFileReader::CName CName;

constexpr int MAX_NAME_ATTEMPTS = 100;
constexpr size_t COPY_BLOCK_SIZE = 64 * 1024;
// Larger than the library's default, so that a report reaches the system
// in fewer, larger writes.
constexpr size_t OUTPUT_BUFFER_SIZE = 64 * 1024;
// Bytes handed to the stream at once that go to the file directly.
constexpr std::streamsize DIRECT_WRITE_SIZE = 1024;
// The longest name of one folder entry (NAME_MAX).
constexpr size_t MAX_ENTRY_NAME_LENGTH = 255;
// How long a write to a descriptor that may not wait (one shared with
// others, O_NONBLOCK) waits for room before it asks the interrupt check.
constexpr int WRITE_POLL_MS = 50;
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
constexpr mode_t TEMPORARY_MODE = platform::fileModeFor(platform::EMadeFor::E_OWNER);
// Far more than the line of the file mode mask needs.
constexpr uint64_t MAX_STATUS_SIZE = 1u << 20;
const char TEMPORARY_SUFFIX[] = ".tmp";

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

// The mode that a new target is given: what the umask leaves of 0666, with
// write for the owner alone (platform/ownfiles.h), which caps the mask of an
// ACL that the file took from its folder's default ACL. The kernel tells the
// umask without changing it; asking umask() would change it for every
// thread for a moment.
mode_t newFileMode()
{
    CFileReader status("/proc/self/status");
    std::string text;
    if (status.isOpen() && status.readAll(text, MAX_STATUS_SIZE)) {
        const size_t line = text.find("\nUmask:");
        if (line != std::string::npos)
            return platform::ownFileMode(0666 &
                                         ~static_cast<mode_t>(std::strtoul(text.c_str() + line + 7, nullptr, 8)));
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return platform::ownFileMode(0666 & ~mask);
}

// The mode that the file written (of status written) takes from the target
// it replaces. The bits that lend an identity to whoever runs the file,
// set-user-ID and set-group-ID, pass only to a file of the same owner and
// group: the writer's file is its own, not the target owner's.
mode_t modeFromTarget(const struct stat &target, const struct stat &written)
{
    mode_t mode = target.st_mode & 0777;
    if (target.st_uid == written.st_uid) {
        mode |= target.st_mode & (S_ISUID | S_ISVTX);
        if (target.st_gid == written.st_gid)
            mode |= target.st_mode & S_ISGID;
    }
    return mode;
}

// Takes the lock of fd, waiting as long as another writer holds it: one of
// another process, or of this one (a thread of the script), which runs while
// the wait polls. A long wait says once on standard error which file's lock
// it waits for. False (errno set) when the file system has no locks.
bool waitForLock(int fd, const std::string &target)
{
    const auto noticeAt = std::chrono::steady_clock::now() + LOCK_WAIT_NOTICE;
    bool isTold = false;
    bool isLocked = false;
    CInterruptCheck::pollUntil(
        [&] {
            isLocked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            if (isLocked || (errno != EWOULDBLOCK && errno != EINTR))
                return true;
            if (!isTold && std::chrono::steady_clock::now() >= noticeAt) {
                std::fprintf(stderr, CFileWriter::MSG_WAITING_FOR_LOCK, target.c_str());
                std::fflush(stderr);
                isTold = true;
            }
            return false;
        },
        0, 1, MAX_LOCK_POLL_MS, CInterruptCheck::E_ASK_QUERIES);
    return isLocked;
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
    // through one that another user planted (refused by the rule).
    TARGET_UNRESOLVED
};

// Opens the target that held reached when the writer was made (for reading
// when isRead) and takes its lock, through held's folder: the name is not
// walked again. The lock belongs to the file, not to its name: a save that
// held it may have renamed its own file over the target meanwhile, so a lock
// that comes to a file that the entry no longer names is given up and the
// file there now is locked. An entry that became a link meanwhile is
// followed from path again, into moved, as a link there always is: the
// target is then moved's, not held's. A wait for the lock ends with
// InterruptedException when the user asks. info tells what the target is,
// unless it is missing or failed.
ETargetState lockTarget(const std::string &path, const CName &held, CName &moved, bool isRead, CDescriptor &locked,
                        struct stat &info)
{
    for (int attempt = 0; attempt < MAX_LOCK_ATTEMPTS; ++attempt) {
        const CName &target = moved.folder() >= 0 ? moved : held;
        // A device is never opened: its open alone may act.
        const int looked = target.status(info);
        if (looked == 0 && S_ISLNK(info.st_mode)) {
            if (const int error = moved.resolve(path, CName::E_LAST_FOLLOWED, CName::E_WRITE)) {
                errno = error;
                return TARGET_UNRESOLVED;
            }
            if (moved.isProcessLink()) {
                errno = EINVAL;
                return TARGET_UNRESOLVED;
            }
            continue;
        }
        if (looked == 0 && !S_ISREG(info.st_mode))
            return TARGET_NOT_REGULAR;
        // Never waits for a writer, should the name have become a pipe.
        locked.reset(target.open(O_RDONLY | O_NONBLOCK));
        // The lock needs no read access, a copy does.
        if (locked.get() < 0 && errno == EACCES && !isRead)
            locked.reset(target.open(O_WRONLY | O_NONBLOCK));
        if (locked.get() < 0 && errno == ELOOP)
            continue;
        if (locked.get() < 0)
            return errno == ENOENT ? TARGET_MISSING : TARGET_FAILED;
        if (::fstat(locked.get(), &info) != 0)
            return TARGET_FAILED;
        if (!S_ISREG(info.st_mode))
            return TARGET_NOT_REGULAR;
        if (!waitForLock(locked.get(), target.text()))
            return TARGET_OPEN;
        struct stat named;
        if (target.status(named) == 0 && isSameFile(info, named))
            return TARGET_LOCKED;
    }
    errno = EAGAIN;
    return TARGET_FAILED;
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
        // A socket of the process's own is written through its descriptor,
        // whose flags its other users chose: one that may not wait waits
        // here for room. The program's other threads run meanwhile, but
        // their calls into the system wait: the save may still be walking
        // what it writes.
        if (written < 0 && errno == EAGAIN) {
            {
                const CInterruptCheck::CWaiting waiting(CInterruptCheck::E_WAIT_IN_THE_LIBRARY);
                struct pollfd room = {fd, POLLOUT, 0};
                ::poll(&room, 1, WRITE_POLL_MS);
            }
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

// The suffix of the temporary file of the process pid: ".<pid>.<n>.tmp".
std::string temporarySuffix(const std::string &pid, int number)
{
    return "." + pid + "." + std::to_string(number) + TEMPORARY_SUFFIX;
}

// The name of a temporary file beside the target entry: the target's name,
// hidden, with the process and a counter, the target's name cut so that the
// whole fits a folder entry.
std::string temporaryName(const std::string &entry, const std::string &suffix)
{
    const size_t room = MAX_ENTRY_NAME_LENGTH - 1 - suffix.size();
    return "." + entry.substr(0, room) + suffix;
}

bool isDigits(const std::string &text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The process and the counter that name holds when it is the name of a
// temporary file of any target, ".<name>.<pid>.<n>.tmp": false when it is
// no such name.
bool isTemporaryName(const std::string &name, std::string &pid, std::string &number)
{
    const size_t suffixLength = sizeof(TEMPORARY_SUFFIX) - 1;
    if (name.size() < 1 + suffixLength || name[0] != '.' ||
        name.compare(name.size() - suffixLength, suffixLength, TEMPORARY_SUFFIX) != 0)
        return false;
    const std::string numbered = name.substr(0, name.size() - suffixLength);
    const size_t numberAt = numbered.rfind('.');
    const size_t pidAt = numberAt == std::string::npos || numberAt == 0 ? std::string::npos
                                                                          : numbered.rfind('.', numberAt - 1);
    if (pidAt == std::string::npos || pidAt == 0)
        return false;
    pid = numbered.substr(pidAt + 1, numberAt - pidAt - 1);
    number = numbered.substr(numberAt + 1);
    return isDigits(pid) && isDigits(number) && pid.size() <= 9 && number.size() <= 9;
}

// The process that made name as a temporary file for any target, or 0.
pid_t makerOfAnyTemporary(const std::string &name)
{
    std::string pid;
    std::string number;
    return isTemporaryName(name, pid, number) ? static_cast<pid_t>(std::stol(pid)) : 0;
}

// The process that made name as a temporary file for the target entry, or
// 0 when name is no such file's.
pid_t makerOfTemporary(const std::string &name, const std::string &entry)
{
    std::string pid;
    std::string number;
    if (!isTemporaryName(name, pid, number) ||
        name != temporaryName(entry, temporarySuffix(pid, std::stoi(number))))
        return 0;
    return static_cast<pid_t>(std::stol(pid));
}

bool isEnded(pid_t process)
{
    return process > 0 && process != ::getpid() && ::kill(process, 0) != 0 && errno == ESRCH;
}

bool isSameTime(const struct timespec &one, const struct timespec &other)
{
    return one.tv_sec == other.tv_sec && one.tv_nsec == other.tv_nsec;
}

// What this process saw of the temporaries that ended writers left in the
// folders it wrote in. A folder is listed again only when it changed since
// this process last listed or changed it, as its modification time tells:
// a save beside many other files does not read them all every time, and a
// save killed there since has changed the folder when it made its file.
class CLeftTemporaries {
public:
    // The names in folder (held by descriptor) that temporaries of writers
    // that had ended were found under; listed now unless known.
    std::vector<std::string> namesIn(int descriptor, const struct stat &folder)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto known = find(folder);
            if (known != m_folders.end() && isSameTime(known->m_modified, folder.st_mtim))
                return known->m_names;
        }
        std::vector<std::string> names;
        DIR *listing = ::fdopendir(::openat(descriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (listing == nullptr)
            return names;
        while (const dirent *found = ::readdir(listing)) {
            // The names that can be no temporary are passed over at once.
            if (found->d_name[0] == '.' && isEnded(makerOfAnyTemporary(found->d_name)))
                names.push_back(found->d_name);
        }
        ::closedir(listing);
        std::lock_guard<std::mutex> lock(m_mutex);
        auto known = find(folder);
        if (known == m_folders.end()) {
            if (m_folders.size() >= MAX_FOLDERS_KNOWN)
                m_folders.pop_front();
            known = m_folders.insert(m_folders.end(), SFolder{folder.st_dev, folder.st_ino, {}, {}});
        }
        known->m_modified = folder.st_mtim;
        known->m_names = names;
        return names;
    }
    // The name is no temporary left there any more.
    void forget(const struct stat &folder, const std::string &name)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto known = find(folder);
        if (known != m_folders.end())
            known->m_names.erase(std::remove(known->m_names.begin(), known->m_names.end(), name),
                                 known->m_names.end());
    }
    // This process changed the folder (held by descriptor): what it knows
    // of it stays true.
    void noteChanged(int descriptor, const struct stat &folder)
    {
        struct stat now;
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto known = find(folder);
        if (known != m_folders.end() && ::fstat(descriptor, &now) == 0)
            known->m_modified = now.st_mtim;
    }

private:
    struct SFolder {
        dev_t m_device;
        ino_t m_inode;
        struct timespec m_modified;
        std::vector<std::string> m_names;
    };
    // More than the folders a script writes in; one forgotten is listed
    // again at its next save.
    static constexpr size_t MAX_FOLDERS_KNOWN = 64;

    std::deque<SFolder>::iterator find(const struct stat &folder)
    {
        return std::find_if(m_folders.begin(), m_folders.end(), [&folder](const SFolder &known) {
            return known.m_device == folder.st_dev && known.m_inode == folder.st_ino;
        });
    }

    std::mutex m_mutex;
    std::deque<SFolder> m_folders;
};

CLeftTemporaries &leftTemporaries()
{
    static CLeftTemporaries known;
    return known;
}

// Removes the temporary files beside the target entry that a process left
// when it ended without removing them (killed during a save): only what is
// provably left, a regular file of the caller's own, named for this target
// after a process that no longer runs, which no process holds locked as a
// writer holds its temporary. Looked for and removed through the folder's
// descriptor; a folder that can not be listed is left as it is.
void removeLeftTemporaries(const CName &target)
{
    for (const std::string &name : leftTemporaries().namesIn(target.folder(), target.folderStatus())) {
        if (!isEnded(makerOfTemporary(name, target.entry())))
            continue;
        CDescriptor file(
            ::openat(target.folder(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        struct stat info;
        struct stat named;
        if (file.get() < 0) {
            if (errno == ENOENT)
                leftTemporaries().forget(target.folderStatus(), name);
            continue;
        }
        if (::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
            ::flock(file.get(), LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(target.folder(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            isSameFile(info, named) && ::unlinkat(target.folder(), name.c_str(), 0) == 0)
            leftTemporaries().forget(target.folderStatus(), name);
    }
}

// The rename asks only the folder, so it would replace a file that the
// caller may not write: 0 when the target is missing or writable, else errno.
int writeAccess(const CName &target)
{
    if (::faccessat(target.folder(), target.entry().c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0 &&
        errno != ENOENT)
        return errno;
    return 0;
}

// Why a target found under the lock may not be replaced: 0 when it may.
int refusal(ETargetState state, const CName &target, const struct stat &info)
{
    if (state == TARGET_NOT_REGULAR)
        return S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    if ((state == TARGET_LOCKED || state == TARGET_OPEN) && !target.mayUse(info))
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
    : m_mode(mode), m_flags(flags), m_fd(-1), m_error(0), m_temporaryFolder(-1), m_temporaryFile(), m_isKept(false),
      m_isDirect(false), m_isCommitted(false), m_isTargetUnread(false)
{
    CFileReader::refuseNul(fileName, "open");
    m_path = platform::toNativePath(fileName);
    const int error = open();
    if (error == 0)
        return;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    SystemException refused = VELM_EXC(SystemException, openErrorMessage, static_cast<DWORD>(error));
    refused.addData("file", fileName);
    if (!m_target.refusedLink().empty()) {
        refused.addData("link", m_target.refusedLink());
        refused.addData("owner", CFileReader::userText(m_target.refusedLinkOwner()));
    }
    throw refused;
}

CFileWriter::~CFileWriter()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_isKept)
        removeTemporary();
    if (m_temporaryFolder >= 0)
        ::close(m_temporaryFolder);
}

int CFileWriter::open()
{
    // A new file is made under the name itself: a link there is a file that
    // exists, never followed.
    if (m_mode == E_NEW) {
        if (const int error = m_target.resolve(m_path, CName::E_LAST_KEPT, CName::E_WRITE))
            return error;
        struct stat info;
        const int looked = m_target.status(info);
        if (looked == 0)
            return EEXIST;
        if (looked != ENOENT)
            return looked;
        return openTemporary();
    }
    if (const int error = m_target.resolve(m_path, CName::E_LAST_FOLLOWED, CName::E_WRITE))
        return error;
    if (m_target.isProcessLink())
        return openProcessFile();
    struct stat info;
    if (const int looked = m_target.walkedStatus(info)) {
        if (looked != ENOENT)
            return looked;
        return openTemporary();
    }
    if (S_ISDIR(info.st_mode))
        return EISDIR;
    if (!m_target.mayUse(info))
        return EACCES;
    if (S_ISREG(info.st_mode)) {
        if (const int error = writeAccess(m_target))
            return error;
        return openTemporary();
    }
    if ((m_flags & F_DEVICES) != 0 && (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode)))
        return openDirect(false);
    return EINVAL;
}

int CFileWriter::openTemporary()
{
    removeLeftTemporaries(m_target);
    const std::string pid = std::to_string(::getpid());
    for (int attempt = 0; attempt < MAX_NAME_ATTEMPTS; ++attempt) {
        const std::string name = temporaryName(m_target.entry(), temporarySuffix(pid, attempt));
        // Exclusive: never writes into a file that someone else made.
        const int fd = platform::createFileAt(m_target.folder(), name.c_str(),
                                              O_RDWR | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                                              platform::EMadeFor::E_OWNER);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return errno;
        if (::fstat(fd, &m_temporaryFile) != 0) {
            const int error = errno;
            ::unlinkat(m_target.folder(), name.c_str(), 0);
            ::close(fd);
            return error;
        }
        m_fd = fd;
        m_temporary = name;
        // The temporary lies in the target's folder.
        if (m_temporaryFolder >= 0)
            ::close(m_temporaryFolder);
        m_temporaryFolder = -1;
        // Held while the file is being written: a later save beside it
        // tells a file left behind from one still being written.
        ::flock(fd, LOCK_EX | LOCK_NB);
        return 0;
    }
    return EEXIST;
}

int CFileWriter::openProcessFile()
{
    struct stat linked;
    if (const int error = m_target.linkedStatus(linked))
        return error;
    if (S_ISDIR(linked.st_mode))
        return EISDIR;
    if ((m_flags & F_DEVICES) == 0)
        return EINVAL;
    // A socket opens through no link (ENXIO): one of this process's own
    // (standard output of a service) is written through its descriptor, as
    // a pipe is written through the link.
    if (S_ISSOCK(linked.st_mode))
        return openOwnSocket(linked);
    if (!S_ISREG(linked.st_mode))
        return openDirect(true);
    // A file that this process writes (standard output redirected to a
    // log) is written through its own descriptor, at its position, so that
    // what was written before and what is written after stay in order. One
    // that another process holds is written at its end: its position is
    // not to be had.
    const int own = m_target.ownDescriptor();
    return adoptLinked(own >= 0 ? ::fcntl(own, F_DUPFD_CLOEXEC, 0) : m_target.openThroughLink(O_WRONLY | O_APPEND),
                       linked);
}

int CFileWriter::openOwnSocket(const struct stat &linked)
{
    const int own = m_target.ownDescriptor();
    if (own < 0)
        return ENXIO;
    return adoptLinked(::fcntl(own, F_DUPFD_CLOEXEC, 0), linked);
}

int CFileWriter::adoptLinked(int fd, const struct stat &linked)
{
    if (fd < 0)
        return errno;
    struct stat info;
    int error = 0;
    if (::fstat(fd, &info) != 0)
        error = errno;
    else if ((info.st_mode & S_IFMT) != (linked.st_mode & S_IFMT) || !isSameFile(info, linked))
        error = EAGAIN;
    else if ((::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY)
        error = EBADF;
    if (error != 0) {
        ::close(fd);
        return error;
    }
    m_fd = fd;
    m_isDirect = true;
    return 0;
}

int CFileWriter::openDirect(bool isThroughProcessLink)
{
    // Never waits: a pipe without a reader fails at once (ENXIO).
    const int flags = O_WRONLY | O_NONBLOCK;
    const int fd = isThroughProcessLink ? m_target.openThroughLink(flags) : m_target.open(flags);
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
    m_isDirect = true;
    return 0;
}

bool CFileWriter::isTemporaryNamed() const
{
    struct stat named;
    return !m_temporary.empty() &&
           ::fstatat(temporaryFolder(), m_temporary.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           isSameFile(named, m_temporaryFile);
}

void CFileWriter::removeTemporary()
{
    // Whatever took the name meanwhile is not the writer's to remove.
    if (!m_isDirect && !m_temporary.empty() && isTemporaryNamed())
        ::unlinkat(temporaryFolder(), m_temporary.c_str(), 0);
    m_temporary.clear();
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
    if (!m_isCommitted)
        removeTemporary();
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
    // Only the file that the writer made: another put under its name
    // meanwhile is not written.
    const int fd = ::openat(temporaryFolder(), m_temporary.c_str(),
                            O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0 || !isSameFile(info, m_temporaryFile)) {
        const int error = fd < 0 ? errno : EACCES;
        if (fd >= 0)
            ::close(fd);
        return error;
    }
    m_fd = fd;
    return 0;
}

bool CFileWriter::removeFile(const std::string &fileName)
{
    CFileReader::refuseNul(fileName, "unlink");
    CName name;
    if (const int error = name.resolve(platform::toNativePath(fileName), CName::E_LAST_KEPT, CName::E_WRITE)) {
        errno = error;
        return false;
    }
    return ::unlinkat(name.folder(), name.entry().c_str(), 0) == 0;
}

int CFileWriter::makeFolders(const std::string &folder, std::string &refusedLink, std::string &refusedLinkOwner)
{
    CFileReader::refuseNul(folder, "mkdir");
    CName name;
    const int error = name.resolve(platform::toNativePath(folder), CName::E_FOLDERS_MADE, CName::E_WRITE);
    refusedLink = name.refusedLink();
    refusedLinkOwner = refusedLink.empty() ? std::string() : CFileReader::userText(name.refusedLinkOwner());
    return error;
}

int CFileWriter::retarget(CName &target)
{
    if (target.isInFolderOf(m_target) && target.entry() == m_target.entry()) {
        m_target = std::move(target);
        return 0;
    }
    if (const int error = writeAccess(target))
        return error;
    // A rename stays within one folder's file system: the content moves to a
    // temporary beside the new target.
    if (!target.isInFolderOf(m_target)) {
        if (const int error = reopen())
            return error;
        const int in = m_fd;
        const std::string oldName = m_temporary;
        // The old temporary's folder outlives the target's descriptor.
        const int folder = m_temporaryFolder >= 0 ? m_temporaryFolder : ::fcntl(m_target.folder(), F_DUPFD_CLOEXEC, 0);
        if (folder < 0)
            return errno;
        CDescriptor oldFolder(folder);
        m_temporaryFolder = -1;
        const struct stat oldFile = m_temporaryFile;
        m_target = std::move(target);
        m_fd = -1;
        int error = openTemporary();
        if (error == 0 && ::lseek(in, 0, SEEK_SET) < 0)
            error = errno;
        if (error == 0)
            error = copyContent(in, m_fd, false);
        if (error == 0 && ::fsync(m_fd) != 0)
            error = errno;
        ::close(in);
        struct stat named;
        if (::fstatat(oldFolder.get(), oldName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && isSameFile(named, oldFile))
            ::unlinkat(oldFolder.get(), oldName.c_str(), 0);
        // A file kept open is written on where the moved content ends.
        return error;
    }
    m_target = std::move(target);
    return 0;
}

int CFileWriter::moveIn(const struct stat *target)
{
    if (const int error = reopen())
        return error;
    // The mode is given to the file opened, never to a name that another
    // may have put in its place meanwhile.
    const mode_t mode = target != nullptr                  ? modeFromTarget(*target, m_temporaryFile)
                        : (m_flags & F_PRIVATE) != 0 ? TEMPORARY_MODE
                                                     : newFileMode();
    if (::fchmod(m_fd, mode) != 0)
        return errno;
    if (const int error = closeUnlessWritingOn())
        return error;
    if (!isTemporaryNamed())
        return EACCES;
    int moved = -1;
    if (target != nullptr) {
        moved = ::renameat(temporaryFolder(), m_temporary.c_str(), m_target.folder(), m_target.entry().c_str());
    } else {
        // Never replaces a file made meanwhile (EEXIST then); a plain
        // rename where the file system can not tell.
        moved = ::renameat2(temporaryFolder(), m_temporary.c_str(), m_target.folder(),
                            m_target.entry().c_str(), RENAME_NOREPLACE);
        if (moved != 0 && (errno == EINVAL || errno == ENOSYS))
            moved = ::renameat(temporaryFolder(), m_temporary.c_str(), m_target.folder(),
                               m_target.entry().c_str());
    }
    if (moved != 0) {
        const int error = errno;
        // Private again: the file made meanwhile may be.
        if (reopen() == 0)
            ::fchmod(m_fd, TEMPORARY_MODE);
        return error;
    }
    m_isKept = true;
    if (m_fd >= 0)
        ::flock(m_fd, LOCK_UN);
    leftTemporaries().noteChanged(m_target.folder(), m_target.folderStatus());
    return 0;
}

// The errors are returned, as closing the descriptors may change errno.
int CFileWriter::replace()
{
    if (::fsync(m_fd) != 0)
        return errno;
    if (m_mode == E_NEW)
        return moveIn(nullptr);
    for (int attempt = 0; attempt < MAX_LOCK_ATTEMPTS; ++attempt) {
        CDescriptor target;
        struct stat info;
        CName moved;
        const ETargetState state = lockTarget(m_path, m_target, moved, false, target, info);
        if (state == TARGET_UNRESOLVED)
            return errno;
        if (const int error = refusal(state, moved.folder() >= 0 ? moved : m_target, info))
            return error;
        if (moved.folder() >= 0) {
            if (const int error = retarget(moved))
                return error;
        }
        if (state == TARGET_MISSING) {
            const int error = moveIn(nullptr);
            if (error == EEXIST)
                continue;
            return error;
        }
        // A target that can not be opened is replaced as it is.
        if (state == TARGET_FAILED) {
            if (const int error = m_target.status(info))
                return error;
            if (const int error = refusal(S_ISREG(info.st_mode) ? TARGET_OPEN : TARGET_NOT_REGULAR, m_target, info))
                return error;
        }
        return moveIn(&info);
    }
    return EAGAIN;
}

int CFileWriter::append()
{
    for (int attempt = 0; attempt < MAX_LOCK_ATTEMPTS; ++attempt) {
        CDescriptor target;
        struct stat info;
        CName moved;
        const ETargetState state = lockTarget(m_path, m_target, moved, true, target, info);
        if (state == TARGET_FAILED || state == TARGET_UNRESOLVED) {
            m_isTargetUnread = true;
            return errno;
        }
        if (const int error = refusal(state, moved.folder() >= 0 ? moved : m_target, info))
            return error;
        if (moved.folder() >= 0) {
            if (const int error = retarget(moved))
                return error;
        }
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
        if (state == TARGET_MISSING) {
            const int error = moveIn(nullptr);
            if (error == EEXIST)
                continue;
            return error;
        }
        // A writer that takes no lock may have replaced the target since
        // its content was copied.
        struct stat named;
        if (state == TARGET_LOCKED && (m_target.status(named) != 0 || !isSameFile(info, named)))
            continue;
        return moveIn(&info);
    }
    return EAGAIN;
}

} // namespace velm
