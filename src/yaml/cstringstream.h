// A text sink that collects everything written into a string.
#pragma once

#include <memory>
#include <sstream>
#include <string>

#include "yaml/istream.h"

namespace velm {

class CStringStream : public IStream {
public:
    CStringStream() = default;

    void write(const std::string &text) override;
    std::ostream &getOutputStream() override;
    // The text stays readable after close.
    void close() override;

    std::string getString() const;

private:
    std::ostringstream m_stream;
};

typedef std::shared_ptr<CStringStream> CStringStreamSPtr;

}  // namespace velm
