#include "yaml/emitterfactory.h"

#include <memory>

#include "yaml/ccsvemitter.h"

namespace velm {

CXMLEmitterSPtr EmitterFactory::createXMLEmitter(IStreamSPtr &stream)
{
    return std::make_shared<CXMLEmitter>(stream);
}

IEmitterSPtr EmitterFactory::createCSVEmitter(IStreamSPtr &stream, const std::string &separator,
                                              bool isHeaderLine)
{
    return std::make_shared<CCSVEmitter>(stream, separator, isHeaderLine);
}

}  // namespace velm
