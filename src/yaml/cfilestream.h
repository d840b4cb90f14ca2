// A text sink that writes into a file.
#pragma once

#include <fstream>
#include <memory>
#include <string>

#include "yaml/istream.h"

namespace velm {

class CFileStream : public IStream {
public:
    static const char *const MSG_CAN_NOT_OPEN;
    static const char *const MSG_CAN_NOT_WRITE;

    // Creates or empties the file, or with isAppendMode appends to it.
    explicit CFileStream(const std::string &fileName, bool isAppendMode = false);
    // Closes the file if it is still open; a failure then goes unreported.
    ~CFileStream() override;

    void write(const std::string &text) override;
    std::ostream &getOutputStream() override;
    // Raises when the text written so far did not reach the file.
    void close() override;

private:
    // Larger than the library's default, so that a report reaches the
    // system in fewer, larger writes; declared first, it outlives the file.
    std::unique_ptr<char[]> m_buffer;
    std::ofstream m_file;
};

typedef std::shared_ptr<CFileStream> CFileStreamSPtr;

}  // namespace velm
