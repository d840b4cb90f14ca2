#include "files/filereader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/filenames.h"
#include "interrupt.h"

namespace duvasim {

namespace {

const char PROBLEM_FOLDER[] = "it is a folder";
const char PROBLEM_NOT_REGULAR[] = "it is not a regular file";
const char PROBLEM_NUL[] = "its name holds a NUL character";
const char PROBLEM_INTERRUPTED[] = "the read was interrupted (Ctrl-C)";

// Between two looks at Ctrl-C.
constexpr size_t CHUNK_BYTES = 64 * 1024;
// A name whose last part keeps turning into a link is given up after this.
constexpr int MAX_RESOLVE_ATTEMPTS = 10;

class Descriptor {
public:
    explicit Descriptor(int descriptor) : m_descriptor(descriptor) {}
    ~Descriptor()
    {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
        }
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return m_descriptor; }

private:
    int m_descriptor;
};

class TextSink : public ReadSink {
public:
    explicit TextSink(std::string &text) : m_text(text) {}
    void expect(uint64_t size) override { m_text.reserve(static_cast<size_t>(size)); }
    void append(const char *bytes, size_t count) override { m_text.append(bytes, count); }

private:
    std::string &m_text;
};

ReadResult fault(ReadFault kind, std::string problem)
{
    ReadResult result;
    result.m_eFault = kind;
    result.m_strProblem = std::move(problem);
    return result;
}

ReadResult systemFault(int error)
{
    // A name too long for the system names nothing, as one that is not there.
    if (error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG) {
        return fault(ReadFault::MISSING, std::string());
    }
    return fault(ReadFault::FAILED, std::strerror(error));
}

// Why a file of this status is not read; NONE when it is.
ReadResult refusal(const struct stat &status, uint64_t maxBytes)
{
    if (S_ISDIR(status.st_mode)) {
        return fault(ReadFault::NOT_A_FILE, PROBLEM_FOLDER);
    }
    if (!S_ISREG(status.st_mode)) {
        return fault(ReadFault::NOT_A_FILE, PROBLEM_NOT_REGULAR);
    }
    if (static_cast<uint64_t>(status.st_size) > maxBytes) {
        return fault(ReadFault::TOO_LARGE, tooLargeProblem(maxBytes));
    }
    return ReadResult();
}

}  // namespace

std::string tooLargeProblem(uint64_t maxBytes)
{
    const uint64_t mebibyte = 1024 * 1024;
    return "it is larger than " +
           (maxBytes % mebibyte == 0 ? std::to_string(maxBytes / mebibyte) + " MiB"
                                     : std::to_string(maxBytes) + " bytes");
}

ReadResult readFile(std::string_view path, uint64_t maxBytes, ReadSink &sink)
{
    if (!SystemName(path).isUsable()) {
        return fault(ReadFault::FAILED, PROBLEM_NUL);
    }
    // A name that is not there costs one lookup, however long: a header is
    // looked for in every include folder. A link on the way is left to the
    // walk below.
    const Descriptor looked(openWithoutLinks(std::string(path), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (looked.get() < 0 && (errno == ENOENT || errno == ENOTDIR)) {
        return fault(ReadFault::MISSING, std::string());
    }
    ResolvedName name;
    struct stat status;
    ReadResult result;
    int handle = -1;
    // A last part that became a link after it was looked at is followed by
    // hand again, a few times at most.
    for (int attempt = 0; handle < 0; ++attempt) {
        if (const int error = name.resolve(path, ResolvedName::Last::FOLLOWED, ResolvedName::Use::READ)) {
            return systemFault(error);
        }
        // Looked at before it is opened: opening a device may already act
        // on it.
        if (const int error = name.status(status)) {
            return systemFault(error);
        }
        if (S_ISLNK(status.st_mode) && attempt < MAX_RESOLVE_ATTEMPTS) {
            continue;
        }
        result = refusal(status, maxBytes);
        if (!result.ok()) {
            return result;
        }
        // Without blocking, so that a FIFO put there since is refused below
        // rather than waited on for a writer.
        handle = name.open(O_RDONLY | O_NONBLOCK);
        if (handle < 0 && (errno != ELOOP || attempt >= MAX_RESOLVE_ATTEMPTS)) {
            return systemFault(errno);
        }
    }
    const Descriptor file(handle);
    if (::fstat(file.get(), &status) != 0) {
        return systemFault(errno);
    }
    result = refusal(status, maxBytes);
    if (!result.ok()) {
        return result;
    }
    sink.expect(static_cast<uint64_t>(status.st_size));
    const InterruptRequest interrupt;
    // The file may grow while it is read: the bound holds for what is read.
    uint64_t total = 0;
    char chunk[CHUNK_BYTES];
    for (;;) {
        if (interrupt.isStopped() || interrupt.isStoppedAround()) {
            return fault(ReadFault::INTERRUPTED, PROBLEM_INTERRUPTED);
        }
        const ssize_t count = ::read(file.get(), chunk, sizeof(chunk));
        if (count == 0) {
            return result;
        }
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return systemFault(errno);
        }
        total += static_cast<uint64_t>(count);
        if (total > maxBytes) {
            return fault(ReadFault::TOO_LARGE, tooLargeProblem(maxBytes));
        }
        sink.append(chunk, static_cast<size_t>(count));
    }
}

ReadResult readFile(std::string_view path, uint64_t maxBytes, std::string &text)
{
    text.clear();
    TextSink sink(text);
    ReadResult result = readFile(path, maxBytes, sink);
    if (!result.ok()) {
        text.clear();
        text.shrink_to_fit();
    }
    return result;
}

}  // namespace duvasim
