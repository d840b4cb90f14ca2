// A persistent variable that one test leaves for the next is gone once the
// target was reset or given a program between them, by the script or by the
// bench's testCaseTargetInit: the next test that reads it ends as an error
// naming it, never with what the reset left in its storage.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "controllers/cdebugfacade.h"
#include "core/iexception.h"
#include "ctestcase_runfixture.h"
#include "results/ctestbench.h"
#include "testspec/ctestcasetargetinitconfig.h"

namespace velm {
namespace test {
namespace ctestcase_persistentrestart_test {

const char KEEP[] = "id: keep\nfunc: [addOne, [1], rv]\npersistVars: {decl: {kept: int}}\ninit: {kept: 7}\n"
                    "assert: {expressions: [kept == 7]}";
// What a reset leaves in the variable's storage: it must not pass.
const char READ_ZERO[] = "id: read\nfunc: [addOne, [1], rv]\nassert: {expressions: [kept == 0]}";

class PersistentRestartTest : public RunnerFixture {
protected:
    // A download takes the program from the IDE's download list: there once.
    void SetUp() override
    {
        RunnerFixture::SetUp();
        loadListed("runner.c", readText(runnerProgramPath()));
    }

    // Prepares the target as a bench's env asks before each test.
    void prepare(const std::string &testCaseTargetInit)
    {
        CTestCaseTargetInitConfigSPtr config =
            CTestBench::parse("env:\n  coreIds: [main]\n  testCaseTargetInit: " + testCaseTargetInit + "\n")
                ->getTestEnvironmentConfig(true)
                ->getTestCaseTargetInitConfig(true);
        CTestBench::execTestCaseInitSequence(config, m_connection, std::make_shared<CDebugFacade>(m_connection), 5000,
                                             false);
    }
};

TEST_F(PersistentRestartTest, AReadAfterAResetOrADownloadIsAnErrorNamingTheVariable)
{
    struct Case {
        const char *m_pszName;
        std::function<void()> m_restart;
    };
    const Case cases[] = {
        {"a reset", [this] { CDebugFacade(m_connection).reset(); }},
        {"a download", [this] { CDebugFacade(m_connection).download(); }},
        {"resetOnTCInit", [this] { prepare("{resetOnTCInit: true}"); }},
        {"downloadOnTCInit", [this] { prepare("{downloadOnTCInit: true}"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        CTestResultSPtr kept = run(KEEP);
        ASSERT_FALSE(kept->isError()) << kept->toString();
        c.m_restart();
        const IException e = raised<IException>([this] { run(READ_ZERO); });
        EXPECT_NE(std::string::npos, e.toString().find("'kept' undeclared")) << e.toString();
        CTestResultSPtr read = m_runner->getTestResults();
        EXPECT_TRUE(read->isException());
        EXPECT_TRUE(read->isError());
        EXPECT_NE(std::string::npos, read->getExceptionString().find("'kept' undeclared"))
            << read->getExceptionString();
    }
}

}  // namespace ctestcase_persistentrestart_test
}  // namespace test
}  // namespace velm
