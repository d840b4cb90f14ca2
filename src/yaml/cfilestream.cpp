#include "yaml/cfilestream.h"

#include <cerrno>

#include "core/cfilewriter.h"
#include "core/iexception.h"
#include "platform/platform.h"

namespace velm {

const char *const CFileStream::MSG_CAN_NOT_OPEN = "Can not open file for writing!";
const char *const CFileStream::MSG_CAN_NOT_WRITE = "Can not write to file!";

CFileStream::CFileStream(const std::string &fileName, bool isAppendMode) : m_fileName(fileName), m_isClosed(false)
{
    try {
        // A script may send its text to a terminal, a pipe or /dev/null.
        m_file.reset(new CFileWriter(fileName, MSG_CAN_NOT_OPEN,
                                     isAppendMode ? CFileWriter::E_APPEND : CFileWriter::E_REPLACE,
                                     CFileWriter::F_DEVICES));
    } catch (const SystemException &e) {
        throw VELM_EXC(IOException, MSG_CAN_NOT_OPEN)
            .addData("fileName", fileName)
            .addData("isAppendMode", isAppendMode ? 1 : 0)
            .addData("error", platform::errnoText(static_cast<int>(e.getErrorCode())));
    }
}

CFileStream::~CFileStream()
{
    if (m_isClosed || m_file->error() != 0) {
        return;
    }
    try {
        m_file->commit();
    } catch (const std::exception &) {
        // A destructor can not report; the file stays as it was.
    }
}

void CFileStream::write(const std::string &text)
{
    if (m_isClosed) {
        VELM_THROW(IOException, MSG_CAN_NOT_WRITE);
    }
    if (!m_file->stream().write(text.data(), static_cast<std::streamsize>(text.size())).good()) {
        throwCanNotWrite(m_file->error());
    }
}

void CFileStream::throwCanNotWrite(int errorNumber) const
{
    // The file and the system's reason: a full disk and an I/O error ask
    // different things of the user.
    IOException error = VELM_EXC(IOException, MSG_CAN_NOT_WRITE);
    error.addData("fileName", m_fileName);
    if (errorNumber != 0) {
        error.addData("error", platform::errnoText(errorNumber));
    }
    throw error;
}

std::ostream &CFileStream::getOutputStream()
{
    return m_file->stream();
}

void CFileStream::close()
{
    if (m_isClosed) {
        return;
    }
    m_isClosed = true;
    // Buffered text reaches the file only here, so this is where a full disk
    // or an earlier failed write through the output stream shows.
    if (!m_file->commit()) {
        const int errorNumber = m_file->error() != 0 ? m_file->error() : errno;
        m_file->close();
        throwCanNotWrite(errorNumber);
    }
    m_file->close();
}

}  // namespace velm
