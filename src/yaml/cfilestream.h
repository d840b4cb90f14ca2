// A text sink that writes into a file. The file is written beside its
// target and replaces it when the stream is closed, so that a failed write
// leaves the target as it was; a device or a pipe (/dev/null, a terminal,
// /dev/stdout) is written directly.
#pragma once

#include <memory>
#include <string>

#include "yaml/istream.h"

namespace velm {

class CFileWriter;

class CFileStream : public IStream {
public:
    static const char *const MSG_CAN_NOT_OPEN;
    static const char *const MSG_CAN_NOT_WRITE;

    // Writes a new content of the file, or with isAppendMode one that
    // follows the file's content.
    explicit CFileStream(const std::string &fileName, bool isAppendMode = false);
    // Closes the stream if it is still open: the text written replaces the
    // file unless a write failed; a failure then goes unreported.
    ~CFileStream() override;

    void write(const std::string &text) override;
    std::ostream &getOutputStream() override;
    // Raises when the text written so far did not reach the file, which is
    // then as it was.
    void close() override;

private:
    // MSG_CAN_NOT_WRITE with the file's name and the reason of errorNumber
    // (none for 0).
    [[noreturn]] void throwCanNotWrite(int errorNumber) const;

    std::string m_fileName;
    std::unique_ptr<CFileWriter> m_file;
    bool m_isClosed;
};

typedef std::shared_ptr<CFileStream> CFileStreamSPtr;

}  // namespace velm
