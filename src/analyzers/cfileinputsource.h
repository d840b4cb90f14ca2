// The file of an XML reader, opened and read by the system's file reader
// (CFileReader) rather than by the XML library: only a regular file is read,
// the open never waits, and Ctrl-C ends a long read.
#pragma once

#include <exception>
#include <memory>
#include <string>

#include <xercesc/sax/InputSource.hpp>

namespace velm {

class CFileInputSource : public xercesc::InputSource {
public:
    // Opens the file at once; the system id is fileName, as the library's
    // failures name it.
    explicit CFileInputSource(const std::string &fileName);
    ~CFileInputSource() override;
    CFileInputSource(const CFileInputSource &) = delete;
    CFileInputSource &operator=(const CFileInputSource &) = delete;

    bool isOpen() const;
    // The errno value of a failed open, 0 when it was opened.
    int error() const;

    // A stream of the file opened here. A read that fails or is interrupted
    // ends the stream: its failure is kept for throwFailure(), as no
    // exception may pass through the library, which would lose memory.
    xercesc::BinInputStream *makeStream() const override;
    // Throws what ended a read (IOException or InterruptedException), once;
    // returns when no read failed.
    void throwFailure();

private:
    // The file and the failure of a read, shared with the streams.
    struct SShared;
    class CStream;

    std::shared_ptr<SShared> m_shared;
};

}  // namespace velm
