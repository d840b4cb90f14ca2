#include "core/cfilereader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/cinterruptcheck.h"
#include "core/iexception.h"
#include "platform/platform.h"

namespace velm {

const char *const CFileReader::MSG_NUL_IN_NAME = "A path must not hold a NUL character!";

namespace {

// One read of the system at most; Ctrl-C is asked for between two.
constexpr size_t READ_CHUNK = 1u << 20;
// The first guess for a file whose size tells nothing (a file of /proc).
constexpr size_t GROWTH_CHUNK = 64 * 1024;

}  // namespace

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

bool CFileReader::open(const std::string &fileName)
{
    refuseNul(fileName, "open");
    close();
    m_fileName = fileName;
    m_error = 0;
    // O_NONBLOCK: a pipe without a writer would block the open; the reads
    // of a regular file ignore it.
    m_fd = ::open(platform::toNativePath(fileName).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (m_fd < 0)
        return fail(errno);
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
