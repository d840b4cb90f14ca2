#include "sourcefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace duvasim {
namespace target {

namespace {

class OpenFile {
public:
    explicit OpenFile(int descriptor) : m_descriptor(descriptor) {}
    ~OpenFile()
    {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
        }
    }
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;

    int descriptor() const { return m_descriptor; }

private:
    int m_descriptor;
};

std::string tooLarge()
{
    return "it is larger than " + std::to_string(MAX_SOURCE_BYTES / (1024 * 1024)) + " MiB";
}

// Why a file of this status is not read as a source; empty when it is read.
std::string refusal(const struct stat &status)
{
    if (S_ISDIR(status.st_mode)) {
        return "it is a folder";
    }
    if (!S_ISREG(status.st_mode)) {
        return "it is not a regular file";
    }
    if (static_cast<uint64_t>(status.st_size) > MAX_SOURCE_BYTES) {
        return tooLarge();
    }
    return std::string();
}

}  // namespace

bool readSourceFile(const std::string &path, std::string &text, std::string &problem)
{
    problem.clear();
    text.clear();
    // Looked at before it is opened: opening a device may already act on it.
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) {
        if (errno != ENOENT && errno != ENOTDIR && errno != ENAMETOOLONG) {
            problem = std::strerror(errno);
        }
        return false;
    }
    problem = refusal(status);
    if (!problem.empty()) {
        return false;
    }
    // Without blocking, so that a FIFO put there since is refused below
    // rather than waited on for a writer.
    OpenFile file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.descriptor() < 0) {
        problem = std::strerror(errno);
        return false;
    }
    if (::fstat(file.descriptor(), &status) != 0) {
        problem = std::strerror(errno);
        return false;
    }
    problem = refusal(status);
    if (!problem.empty()) {
        return false;
    }
    // The file may grow while it is read: the bound holds for what is read.
    char buffer[65536];
    while (true) {
        const ssize_t count = ::read(file.descriptor(), buffer, sizeof(buffer));
        if (count == 0) {
            return true;
        }
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            problem = std::strerror(errno);
            text.clear();
            return false;
        }
        if (text.size() + static_cast<size_t>(count) > MAX_SOURCE_BYTES) {
            problem = tooLarge();
            text.clear();
            return false;
        }
        text.append(buffer, static_cast<size_t>(count));
    }
}

}  // namespace target
}  // namespace duvasim
