// The one way the simulated IDE reads a file, reached through its folder
// as ResolvedName resolves it (another user's link in a sticky folder that
// everyone may write is not followed). Only a regular file is read: a
// folder, a FIFO or a device (also behind a link) is refused without waiting
// for a writer and without reading a device's endless bytes, a name that
// holds a NUL is refused (filenames.h), and a file larger than the reader's
// bound is refused by its size before a byte is read, and again when it grew
// past it while it was read. Ctrl-C ends a read between its chunks, as it
// ends the library's other long calls (interrupt.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace duvasim {

// The bounds of the readers that hold a whole file: texts the IDE keeps
// (workspaces, projects, download files, list files and sources) ...
constexpr uint64_t MAX_TEXT_FILE_BYTES = 16 * 1024 * 1024;
// ... and the files that carry data (documents with their recordings,
// coverage merges, code-cache and flash images, files read on the IDE's
// host): four times the largest binary image the code cache writes, room
// for its S-record or hex form.
constexpr uint64_t MAX_DATA_FILE_BYTES = 256 * 1024 * 1024;

enum class ReadFault {
    NONE,
    // Nothing has that name.
    MISSING,
    // A folder, a FIFO, a device or a socket.
    NOT_A_FILE,
    TOO_LARGE,
    // Ctrl-C.
    INTERRUPTED,
    // The system refused it, or the name holds a NUL.
    FAILED,
};

struct ReadResult {
    ReadFault m_eFault = ReadFault::NONE;
    // Why the file was not read, as a clause to follow its name: "it is a
    // folder", "it is not a regular file", "it is larger than 16 MiB", "its
    // name holds a NUL character", the system's text; empty when it was read
    // or when nothing has that name.
    std::string m_strProblem;

    bool ok() const { return m_eFault == ReadFault::NONE; }
};

// Takes the bytes of a file as they are read.
class ReadSink {
public:
    virtual ~ReadSink() = default;
    // The file's size when it was opened (within the bound), before any of
    // its bytes: room can be made at once.
    virtual void expect(uint64_t size) = 0;
    virtual void append(const char *bytes, size_t count) = 0;
};

// Reads the whole file at path into sink. When the result is not ok, the
// sink may hold part of the file.
ReadResult readFile(std::string_view path, uint64_t maxBytes, ReadSink &sink);
// The same into text, which is empty when the result is not ok.
ReadResult readFile(std::string_view path, uint64_t maxBytes, std::string &text);

// "it is larger than 16 MiB" for a bound of 16 MiB ("... 100 bytes" for a
// bound that is no whole number of MiB).
std::string tooLargeProblem(uint64_t maxBytes);

}  // namespace duvasim
