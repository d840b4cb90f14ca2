/*
 * Builds YAML, XML and CSV emitters with make_shared, one allocation each; the XML emitter is
 * returned as its own type, CXMLEmitterSPtr, and the other two behind the common IEmitterSPtr.
 */
#include "yaml/emitterfactory.h"

#include <memory>

#include "yaml/ccsvemitter.h"
#include "yaml/cyamlemitter.h"

namespace velm {

IEmitterSPtr EmitterFactory::createYamlEmitter(IStreamSPtr &stream)
{
    return std::make_shared<CYAMLEmitter>(stream);
}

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
