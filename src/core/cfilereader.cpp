#include "core/cfilereader.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

#include "core/cinterruptcheck.h"
#include "core/iexception.h"
#include "platform/otherwriters.h"
#include "platform/ownfiles.h"
#include "platform/platform.h"

namespace velm {

const char *const CFileReader::MSG_NUL_IN_NAME = "A path must not hold a NUL character!";

namespace {

// One read of the system at most; Ctrl-C is asked for between two.
constexpr size_t READ_CHUNK = 1u << 20;
// The first guess for a file whose size tells nothing (a file of /proc).
constexpr size_t GROWTH_CHUNK = 64 * 1024;

// A part of a name that was a link and then, between two looks, no link:
// the name is resolved again, at most this often.
constexpr int MAX_RESOLVE_ATTEMPTS = 10;

// The parts of a name, "." and empty ones left out; a name that ends in a
// separator, "." or ".." names a folder and ends in the part ".".
std::deque<std::string> partsOf(const std::string &path)
{
    std::deque<std::string> parts;
    std::string last;
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        last = path.substr(start, end - start);
        if (!last.empty() && last != ".")
            parts.push_back(last);
        start = end + 1;
    }
    if (last.empty() || last == "." || last == "..")
        parts.push_back(".");
    return parts;
}

// The link's own text, read through a descriptor of the link itself.
bool linkTextOf(int link, std::string &text)
{
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlinkat(link, "", buffer.data(), buffer.size());
        if (length < 0)
            return false;
        if (static_cast<size_t>(length) < buffer.size()) {
            text.assign(buffer.data(), static_cast<size_t>(length));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool isDigits(const std::string &text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Opens path in one lookup of the kernel's that follows no link: -1, errno
// set, where it meets one (ELOOP), where a part is missing, and where the
// system has no such lookup (ENOSYS) or refuses it.
int openWithoutLinks(const std::string &path, int flags)
{
    struct open_how how = {};
    how.flags = static_cast<uint64_t>(flags);
    how.resolve = RESOLVE_NO_SYMLINKS;
    return static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how));
}

}  // namespace

CFileReader::CName::CName()
    : m_folder(-1), m_folderStatus(), m_refusedLinkOwner(0), m_isProcessLink(false), m_entryStatus(),
      m_entryLooked(EAGAIN)
{
}

CFileReader::CName::~CName()
{
    reset();
}

CFileReader::CName::CName(CName &&other) noexcept : CName()
{
    *this = std::move(other);
}

CFileReader::CName &CFileReader::CName::operator=(CName &&other) noexcept
{
    if (this != &other) {
        reset();
        m_folder = other.m_folder;
        m_folderStatus = other.m_folderStatus;
        m_folderText = std::move(other.m_folderText);
        m_entry = std::move(other.m_entry);
        m_refusedLink = std::move(other.m_refusedLink);
        m_refusedLinkOwner = other.m_refusedLinkOwner;
        m_isProcessLink = other.m_isProcessLink;
        m_entryStatus = other.m_entryStatus;
        m_entryLooked = other.m_entryLooked;
        other.m_folder = -1;
        other.m_isProcessLink = false;
    }
    return *this;
}

void CFileReader::CName::reset()
{
    if (m_folder >= 0)
        ::close(m_folder);
    m_folder = -1;
    m_folderStatus = {};
    m_folderText.clear();
    m_entry.clear();
    m_refusedLink.clear();
    m_refusedLinkOwner = 0;
    m_isProcessLink = false;
    m_entryStatus = {};
    m_entryLooked = EAGAIN;
}

void CFileReader::CName::enter(int descriptor, const struct stat &info, const std::string &text)
{
    if (m_folder >= 0)
        ::close(m_folder);
    m_folder = descriptor;
    m_folderStatus = info;
    m_folderText = text;
}

int CFileReader::CName::enter(int descriptor, const std::string &text)
{
    if (descriptor < 0)
        return errno;
    struct stat info;
    if (::fstat(descriptor, &info) != 0) {
        const int error = errno;
        ::close(descriptor);
        return error;
    }
    enter(descriptor, info, text);
    return 0;
}

bool CFileReader::CName::enterFolderPart(const std::string &nativePath, ELast last, std::string &lastPart)
{
    std::string folderPart = nativePath;
    lastPart = ".";
    if (last != E_FOLDERS_MADE) {
        const size_t separator = nativePath.rfind('/');
        lastPart = separator == std::string::npos ? nativePath : nativePath.substr(separator + 1);
        // A name that ends in a folder's own name is walked by hand.
        if (lastPart.empty() || lastPart == "." || lastPart == "..")
            return false;
        folderPart = separator == std::string::npos ? "." : separator == 0 ? "/" : nativePath.substr(0, separator);
    }
    const int descriptor = openWithoutLinks(folderPart, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    std::string text = folderPart[0] == '/' ? "/" : "";
    for (const std::string &part : partsOf(folderPart)) {
        if (part != ".")
            text += part + "/";
    }
    return enter(descriptor, text) == 0;
}

int CFileReader::CName::resolve(const std::string &nativePath, ELast last, EUse use)
{
    reset();
    if (nativePath.empty())
        return ENOENT;
    const int folderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    std::deque<std::string> parts;
    std::string lastPart;
    if (enterFolderPart(nativePath, last, lastPart)) {
        parts.push_back(lastPart);
    } else {
        const bool isAbsolute = nativePath[0] == '/';
        if (const int error = enter(::open(isAbsolute ? "/" : ".", folderFlags), isAbsolute ? "/" : ""))
            return error;
        parts = partsOf(nativePath);
    }
    int linksFollowed = 0;
    // Attempts to make the part at hand, which another may remove again.
    int makeAttempts = 0;
    while (!parts.empty()) {
        const std::string part = parts.front();
        parts.pop_front();
        const bool isLast = parts.empty();
        if (part == ".") {
            if (isLast)
                m_entry = part;
            continue;
        }
        if (part == "..") {
            if (const int error = enter(::openat(m_folder, "..", folderFlags), m_folderText + "../"))
                return error;
            continue;
        }
        if (isLast && last == E_LAST_KEPT) {
            m_entry = part;
            break;
        }
        // The last part is looked at first: only a link there is opened, to
        // be read as it was checked.
        if (isLast && last == E_LAST_FOLLOWED) {
            struct stat info;
            if (::fstatat(m_folder, part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                m_entryLooked = errno;
                if (m_entryLooked != ENOENT)
                    return m_entryLooked;
                m_entry = part;
                break;
            }
            if (!S_ISLNK(info.st_mode)) {
                m_entry = part;
                m_entryStatus = info;
                m_entryLooked = 0;
                break;
            }
        }
        // The part itself, a link not followed; opening it acts on nothing.
        const int entry = ::openat(m_folder, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (entry < 0) {
            const int error = errno;
            if (error == ENOENT && last == E_FOLDERS_MADE && ++makeAttempts <= MAX_RESOLVE_ATTEMPTS) {
                // A folder made meanwhile by another is taken as it is.
                if (platform::makeFolderAt(m_folder, part.c_str(), platform::EMadeFor::E_READERS) != 0 &&
                    errno != EEXIST)
                    return errno;
                parts.push_front(part);
                continue;
            }
            if (error == ENOENT && isLast) {
                m_entry = part;
                break;
            }
            return error;
        }
        makeAttempts = 0;
        struct stat info;
        if (::fstat(entry, &info) != 0) {
            const int error = errno;
            ::close(entry);
            return error;
        }
        if (S_ISLNK(info.st_mode)) {
            if (++linksFollowed > MAX_LINKS) {
                ::close(entry);
                return ELOOP;
            }
            const bool isWritersOwn = info.st_uid == ::geteuid() || info.st_uid == 0;
            if (!mayUse(info) || (use == E_WRITE && !isWritersOwn)) {
                ::close(entry);
                m_refusedLink = m_folderText + part;
                m_refusedLinkOwner = info.st_uid;
                return EACCES;
            }
            // A file that a process holds open is written through the
            // link, which leads to it whatever its text says.
            struct statfs system;
            const bool isProcessFiles = ::fstatfs(m_folder, &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
            if (isProcessFiles && isLast && use == E_WRITE && last == E_LAST_FOLLOWED) {
                ::close(entry);
                m_entry = part;
                m_isProcessLink = true;
                break;
            }
            // So is a folder that a process holds open (/proc/self/fd/N on
            // the way): the kernel follows the link to that very folder,
            // wherever it was moved and whatever has its name now.
            if (isProcessFiles && (!isLast || last == E_FOLDERS_MADE)) {
                const int folder = ::openat(m_folder, part.c_str(), folderFlags);
                ::close(entry);
                if (const int error = enter(folder, m_folderText + part + "/"))
                    return error;
                if (isLast)
                    m_entry = ".";
                continue;
            }
            std::string text;
            const bool isRead = linkTextOf(entry, text);
            const int error = errno;
            ::close(entry);
            if (!isRead)
                return error;
            if (text.empty())
                return ENOENT;
            if (text[0] == '/') {
                if (const int failed = enter(::open("/", folderFlags), "/"))
                    return failed;
            }
            std::deque<std::string> linked = partsOf(text);
            // A link that ends in a separator names a folder only where it
            // is the last part.
            if (!isLast && linked.back() == ".")
                linked.pop_back();
            parts.insert(parts.begin(), linked.begin(), linked.end());
            continue;
        }
        if (S_ISDIR(info.st_mode) && (!isLast || last == E_FOLDERS_MADE)) {
            enter(entry, info, m_folderText + part + "/");
            if (isLast)
                m_entry = ".";
            continue;
        }
        ::close(entry);
        if (!isLast)
            return ENOTDIR;
        if (last == E_FOLDERS_MADE)
            return EEXIST;
        m_entry = part;
    }
    return 0;
}

bool CFileReader::CName::isInFolderOf(const CName &other) const
{
    return m_folder >= 0 && other.m_folder >= 0 && m_folderStatus.st_dev == other.m_folderStatus.st_dev &&
           m_folderStatus.st_ino == other.m_folderStatus.st_ino;
}

bool CFileReader::CName::mayUse(const struct stat &entry) const
{
    if ((m_folderStatus.st_mode & S_ISVTX) == 0 || m_folderStatus.st_uid == entry.st_uid || entry.st_uid == ::geteuid())
        return true;
    return platform::otherWriterOf(m_folder, m_folderStatus).kind == platform::EOtherWriter::E_NONE;
}

int CFileReader::CName::status(struct stat &info) const
{
    if (m_folder < 0)
        return EBADF;
    return ::fstatat(m_folder, m_entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

int CFileReader::CName::walkedStatus(struct stat &info) const
{
    if (m_entryLooked == EAGAIN)
        return status(info);
    info = m_entryStatus;
    return m_entryLooked;
}

int CFileReader::CName::open(int flags, mode_t mode) const
{
    if (m_folder < 0) {
        errno = EBADF;
        return -1;
    }
    return ::openat(m_folder, m_entry.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
}

int CFileReader::CName::ownDescriptor() const
{
    if (!m_isProcessLink || !isDigits(m_entry) || m_entry.size() > 9)
        return -1;
    // The folder of the process's own descriptors, or of the thread's.
    for (const char *own : {"/proc/self/fd", "/proc/thread-self/fd"}) {
        struct stat info;
        if (::stat(own, &info) == 0 && info.st_dev == m_folderStatus.st_dev && info.st_ino == m_folderStatus.st_ino)
            return std::stoi(m_entry);
    }
    return -1;
}

int CFileReader::CName::linkedStatus(struct stat &info) const
{
    if (!m_isProcessLink)
        return EINVAL;
    return ::fstatat(m_folder, m_entry.c_str(), &info, 0) == 0 ? 0 : errno;
}

int CFileReader::CName::openThroughLink(int flags) const
{
    if (!m_isProcessLink) {
        errno = EINVAL;
        return -1;
    }
    return ::openat(m_folder, m_entry.c_str(), flags | O_CLOEXEC | O_NOCTTY);
}

CFileReader::CFileReader() : m_fd(-1), m_error(0), m_qwSize(0), m_qwPosition(0), m_isAtEnd(false) {}

CFileReader::CFileReader(const std::string &fileName) : CFileReader()
{
    open(fileName);
}

CFileReader::~CFileReader()
{
    close();
}

void CFileReader::refuseNul(const std::string &fileName, const char *call)
{
    if (fileName.find('\0') == std::string::npos)
        return;
    std::string shown;
    for (char c : fileName) {
        if (c == '\0')
            shown += "\\0";
        else
            shown += c;
    }
    throw VELM_EXC(IllegalArgumentException, MSG_NUL_IN_NAME).addData("file", shown).addData("call", call);
}

std::string CFileReader::userText(uid_t user)
{
    const std::string number = "uid " + std::to_string(user);
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd *found = nullptr;
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return number;
    return std::string(found->pw_name) + " (" + number + ")";
}

bool CFileReader::open(const std::string &fileName)
{
    refuseNul(fileName, "open");
    close();
    m_fileName = fileName;
    m_error = 0;
    const std::string native = platform::toNativePath(fileName);
    for (int attempt = 0; m_fd < 0; ++attempt) {
        CName name;
        if (const int error = name.resolve(native, CName::E_LAST_FOLLOWED, CName::E_READ))
            return fail(error);
        // O_NONBLOCK: a pipe without a writer would block the open; the
        // reads of a regular file ignore it.
        m_fd = name.open(O_RDONLY | O_NONBLOCK);
        // The last part became a link after it was looked at: it is
        // followed by hand again.
        if (m_fd >= 0)
            break;
        const int error = errno;
        struct stat info;
        if (error != ELOOP || attempt + 1 >= MAX_RESOLVE_ATTEMPTS || name.status(info) != 0 || !S_ISLNK(info.st_mode))
            return fail(error);
    }
    struct stat info;
    if (::fstat(m_fd, &info) != 0)
        return fail(errno);
    if (S_ISDIR(info.st_mode))
        return fail(EISDIR);
    if (!S_ISREG(info.st_mode))
        return fail(EINVAL);
    m_qwSize = static_cast<uint64_t>(info.st_size);
    return true;
}

void CFileReader::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_qwSize = 0;
    m_qwPosition = 0;
    m_isAtEnd = false;
}

bool CFileReader::fail(int error)
{
    close();
    m_error = error;
    return false;
}

size_t CFileReader::read(void *buffer, size_t room)
{
    if (m_fd < 0) {
        m_error = EBADF;
        return 0;
    }
    char *at = static_cast<char *>(buffer);
    size_t count = 0;
    while (count < room) {
        CInterruptCheck::throwIfInterrupted();
        const ssize_t length = ::read(m_fd, at + count, std::min(room - count, READ_CHUNK));
        if (length < 0 && errno == EINTR)
            continue;
        if (length < 0) {
            m_error = errno;
            break;
        }
        if (length == 0) {
            m_isAtEnd = true;
            break;
        }
        count += static_cast<size_t>(length);
    }
    m_qwPosition += count;
    return count;
}

bool CFileReader::seek(uint64_t offset)
{
    if (m_fd < 0) {
        m_error = EBADF;
        return false;
    }
    if (offset > static_cast<uint64_t>(INT64_MAX) || ::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
        m_error = offset > static_cast<uint64_t>(INT64_MAX) ? EINVAL : errno;
        return false;
    }
    m_qwPosition = offset;
    m_isAtEnd = false;
    return true;
}

bool CFileReader::readAt(uint64_t offset, void *buffer, size_t length)
{
    return seek(offset) && read(buffer, length) == length;
}

bool CFileReader::readAll(std::string &content, uint64_t maxSize)
{
    content.clear();
    if (m_fd < 0) {
        m_error = EBADF;
        return false;
    }
    const uint64_t left = m_qwSize > m_qwPosition ? m_qwSize - m_qwPosition : 0;
    if (left > maxSize) {
        m_error = EFBIG;
        return false;
    }
    // The size told at the open is a guess only: the file may have grown,
    // and the files of /proc tell none. One byte over the bound tells.
    size_t room = static_cast<size_t>(left) + 1;
    for (;;) {
        const size_t start = content.size();
        content.resize(start + room);
        const size_t count = read(&content[start], room);
        content.resize(start + count);
        if (m_error != 0) {
            content.clear();
            return false;
        }
        if (content.size() > maxSize) {
            content.clear();
            m_error = EFBIG;
            return false;
        }
        if (m_isAtEnd)
            return true;
        room = std::max<size_t>(GROWTH_CHUNK, content.size());
        room = static_cast<size_t>(std::min<uint64_t>(room, maxSize + 1 - content.size()));
    }
}

}  // namespace velm
