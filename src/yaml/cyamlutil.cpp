#include "yaml/cyamlutil.h"

namespace velm {

CYAMLObjectSPtr CYAMLUtil::cto2cyo(const CTestObjectSPtr &object)
{
    return castOrThrow<CYAMLObject>(object, "dynamic_pointer_cast 'cto2cyo()' failed!");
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
