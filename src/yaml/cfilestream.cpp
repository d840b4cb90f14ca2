#include "yaml/cfilestream.h"

#include "core/iexception.h"
#include "platform/platform.h"

namespace velm {

const char *const CFileStream::MSG_CAN_NOT_OPEN = "Can not open file for writing!";
const char *const CFileStream::MSG_CAN_NOT_WRITE = "Can not write to file!";

namespace {

const size_t BUFFER_SIZE = 64 * 1024;

}  // namespace

CFileStream::CFileStream(const std::string &fileName, bool isAppendMode)
    : m_buffer(std::make_unique<char[]>(BUFFER_SIZE))
{
    // Only takes effect before the file is opened.
    m_file.rdbuf()->pubsetbuf(m_buffer.get(), static_cast<std::streamsize>(BUFFER_SIZE));
    m_file.open(platform::toNativePath(fileName), isAppendMode ? std::ios::out | std::ios::app
                                       : std::ios::out | std::ios::trunc);
    if (!m_file.is_open()) {
        throw VELM_EXC(IOException, MSG_CAN_NOT_OPEN)
            .addData("fileName", fileName)
            .addData("isAppendMode", isAppendMode ? 1 : 0);
    }
}

CFileStream::~CFileStream()
{
    if (m_file.is_open()) {
        m_file.close();
    }
}

void CFileStream::write(const std::string &text)
{
    m_file.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!m_file.good()) {
        VELM_THROW(IOException, MSG_CAN_NOT_WRITE);
    }
}

std::ostream &CFileStream::getOutputStream()
{
    return m_file;
}

void CFileStream::close()
{
    if (!m_file.is_open()) {
        return;
    }
    // Buffered text reaches the file only here, so this is where a full disk
    // or an earlier failed write through the output stream shows.
    m_file.flush();
    const bool wasWritten = m_file.good();
    m_file.close();
    if (!wasWritten || m_file.fail()) {
        VELM_THROW(IOException, MSG_CAN_NOT_WRITE);
    }
}

}  // namespace velm
