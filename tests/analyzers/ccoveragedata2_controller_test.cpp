// The reader made from a coverage controller: the document exported first,
// a relative name taken in the IDE's workspace folder, and the process's
// current folder the same afterwards on every path.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "analyzers/ccoveragecontroller2.h"
#include "analyzers/ccoveragedata2.h"
#include "core/cpath.h"
#include "covfixture.h"
#include "../support/scratchfolder.h"

using namespace velm;
using namespace velm::test;

namespace ccoveragedata2_controller_test {
namespace {

typedef CCoverageStatistic2 S;

const char PROGRAM[] = "int twice(int x)\n{\n    return x * 2;\n}\nint main(void)\n{\n    return twice(3);\n}\n";

class CoverageDataFromController : public CoverageTest {
protected:
    void SetUp() override
    {
        CoverageTest::SetUp();
        load(PROGRAM);
        m_cov = std::make_shared<CCoverageController2>(m_connection, "factory.trd", "w");
        const int trigger = m_cov->createTrigger("run");
        m_cov->select(trigger);
        m_cov->start();
        runToEnd();
        m_cov->stop();
        ASSERT_TRUE(m_cov->waitUntilLoaded(3000, 10));
        m_previousDir = CPath::cd(m_here.path());
    }
    void TearDown() override
    {
        CPath::cd(m_previousDir);
        m_cov.reset();
        CoverageTest::TearDown();
    }

    testsupport::CScratchFolder m_here;
    std::string m_previousDir;
    CCoverageController2SPtr m_cov;
};

TEST_F(CoverageDataFromController, ARelativeNameIsReadInTheWorkspace)
{
    for (bool complete : {true, false}) {
        SCOPED_TRACE(complete ? "complete" : "streaming");
        CCoverageData2SPtr data = CCoverageData2::createInstance(m_cov, "factory_export.xml", complete);
        EXPECT_EQ(m_here.path(), CPath::getCurrentDir());
        CCoverageStatistic2SPtr twice = data->getStatistic(S::EFunction, "twice");
        ASSERT_TRUE(twice);
        EXPECT_GT(twice->getLinesExecuted(), 0);
        EXPECT_TRUE(m_here.names().empty()); // written in the workspace, not here
    }
}

// Every form of name means the file the IDE wrote: a relative one in its
// workspace folder, whatever the separators, an absolute one where it says.
TEST_F(CoverageDataFromController, EachFormOfNameIsReadWhereTheIDEWroteIt)
{
    testsupport::CScratchFolder elsewhere;
    std::filesystem::create_directories(m_folder.path() + "/sub");
    std::string backslashed = elsewhere.path() + "/back.xml";
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    const struct {
        std::string name;
        std::string written;
    } cases[] = {
        {"sub/slashed.xml", m_folder.path() + "/sub/slashed.xml"},
        {"sub\\windows.xml", m_folder.path() + "/sub/windows.xml"},
        {"./sub/../dotted.xml", m_folder.path() + "/dotted.xml"},
        {elsewhere.path() + "/absolute.xml", elsewhere.path() + "/absolute.xml"},
        {backslashed, elsewhere.path() + "/back.xml"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CCoverageData2SPtr data = CCoverageData2::createInstance(m_cov, c.name, true);
        EXPECT_TRUE(std::filesystem::exists(c.written));
        ASSERT_TRUE(data->getStatistic(S::EFunction, "twice"));
        EXPECT_EQ(m_here.path(), CPath::getCurrentDir());
        EXPECT_TRUE(m_here.names().empty());
    }
}

TEST_F(CoverageDataFromController, TheCurrentFolderIsRestoredOnFailures)
{
    struct SCase {
        const char *name;
        std::function<void()> plan;
        const char *description;
    };
    const SCase cases[] = {
        // The status queries and the export succeed without doing anything:
        // there is no file to read.
        {"parse fails", [this] { answerNext(S_OK, 3); }, "Can't open XML file or parsing error!"},
        // The first document call fails: the export does.
        {"export fails", [this] { answerNext(E_FAIL); }, "E_FAIL: velmora.connect call failed. / "},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        c.plan();
        try {
            CCoverageData2::createInstance(m_cov, "missing_export.xml", true);
            ADD_FAILURE() << "nothing thrown";
        } catch (const IException &e) {
            EXPECT_EQ(c.description, e.getDescription());
        }
        EXPECT_EQ(m_here.path(), CPath::getCurrentDir());
    }
    EXPECT_THROW(CCoverageData2::createInstance(CCoverageController2SPtr(), "x.xml", true),
                 IllegalArgumentException);
}

} // namespace
} // namespace ccoveragedata2_controller_test
