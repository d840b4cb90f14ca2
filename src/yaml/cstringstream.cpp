/*
 * Collects text in a buffer that a std::ostream writes to, so text from write and text put into
 * getOutputStream land in one place, in order. The storage moves between buffers through a
 * thread-local spare: the constructor swaps it in, the destructor offers it back. Its old bytes
 * are not cleared, so the put area alone tells what belongs to the current text.
 */
#include "yaml/cstringstream.h"

#include <algorithm>
#include <cstring>

namespace velm {

namespace {

const size_t MIN_STORAGE = 4096;
// Larger storage is freed rather than kept for the thread's next stream.
const size_t MAX_SPARE_STORAGE = 16u * 1024u * 1024u;

struct SSpareStorage {
    std::string storage;
    bool isAlive = true;

    ~SSpareStorage() { isAlive = false; }
};

SSpareStorage &spareStorage()
{
    thread_local SSpareStorage spare;
    return spare;
}

}  // namespace

CStringStream::CTextBuffer::CTextBuffer()
{
    SSpareStorage &spare = spareStorage();
    // The swap leaves the spare empty, so a second stream open on the same thread starts without
    // storage.
    if (spare.isAlive)
        m_storage.swap(spare.storage);
    setp(&m_storage[0], &m_storage[0] + m_storage.size());
}

CStringStream::CTextBuffer::~CTextBuffer()
{
    SSpareStorage &spare = spareStorage();
    if (spare.isAlive && m_storage.size() <= MAX_SPARE_STORAGE &&
        m_storage.size() > spare.storage.size())
        spare.storage.swap(m_storage);
}

std::string CStringStream::CTextBuffer::text() const
{
    return std::string(pbase(), pptr());
}

void CStringStream::CTextBuffer::grow(size_t count)
{
    const size_t used = static_cast<size_t>(pptr() - pbase());
    // An empty buffer asked for 10 characters gets 4096; with 4096 used and 10000 more wanted,
    // 4096, 8192 and 14096 compete and 14096 wins.
    const size_t size = std::max({MIN_STORAGE, 2 * m_storage.size(), used + count});
    m_storage.resize(size);
    // setp puts pptr back to the start, so advance has to restore the position measured before the
    // resize.
    setp(&m_storage[0], &m_storage[0] + m_storage.size());
    advance(used);
}

void CStringStream::CTextBuffer::advance(size_t count)
{
    // pbump takes an int.
    while (count > 0) {
        const size_t step = std::min<size_t>(count, 1u << 30);
        pbump(static_cast<int>(step));
        count -= step;
    }
}

CStringStream::CTextBuffer::int_type CStringStream::CTextBuffer::overflow(int_type c)
{
    // An eof carries no character; not_eof reports success without writing.
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    grow(1);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize CStringStream::CTextBuffer::xsputn(const char *text, std::streamsize count)
{
    if (count <= 0)
        return 0;
    const size_t length = static_cast<size_t>(count);
    if (static_cast<size_t>(epptr() - pptr()) < length)
        grow(length);
    std::memcpy(pptr(), text, length);
    advance(length);
    return count;
}

CStringStream::CStringStream()
    : m_stream(&m_buffer)
{
}

CStringStream::~CStringStream() = default;

void CStringStream::write(const std::string &text)
{
    m_stream.write(text.data(), static_cast<std::streamsize>(text.size()));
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
    return m_buffer.text();
}

}  // namespace velm
