#include "yaml/cyamlutil.h"

#include "yaml/cyamlparser.h"
#include "yaml/cyamltestcontenthandler.h"

namespace velm {

CYAMLObjectSPtr CYAMLUtil::cto2cyo(const CTestObjectSPtr &object)
{
    // Only YAML values are of the YAML kinds: the kind spares the dynamic
    // cast of every read of a section's value.
    if (object && object->getTestObjType() <= CTestObject::EYAMLMap)
        return std::static_pointer_cast<CYAMLObject>(object);
    return castOrThrow<CYAMLObject>(object, "dynamic_pointer_cast 'cto2cyo()' failed!");
}

void CYAMLUtil::parseYAMLString(const ITestParserEventReceiverSPtr &receiver,
                                const std::string &yaml, int firstLine)
{
    CYAMLTestContentHandler handler(receiver);
    CYAMLParser parser;
    parser.setContentHandler(&handler);
    parser.parseString(yaml, firstLine);
}

void CYAMLUtil::parseYAMLFile(const ITestParserEventReceiverSPtr &receiver,
                              const std::string &fileName, int seekPosition)
{
    CYAMLTestContentHandler handler(receiver);
    CYAMLParser parser;
    parser.setContentHandler(&handler);
    // A file may hold several documents (appended one after the other);
    // one is read from the position on.
    parser.setFirstDocumentOnly(true);
    parser.parseFile(fileName, seekPosition);
}

int emitterToEngineStyle(int emitterStyle)
{
    switch (emitterStyle) {
    case 1:
        return 2;
    case 2:
        return 1;
    default:
        return 0;
    }
}

int engineToEmitterStyle(int engineStyle)
{
    return emitterToEngineStyle(engineStyle);
}

} // namespace velm
