// Static helpers of the YAML layer: casts between the pointer types of the
// test object model; and the translation of collection styles between the
// emitter interface and the engine.
#pragma once

#include <memory>
#include <string>

#include "core/iexception.h"
#include "core/cutil.h"
#include "yaml/cyamlobject.h"
#include "yaml/itestparsereventreceiver.h"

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

    // One YAML document of the text or of the file (read from the byte
    // position on) handed to the receiver. An error counts the text's first
    // line as firstLine.
    static void parseYAMLString(const ITestParserEventReceiverSPtr &receiver,
                                const std::string &yaml, int firstLine = 1);
    static void parseYAMLFile(const ITestParserEventReceiverSPtr &receiver,
                              const std::string &fileName, int seekPosition);

    // Dates, test IDs, names, texts and the validators of texts that are to
    // become one scalar, a list or a map (built with the test model, library
    // velm_testspec, as are the record functions below).
    static std::string getCurrentISODate();
    static std::string getCurrentISOTime();
    static std::string getSymbolsAllowedTestId();
    static bool isAllowedCharForTestId(char c);
    static std::string verifyTestId(const std::string &testId, const std::string &description);
    static std::string replaceInvalidChars(std::string text);
    static std::string join(const StrVector &elements, char separator);
    static std::string strVector2Str(const StrVector &texts);
    static std::string strStrMap2OrderedStr(const StrStrMap &map, const StrVector &keys, bool flow);
    static std::string strVectorVector2Str(const StrVector &keys, const StrVector &values,
                                           bool flow);
    static void verifyScalar(const std::string &scalar);
    static void verifyLimitedScalar(const std::string &scalar, const std::string &description);
    static void verifyList(const std::string &list);
    static void verifyListOfLimitedScalars(const std::string &list, const std::string &description);
    static void verifyMap(const std::string &map);

    // Records from YAML text; these need the test model and are built with
    // it (library velm_testspec).
    static void parseTestBase(const std::string &yaml, CTestBaseSPtr testBase);
    static void parseTestBaseList(const std::string &yaml, CTestBaseSPtr &testBase, int section);
    static void strVector2Sequence(CTestBaseSPtr &testBase, int section, const StrVector &texts);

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
