/*
 * Turns file names into a held folder descriptor plus an entry name, so that later calls act on
 * that folder and not on the path again. resolve first tries the whole folder part in one lookup
 * without links; if that fails it walks a queue of parts from "/" or ".", and puts the text of an
 * ordinary link at the front of the queue. enter replaces the held folder together with its
 * status, which mayUse reads. The methods that open or examine the entry need a resolve that
 * returned 0. The free functions for status and link text pass the checked name to the system
 * whole.
 */
#include "files/filenames.h"

#include <climits>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/otherwriters.h"
#include "platform/ownfiles.h"
#include "platform/workspacename.h"

namespace duvasim {

namespace {

// The parts of a name, "." and empty ones left out; a name that ends in a
// separator, "." or ".." names a folder and ends in the part ".".
std::deque<std::string> partsOf(const std::string &path)
{
    // "a//b/./c" gives a, b, c; "a/b/" gives a, b, "."; "a/.." gives a, "..", "."; both "" and "/"
    // give just ".". The result is never empty, and a leading separator leaves no trace, so the
    // caller has to start at "/" itself.
    std::deque<std::string> parts;
    std::string last;
    // The bound includes path.size() so that a trailing separator yields one more, empty piece.
    // Without it "a/" would end with last as "a" and pass for a file's name.
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        last = path.substr(start, end - start);
        if (!last.empty() && last != ".") {
            parts.push_back(last);
        }
        start = end + 1;
    }
    if (last.empty() || last == "." || last == "..") {
        parts.push_back(".");
    }
    return parts;
}

// The text of a link, read through a descriptor of the link itself; it may
// be longer than its size claims when it changed meanwhile.
bool textOfLink(int link, std::string &text)
{
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlinkat(link, "", buffer.data(), buffer.size());
        if (length < 0) {
            return false;
        }
        // readlinkat cuts a long text without saying so, so a full buffer may mean more: 256 bytes
        // read into 256 are read again with 512.
        if (static_cast<size_t>(length) < buffer.size()) {
            text.assign(buffer.data(), static_cast<size_t>(length));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool isDigits(const std::string &text)
{
    // Nine digits at most, so that 999999999 is the largest number and std::stoi in
    // openProcessFile can neither overflow an int nor meet an empty text.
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

}  // namespace

int openWithoutLinks(const std::string &path, int flags)
{
    struct open_how how = {};
    how.flags = static_cast<uint64_t>(flags);
    // Covers every part of the path, where O_NOFOLLOW would cover only the last.
    how.resolve = RESOLVE_NO_SYMLINKS;
    return static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how));
}

ResolvedName::~ResolvedName()
{
    if (m_folder >= 0) {
        ::close(m_folder);
    }
}

// Takes over the descriptor, and closes it when its status can not be read; the folder held before
// then stays. A negative descriptor gives back errno, so an open call can be passed in directly,
// with nothing in between that could change errno.
int ResolvedName::enter(int descriptor)
{
    if (descriptor < 0) {
        return errno;
    }
    struct stat status;
    if (::fstat(descriptor, &status) != 0) {
        const int error = errno;
        ::close(descriptor);
        return error;
    }
    if (m_folder >= 0) {
        ::close(m_folder);
    }
    m_folder = descriptor;
    m_folderStatus = status;
    return 0;
}

bool ResolvedName::enterFolderPart(const std::string &path, std::string &lastPart)
{
    const size_t separator = path.rfind('/');
    lastPart = separator == std::string::npos ? path : path.substr(separator + 1);
    // A name that ends in a folder's own name is walked by hand.
    if (lastPart.empty() || lastPart == "." || lastPart == "..") {
        return false;
    }
    // "/etc/hosts" gives "/etc", "hosts" gives ".", and "/hosts" gives "/", where the plain
    // substring would be empty.
    const std::string folderPart =
        separator == std::string::npos ? "." : separator == 0 ? "/" : path.substr(0, separator);
    const int descriptor = openWithoutLinks(folderPart, O_PATH | O_DIRECTORY | O_CLOEXEC);
    // A failure of any kind only sends resolve to the walk, which finds the error to report.
    return descriptor >= 0 && enter(descriptor) == 0;
}

int ResolvedName::resolve(std::string_view path, Last last, Use use)
{
    const SystemName name(path);
    if (!name.isUsable()) {
        return EINVAL;
    }
    if (name.text().empty()) {
        return ENOENT;
    }
    // Reset so that one object can be resolved repeatedly, as readFile does. After an error the
    // held folder may be any folder on the way.
    m_strEntry.clear();
    m_isProcessLink = false;
    const int folderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    std::deque<std::string> parts;
    std::string lastPart;
    if (enterFolderPart(name.text(), lastPart)) {
        parts.push_back(lastPart);
    } else {
        if (const int error = enter(::open(name.text()[0] == '/' ? "/" : ".", folderFlags))) {
            return error;
        }
        parts = partsOf(name.text());
    }
    int linksFollowed = 0;
    while (!parts.empty()) {
        const std::string part = parts.front();
        parts.pop_front();
        const bool isLast = parts.empty();
        if (part == ".") {
            if (isLast) {
                m_strEntry = part;
            }
            continue;
        }
        // Opened through the held folder, so it is the real parent even after a link led here.
        // partsOf puts "." after a trailing "..", so this is never the last part.
        if (part == "..") {
            if (const int error = enter(::openat(m_folder, "..", folderFlags))) {
                return error;
            }
            continue;
        }
        if (isLast && last == Last::KEPT) {
            m_strEntry = part;
            break;
        }
        // The part itself, a link not followed; opening it acts on nothing.
        const int entry = ::openat(m_folder, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (entry < 0) {
            if (errno == ENOENT && isLast) {
                m_strEntry = part;
                break;
            }
            return errno;
        }
        struct stat status;
        if (::fstat(entry, &status) != 0) {
            const int error = errno;
            ::close(entry);
            return error;
        }
        if (S_ISLNK(status.st_mode)) {
            const bool isWritersOwn = status.st_uid == ::geteuid() || status.st_uid == 0;
            const bool isRefused = !mayUse(status) || (use == Use::WRITE && !isWritersOwn);
            // The 41st link gives ELOOP, and the count is tested before the rules about owners.
            const int refusal = ++linksFollowed > MAX_LINKS ? ELOOP : isRefused ? EACCES : 0;
            // A file that a process holds open is written through the link,
            // which leads to it whatever its text says.
            struct statfs system;
            const bool isProcessFiles = ::fstatfs(m_folder, &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
            if (refusal == 0 && isProcessFiles && isLast && use == Use::WRITE && last == Last::FOLLOWED) {
                ::close(entry);
                m_strEntry = part;
                m_isProcessLink = true;
                break;
            }
            // So is a folder that a process holds open (/proc/self/fd/N on
            // the way): the kernel follows the link to that very folder,
            // wherever it was moved and whatever has its name now.
            if (refusal == 0 && isProcessFiles && !isLast) {
                const int folder = ::openat(m_folder, part.c_str(), folderFlags);
                ::close(entry);
                if (const int error = enter(folder)) {
                    return error;
                }
                continue;
            }
            std::string text;
            const bool isRead = refusal == 0 && textOfLink(entry, text);
            // Taken before the close, which may change errno; it counts only when the text was not
            // read.
            const int error = refusal != 0 ? refusal : errno;
            ::close(entry);
            if (!isRead) {
                return error;
            }
            if (text.empty()) {
                return ENOENT;
            }
            // An absolute text restarts at the root. A relative one goes on from the held folder,
            // which is still the one that contains the link.
            if (text[0] == '/') {
                if (const int failed = enter(::open("/", folderFlags))) {
                    return failed;
                }
            }
            std::deque<std::string> linked = partsOf(text);
            // For l/f with l leading to "x/y/", the parts x, y, "." lose the "." and the queue
            // becomes x, y, f. When the link is the last part, the "." stays and the entry becomes
            // the folder's own name.
            if (!isLast && linked.back() == ".") {
                linked.pop_back();
            }
            parts.insert(parts.begin(), linked.begin(), linked.end());
            continue;
        }
        // The descriptor that was examined becomes the held folder, so nothing can be swapped in
        // between the look and the step.
        if (S_ISDIR(status.st_mode) && !isLast) {
            if (m_folder >= 0) {
                ::close(m_folder);
            }
            m_folder = entry;
            m_folderStatus = status;
            continue;
        }
        ::close(entry);
        if (!isLast) {
            return ENOTDIR;
        }
        m_strEntry = part;
    }
    return 0;
}

bool ResolvedName::mayUse(const struct stat &status) const
{
    // Without the sticky bit, or when the entry belongs to the caller or the folder's owner, no
    // further question is asked. Only the remaining case looks for other writers of the folder.
    if (status.st_uid == ::geteuid() || (m_folderStatus.st_mode & S_ISVTX) == 0 ||
        m_folderStatus.st_uid == status.st_uid) {
        return true;
    }
    return velm::platform::otherWriterOf(m_folder, m_folderStatus).kind == velm::platform::EOtherWriter::E_NONE;
}

int ResolvedName::status(struct stat &status) const
{
    if (m_folder < 0) {
        return EBADF;
    }
    return ::fstatat(m_folder, m_strEntry.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

int ResolvedName::open(int flags) const
{
    if (m_folder < 0) {
        errno = EBADF;
        return -1;
    }
    // The entry may have become a link since resolve; O_NOFOLLOW then fails with ELOOP, on which
    // readFile resolves again. O_NOCTTY keeps a terminal from becoming the controlling one.
    return ::openat(m_folder, m_strEntry.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
}

int ResolvedName::create(int flags) const
{
    if (m_folder < 0) {
        errno = EBADF;
        return -1;
    }
    return velm::platform::createFileAt(m_folder, m_strEntry.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                                        velm::platform::EMadeFor::E_READERS);
}

int ResolvedName::openProcessFile() const
{
    if (!m_isProcessLink) {
        errno = EINVAL;
        return -1;
    }
    // The folder of the process's own descriptors, or of the thread's.
    for (const char *own : {"/proc/self/fd", "/proc/thread-self/fd"}) {
        struct stat status;
        // Equal device and inode mean that the held folder is the process's own descriptor folder,
        // so the entry's number can be duplicated. The duplicate shares the file position with the
        // original.
        if (isDigits(m_strEntry) && ::stat(own, &status) == 0 && status.st_dev == m_folderStatus.st_dev &&
            status.st_ino == m_folderStatus.st_ino) {
            return ::fcntl(std::stoi(m_strEntry), F_DUPFD_CLOEXEC, 0);
        }
    }
    // No O_NOFOLLOW here, as the kernel has to follow this link. The open starts a position of its
    // own, hence O_APPEND, and O_NONBLOCK makes a FIFO without a reader fail instead of waiting.
    return ::openat(m_folder, m_strEntry.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

SystemName::SystemName(std::string_view name)
    : m_strName(name), m_isUsable(name.find('\0') == std::string_view::npos)
{
}

bool SystemName::isUsable() const
{
    if (!m_isUsable) {
        errno = EINVAL;
    }
    return m_isUsable;
}

bool fileStatus(std::string_view path, struct stat &status)
{
    const SystemName name(path);
    return name.isUsable() && ::stat(name.get(), &status) == 0;
}

bool linkStatus(std::string_view path, struct stat &status)
{
    const SystemName name(path);
    return name.isUsable() && ::lstat(name.get(), &status) == 0;
}

bool isRegularFile(std::string_view path)
{
    struct stat status;
    return fileStatus(path, status) && S_ISREG(status.st_mode);
}

bool isFolder(std::string_view path)
{
    struct stat status;
    return fileStatus(path, status) && S_ISDIR(status.st_mode);
}

std::string realPath(std::string_view path)
{
    const SystemName name(path);
    char resolved[PATH_MAX];
    return name.isUsable() && ::realpath(name.get(), resolved) != nullptr ? std::string(resolved) : std::string();
}

bool linkText(std::string_view link, std::string &text)
{
    const SystemName name(link);
    if (!name.isUsable()) {
        return false;
    }
    // The link may be longer than its size claims when it changed meanwhile.
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlink(name.get(), buffer.data(), buffer.size());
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

std::string workspaceFileName(std::string_view name)
{
    const SystemName checked(name);
    if (!checked.isUsable() || checked.text().empty()) {
        return checked.text();
    }
    const std::string named = velm::platform::withWorkspaceExtension(checked.text());
    // A link that the doors would not follow to write the workspace (one
    // that another user may have planted) is not followed to name it
    // either: the name is then taken by its text, and the doors refuse it
    // when the workspace is read or written.
    ResolvedName door;
    // Only the error code is used. Other failures, such as a missing folder, still go on to the
    // system's rule below.
    const int refused = door.resolve(named, ResolvedName::Last::FOLLOWED, ResolvedName::Use::WRITE);
    if (refused != EACCES && refused != ELOOP) {
        std::error_code error;
        const std::string resolved = velm::platform::workspaceFileName(named, error);
        if (!error) {
            return resolved;
        }
    }
    if (velm::platform::isWindowsFormAbsolute(named)) {
        return named;
    }
    std::string native(named);
    for (char &c : native) {
        if (c == '\\') {
            c = '/';
        }
    }
    std::filesystem::path path(native);
    if (!path.is_absolute()) {
        std::error_code error;
        path = velm::platform::currentFolder(error) / path;
    }
    // Works on the text alone: in the folder /w, "a\..\b.xjrf" becomes "/w/b.xjrf", whether or not
    // a exists.
    return path.lexically_normal().generic_string();
}

bool removeFile(std::string_view path)
{
    ResolvedName name;
    if (const int error = name.resolve(path, ResolvedName::Last::KEPT, ResolvedName::Use::WRITE)) {
        errno = error;
        return false;
    }
    // With flags 0 a folder is refused, and KEPT above makes a link itself the entry that goes.
    return ::unlinkat(name.folder(), name.entry().c_str(), 0) == 0;
}

}  // namespace duvasim
