// A text sink that collects everything written into a string.
#pragma once

#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

#include "yaml/istream.h"

namespace velm {

class CStringStream : public IStream {
public:
    CStringStream();
    ~CStringStream() override;
    CStringStream(const CStringStream &) = delete;
    CStringStream &operator=(const CStringStream &) = delete;

    void write(const std::string &text) override;
    std::ostream &getOutputStream() override;
    // The text stays readable after close.
    void close() override;

    std::string getString() const;

private:
    // Writes into storage taken over from the string stream that ended last
    // on this thread and hands it on when it ends: the storage of a large
    // text goes back to the system when freed, and growing a fresh one for
    // every document costs more than writing the document.
    class CTextBuffer : public std::streambuf {
    public:
        CTextBuffer();
        ~CTextBuffer() override;

        std::string text() const;

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char *text, std::streamsize count) override;

    private:
        // Makes room for at least count more characters.
        void grow(size_t count);
        void advance(size_t count);

        // Sized to its capacity; the text is the put area up to pptr().
        std::string m_storage;
    };

    CTextBuffer m_buffer;
    std::ostream m_stream;
};

typedef std::shared_ptr<CStringStream> CStringStreamSPtr;

}  // namespace velm
