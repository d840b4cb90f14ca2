// Profiler areas as a test file names them, run end to end through
// CTestCase::runTest on the simulator: every way of naming a function or a
// variable finds what the run measured for it, and a state variable's value
// is found as the C source writes it, whatever the variable's width and
// signedness.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../controllers/targetfixture.h"
#include "controllers/cdebugfacade.h"
#include "controllers/cloadercontroller.h"
#include "execution/ctestcase.h"
#include "results/cprofilertestresult.h"
#include "results/ctestresult.h"
#include "testspec/ctestspecification.h"

namespace velm {
namespace test {
namespace profiler_areanames_test {

const char LIST_FILE[] = "app.lst";

// a.c and b.c each have a static helper and a static counter; run() calls
// a.c's helper and the global twice() once and writes every variable once.
const char A_SOURCE[] =
    "static int helper(int x)\n"
    "{\n"
    "    return x + 1;\n"
    "}\n"
    "static int counter;\n"
    "int total;\n"
    "signed char small;\n"
    "short half;\n"
    "int whole;\n"
    "long long wide;\n"
    "unsigned char ubyte;\n"
    "unsigned short uhalf;\n"
    "int twice(int x)\n"
    "{\n"
    "    return 2 * x;\n"
    "}\n"
    "int run(int x)\n"
    "{\n"
    "    counter = helper(x);\n"
    "    total = twice(counter);\n"
    "    small = -3;\n"
    "    half = -5;\n"
    "    whole = -7;\n"
    "    wide = -9;\n"
    "    ubyte = 200;\n"
    "    uhalf = 65000;\n"
    "    return total;\n"
    "}\n"
    "int main(void)\n"
    "{\n"
    "    return 0;\n"
    "}\n";
const char B_SOURCE[] =
    "static int helper(int x)\n"
    "{\n"
    "    return x + 2;\n"
    "}\n"
    "static int counter;\n"
    "int other(int x)\n"
    "{\n"
    "    counter = helper(x);\n"
    "    return counter;\n"
    "}\n";

class ProfilerAreaNamesTest : public TargetFixture {
protected:
    void SetUp() override
    {
        TargetFixture::SetUp();
        m_folder.write("a.c", A_SOURCE);
        m_folder.write("b.c", B_SOURCE);
        m_folder.write(LIST_FILE, "a.c\nb.c\n");
        CDebugFacade facade(m_connection);
        CLoaderController &loader = facade.getLoaderController();
        loader.clearDownloadList(CLoaderController::DLIST_PRIMARY);
        loader.addToDownloadList(CLoaderController::DLIST_PRIMARY, LIST_FILE, false, "");
        facade.download();
        m_runner = std::make_shared<CTestCase>(m_connection);
    }

    CTestResultSPtr run(const std::string &areas)
    {
        CTestSpecificationSPtr spec = CTestSpecification::parseTestSpec(
            "func: [run, [1], rv]\nassert: {expressions: [rv == 4]}\n"
            "analyzer:\n  runMode: start\n  document: names.trd\n  openMode: w\n"
            "  profiler:\n    isActive: true\n" + areas);
        StrVector results;
        m_runner->runTest(spec, results);
        return m_runner->getTestResults();
    }

    CTestCaseSPtr m_runner;
};

// The key under which the runner keeps an area: its name with the download
// file, unless it names one already.
std::string keyOf(const std::string &name)
{
    return name.find(",,") != std::string::npos ? name : name + ",," + LIST_FILE;
}

TEST_F(ProfilerAreaNamesTest, EveryFormOfAnAreasNameFindsItsOneHit)
{
    const struct {
        bool m_isCode;
        const char *m_pszSymbol;
    } symbols[] = {
        {true, "helper"},    // static, with a twin in b.c
        {true, "twice"},     // global
        {false, "counter"},  // static, with a twin in b.c
        {false, "total"},    // global
    };
    for (const auto &symbol : symbols) {
        const std::string name = symbol.m_pszSymbol;
        for (const std::string &form : {name, name + ",," + LIST_FILE, "\"a.c\"#" + name,
                                        "\"a.c\"#" + name + ",," + LIST_FILE}) {
            SCOPED_TRACE(form);
            const std::string area = "    " + std::string(symbol.m_isCode ? "codeAreas" : "dataAreas") +
                                     ":\n    - {name: '" + form + "', hits: [1, 1]}\n";
            const CTestResultSPtr result = run(area);
            ASSERT_TRUE(result);
            EXPECT_EQ("", result->getExceptionString());
            const CProfilerTestResultSPtr measured = symbol.m_isCode ? result->getProfilerCodeResult(keyOf(form))
                                                                     : result->getProfilerDataResult(keyOf(form));
            ASSERT_TRUE(measured);
            EXPECT_EQ("1", measured->getMeasuredHits());
            EXPECT_FALSE(result->isError()) << result->toString();
        }
    }
}

TEST_F(ProfilerAreaNamesTest, AStateIsFoundByItsValueAsTheSourceWritesIt)
{
    const struct {
        const char *m_pszVariable;
        const char *m_pszValue;
    } states[] = {
        {"small", "-3"}, {"half", "-5"}, {"whole", "-7"}, {"wide", "-9"}, {"ubyte", "200"}, {"uhalf", "65000"},
    };
    for (const auto &state : states) {
        SCOPED_TRACE(state.m_pszVariable);
        const CTestResultSPtr result =
            run(std::string("    dataAreas:\n    - {name: ") + state.m_pszVariable + ", value: '" +
                state.m_pszValue + "', hits: [1, 1]}\n");
        ASSERT_TRUE(result);
        EXPECT_EQ("", result->getExceptionString());
        const CProfilerTestResultSPtr measured =
            result->getProfilerDataResult(keyOf(state.m_pszVariable) + "%" + state.m_pszValue);
        ASSERT_TRUE(measured);
        EXPECT_EQ("1", measured->getMeasuredHits());
        EXPECT_FALSE(result->isError()) << result->toString();
    }
}

}  // namespace profiler_areanames_test
}  // namespace test
}  // namespace velm
