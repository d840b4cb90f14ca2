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
    const SystemName name(path);
    if (!name.isUsable()) {
        return fault(ReadFault::FAILED, PROBLEM_NUL);
    }
    // Looked at before it is opened: opening a device may already act on it.
    struct stat status;
    if (::stat(name.get(), &status) != 0) {
        return systemFault(errno);
    }
    ReadResult result = refusal(status, maxBytes);
    if (!result.ok()) {
        return result;
    }
    // Without blocking, so that a FIFO put there since is refused below
    // rather than waited on for a writer.
    const Descriptor file(::open(name.get(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) {
        return systemFault(errno);
    }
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
