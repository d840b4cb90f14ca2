// Makes the emitters over a stream; every result is a new emitter held by a
// shared pointer.
#pragma once

#include <string>

#include "yaml/cxmlemitter.h"
#include "yaml/iemitter.h"
#include "yaml/istream.h"

namespace velm {

class EmitterFactory {
public:
    static IEmitterSPtr createYamlEmitter(IStreamSPtr &stream);
    static CXMLEmitterSPtr createXMLEmitter(IStreamSPtr &stream);
    // The stream may be empty: the emitter then keeps its table for getRow.
    static IEmitterSPtr createCSVEmitter(IStreamSPtr &stream, const std::string &separator,
                                         bool isHeaderLine);
};

}  // namespace velm
