/*
 * Feeds the XML parser from a file that is opened together with the source. The file and a failed
 * read's exception sit in SShared, which source and streams own jointly, so a stream may outlive
 * its source. To the parser a failed read looks like the end of the input. Call throwFailure()
 * after parsing, therefore, to tell a broken read from a document that really ended.
 */
#include "analyzers/cfileinputsource.h"

#include <xercesc/util/BinInputStream.hpp>

#include "core/cfilereader.h"
#include "core/ctextcrossing.h"
#include "core/iexception.h"
#include "platform/platform.h"

namespace velm {

namespace {

const char *const MSG_CAN_NOT_READ = "Can not read XML file!";

}  // namespace

struct CFileInputSource::SShared {
    explicit SShared(const std::string &fileName) : file(fileName) {}

    CFileReader file;
    std::exception_ptr failure;
};

class CFileInputSource::CStream : public xercesc::BinInputStream {
public:
    explicit CStream(const std::shared_ptr<SShared> &shared) : m_shared(shared) {}

    XMLFilePos curPos() const override { return m_shared->file.position(); }

    XMLSize_t readBytes(XMLByte *const toFill, const XMLSize_t maxToRead) override
    {
        // Once a read has failed the file is left alone, and the parser keeps getting 0, its sign
        // for the end.
        if (m_shared->failure)
            return 0;
        try {
            const size_t count = m_shared->file.read(toFill, maxToRead);
            if (m_shared->file.error() == 0)
                return count;
            throw VELM_EXC(IOException, MSG_CAN_NOT_READ)
                .addData("fileName", m_shared->file.fileName())
                .addData("error", platform::errnoText(m_shared->file.error()));
        } catch (const IException &) {
            m_shared->failure = std::current_exception();
            return 0;
        }
    }

    const XMLCh *getContentType() const override { return nullptr; }

private:
    std::shared_ptr<SShared> m_shared;
};

CFileInputSource::CFileInputSource(const std::string &fileName)
    : xercesc::InputSource(VELM_C_PATH(fileName, "fileName")), m_shared(std::make_shared<SShared>(fileName))
{
}

CFileInputSource::~CFileInputSource() = default;

bool CFileInputSource::isOpen() const
{
    return m_shared->file.isOpen();
}

int CFileInputSource::error() const
{
    return m_shared->file.error();
}

xercesc::BinInputStream *CFileInputSource::makeStream() const
{
    // The caller owns the stream and deletes it. Streams share one file position, so a second one
    // goes on where the first stopped.
    return new CStream(m_shared);
}

void CFileInputSource::throwFailure()
{
    if (m_shared->failure) {
        const std::exception_ptr failure = m_shared->failure;
        // Cleared before the rethrow, as rethrow_exception() does not return.
        m_shared->failure = nullptr;
        std::rethrow_exception(failure);
    }
}

}  // namespace velm
