#include "yaml/cstringstream.h"

namespace velm {

void CStringStream::write(const std::string &text)
{
    m_stream << text;
}

std::ostream &CStringStream::getOutputStream()
{
    return m_stream;
}

void CStringStream::close()
{
}

std::string CStringStream::getString() const
{
    return m_stream.str();
}

}  // namespace velm
