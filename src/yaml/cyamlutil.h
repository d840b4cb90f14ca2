// Static helpers of the YAML layer: casts between the pointer types of the
// test object model; and the translation of collection styles between the
// emitter interface and the engine.
#pragma once

#include <memory>

#include "core/iexception.h"
#include "yaml/cyamlobject.h"

namespace velm {

class CTestBase;
class CTestBaseList;
typedef std::shared_ptr<CTestBase> CTestBaseSPtr;
typedef std::shared_ptr<CTestBaseList> CTestBaseListSPtr;

class CYAMLUtil {
public:
    // The record and list casts are templates so that this layer needs only
    // the declarations of the test model's classes; they are complete
    // wherever the test model calls them.
    template <class TestBase = CTestBase>
    static std::shared_ptr<TestBase> cto2ctb(const CTestObjectSPtr &object)
    {
        return castOrThrow<TestBase>(object, "dynamic_pointer_cast 'cto2ctb()' failed!");
    }
    template <class TestBaseList = CTestBaseList>
    static std::shared_ptr<TestBaseList> cto2ctbl(const CTestObjectSPtr &object)
    {
        return castOrThrow<TestBaseList>(object, "dynamic_pointer_cast 'cto2ctbl()' failed!");
    }
    static CYAMLObjectSPtr cto2cyo(const CTestObjectSPtr &object);
    // An empty pointer counts as an instance, as the casts pass it.
    template <class TestBase = CTestBase>
    static bool isInstanceOfCtb(const CTestObjectSPtr &object)
    {
        return !object || std::dynamic_pointer_cast<TestBase>(object) != nullptr;
    }
    template <class TestBaseList = CTestBaseList>
    static bool isInstanceOfCtbList(const CTestObjectSPtr &object)
    {
        return !object || std::dynamic_pointer_cast<TestBaseList>(object) != nullptr;
    }

private:
    template <class Target>
    static std::shared_ptr<Target> castOrThrow(const CTestObjectSPtr &object, const char *message)
    {
        if (!object)
            return std::shared_ptr<Target>();
        std::shared_ptr<Target> result = std::dynamic_pointer_cast<Target>(object);
        if (!result)
            throw IllegalStateException(message, __FILE__, __LINE__, VELM_FUNC);
        return result;
    }
};

// Collection styles as the emitter interface numbers them (any 0, flow 1,
// block 2) against the engine's (any 0, block 1, flow 2); other numbers give
// any. The translation is its own inverse.
int emitterToEngineStyle(int emitterStyle);
int engineToEmitterStyle(int engineStyle);

} // namespace velm
