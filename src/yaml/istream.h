// The text sink of an emitter: a file or a string.
#pragma once

#include <memory>
#include <ostream>
#include <string>

namespace velm {

class IStream {
public:
    virtual ~IStream() = default;

    // Appends the text.
    virtual void write(const std::string &text) = 0;
    // The standard stream that the sink wraps; the emitters write into it
    // directly.
    virtual std::ostream &getOutputStream() = 0;
    // Ends the sink.
    virtual void close() = 0;
};

typedef std::shared_ptr<IStream> IStreamSPtr;

}  // namespace velm
