// The one way the system reads a file by its name. Only a regular file is
// read: a pipe without a writer would block the open, a device such as
// /dev/zero would be read for ever, and a folder holds no text. Opening never
// waits, and a long read asks the interrupt check (CInterruptCheck) between
// its chunks, so that Ctrl-C ends it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ifilebytes.h"

namespace velm {

class CFileReader : public platform::IFileBytes {
public:
    // A file that a reader holds whole in memory (a C source with tests, a
    // stylesheet copied into a report) may be at most this large.
    static const uint64_t MAX_WHOLE_FILE_SIZE = 256u << 20;
    // A name that holds a NUL would reach the system cut short, naming
    // another file.
    static const char *const MSG_NUL_IN_NAME;

    CFileReader();
    // Opens the file at once; isOpen() and error() tell how it went.
    explicit CFileReader(const std::string &fileName);
    ~CFileReader() override;
    CFileReader(const CFileReader &) = delete;
    CFileReader &operator=(const CFileReader &) = delete;

    // Throws IllegalArgumentException MSG_NUL_IN_NAME, with the data items
    // "file" (the NUL shown as \0) and "call", when fileName holds a NUL.
    // Every door refuses such a name this way.
    static void refuseNul(const std::string &fileName, const char *call);

    // Opens the file that fileName names ('\' taken as '/') for reading,
    // closing one opened before. False, error() set, when it can not be
    // opened: a folder is refused with EISDIR, a pipe, a device or a socket
    // with EINVAL. A name holding a NUL is refused as refuseNul does.
    bool open(const std::string &fileName);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    // The errno value of the last failure, 0 while there was none.
    int error() const { return m_error; }
    // The name given to open.
    const std::string &fileName() const { return m_fileName; }
    // The file's size when it was opened.
    uint64_t size() const override { return m_qwSize; }

    // Reads up to room bytes and gives their count: fewer only at the end of
    // the file (isAtEnd()) or after a failure (error() set). Asks the
    // interrupt check before each chunk, which ends the read with
    // InterruptedException.
    size_t read(void *buffer, size_t room);
    // True once a read met the end of the file; a seek clears it.
    bool isAtEnd() const { return m_isAtEnd; }
    // Where the next read starts.
    uint64_t position() const { return m_qwPosition; }
    // False, error() set, when the file can not be positioned there.
    bool seek(uint64_t offset);
    // Reads length bytes from offset on: false unless all were read.
    bool readAt(uint64_t offset, void *buffer, size_t length) override;
    // Reads what is left of the file into content (replacing what content
    // held). False when it could not be read; with EFBIG, nothing read, when
    // more than maxSize bytes are left.
    bool readAll(std::string &content, uint64_t maxSize = MAX_WHOLE_FILE_SIZE);

private:
    bool fail(int error);

    int m_fd;
    int m_error;
    uint64_t m_qwSize;
    uint64_t m_qwPosition;
    bool m_isAtEnd;
    std::string m_fileName;
};

}  // namespace velm
