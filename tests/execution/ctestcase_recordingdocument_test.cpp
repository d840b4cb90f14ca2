// A test's analyzer document that records already: the run waits only until
// the document is loaded, never for the end of a recording that goes on. In
// append mode the recording goes on into the test; in update mode it ends
// and the test's starts anew. Before the test began, the test's time-out
// ends a wait for a document that does not load, naming the document and
// saying that the test did not begin; once its function returned, the
// time-out has nothing more to count and only Ctrl-C ends such a wait.
// Every wait of the runner for a document passes one door
// (waitForDocumentLoaded): a scan of the runner's sources fails on a wait
// for the end of a recording (waitUntilLoaded) past it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "../sim/sourcescan.h"
#include "analyzerrunsupport.h"
#include "core/cinterruptcheck.h"
#include "ctestcase_runfixture.h"

namespace velm {
namespace test {
namespace {

const char DOCUMENT[] = "rec.trd";

// A run that waits without end is interrupted after a long while, so that
// it fails its test instead of hanging it; a test that stands in for Ctrl-C
// shortens the while. Answers yes once, as a script's check does.
struct SNeverEnds {
    static std::chrono::steady_clock::time_point start;
    static std::chrono::milliseconds limit;
    static bool isRaised;
    static bool check()
    {
        if (isRaised) {
            return false;
        }
        isRaised = std::chrono::steady_clock::now() - start > limit;
        return isRaised;
    }
    static void restart(std::chrono::milliseconds newLimit)
    {
        start = std::chrono::steady_clock::now();
        limit = newLimit;
        isRaised = false;
    }
};
std::chrono::steady_clock::time_point SNeverEnds::start;
std::chrono::milliseconds SNeverEnds::limit;
bool SNeverEnds::isRaised = false;
const std::chrono::milliseconds NEVER_ENDS_LIMIT(60000);

class RecordingDocumentTest : public RunnerFixture {
protected:
    void SetUp() override
    {
        RunnerFixture::SetUp();
        SNeverEnds::restart(NEVER_ENDS_LIMIT);
        CInterruptCheck::install(&SNeverEnds::check);
    }
    void TearDown() override
    {
        CInterruptCheck::install(nullptr);
        RunnerFixture::TearDown();
    }

    static std::string coverageTest(const std::string &openMode, const std::string &more = "")
    {
        return "id: rec\nfunc: [addOne, [4], rv]\nassert: {expressions: [rv == 5]}\n" + more +
               "analyzer: {runMode: start, document: " + DOCUMENT + ", openMode: " + openMode +
               ", coverage: {isActive: true}}";
    }

    // The document, open in the IDE and recording.
    CAnalyzerDocControllerSPtr recordingDocument()
    {
        CAnalyzerDocControllerSPtr document =
            std::make_shared<CAnalyzerDocController>(m_connection, CAnalyzerDocController::ANALYZER, DOCUMENT, "w");
        document->start();
        EXPECT_TRUE(document->isActive());
        return document;
    }
};

struct SRecordingCase {
    const char *openMode;
    // The document calls of the run, status queries left out: append mode
    // leaves the recording as it goes; update mode ends it and starts the
    // test's.
    const char *actions;
};

TEST_F(RecordingDocumentTest, ARunOnADocumentThatRecordsEnds)
{
    const SRecordingCase cases[] = {
        {"a", "open open stop export"},
        {"u", "open open stop start stop export"},
    };
    for (const SRecordingCase &each : cases) {
        SCOPED_TRACE(std::string("open mode ") + each.openMode);
        CAnalyzerDocControllerSPtr document = recordingDocument();
        m_sim.clearJournal();
        CTestSpecificationSPtr testSpec = spec(coverageTest(each.openMode));
        StrVector results;
        m_runner->runTest(testSpec, results);
        EXPECT_FALSE(m_runner->getTestResults()->isError()) << m_runner->getTestResults()->toString();
        EXPECT_EQ("5", m_runner->getHostVars()->getValue("${_rv}"));
        EXPECT_EQ(each.actions, documentActions(m_sim.journal(), DOCUMENT));
        EXPECT_FALSE(document->isBusy());
    }
}

// The configuration made twice, as a script that runs the steps may: the
// second finds the document recording.
TEST_F(RecordingDocumentTest, ConfiguringTheAnalyzerTwiceEnds)
{
    const SRecordingCase cases[] = {
        {"a", "open open"},
        {"u", "open open stop start"},
    };
    for (const SRecordingCase &each : cases) {
        SCOPED_TRACE(std::string("open mode ") + each.openMode);
        recordingDocument();
        CTestSpecificationSPtr testSpec = spec(coverageTest(each.openMode));
        m_runner->runTest_init_target(testSpec, false, false);
        m_runner->configureTraceCvrgProf(testSpec, true);
        m_sim.clearJournal();
        m_runner->configureTraceCvrgProf(testSpec, true);
        EXPECT_EQ(each.actions, documentActions(m_sim.journal(), DOCUMENT));
        CAnalyzerDocController document(m_connection, CAnalyzerDocController::ANALYZER, DOCUMENT, "u");
        EXPECT_TRUE(document.isActive());
        m_runner->handleException();
        m_runner->getTestController()->setTestBatchNS(false);
    }
}

// A document that never loads. While the test is set up, the test's
// time-out ends the wait and the error names the document, saying that the
// test did not begin instead of blaming it. After the function returned the
// time-out no longer counts: Ctrl-C ends the wait.
TEST_F(RecordingDocumentTest, TheTimeOutEndsTheWaitForADocumentBeforeTheTestAndCtrlCAfterIt)
{
    for (bool isBeforeTheRun : {true, false}) {
        for (const char *openMode : {"a", "u"}) {
            SCOPED_TRACE(std::string(isBeforeTheRun ? "while the test is set up" : "after the function returned") +
                         ", open mode " + openMode);
            CAnalyzerDocControllerSPtr document = recordingDocument();
            ASSERT_TRUE(m_sim.setDocumentBusy(m_ide.processId, 0xFFFFFFFF));
            if (isBeforeTheRun) {
                document->stopSampling();
                ASSERT_TRUE(document->isBusy());
            } else {
                document->abort();
            }
            CTestSpecificationSPtr testSpec = spec(coverageTest(openMode, "testTimeout: 300\n"));
            StrVector results;
            if (isBeforeTheRun) {
                const TimeoutException e = raised<TimeoutException>([&] { m_runner->runTest(testSpec, results); });
                EXPECT_EQ(CTestCase::MSG_DOCUMENT_NOT_LOADED, e.getDescription());
                EXPECT_EQ(DOCUMENT, dataItem(e, "document"));
                EXPECT_EQ("300 ms", dataItem(e, "testTimeout"));
            } else {
                // Ctrl-C, long after the time-out passed.
                SNeverEnds::restart(std::chrono::milliseconds(1500));
                const InterruptedException e =
                    raised<InterruptedException>([&] { m_runner->runTest(testSpec, results); });
                EXPECT_EQ(CInterruptCheck::MSG_INTERRUPTED, e.getDescription());
                EXPECT_TRUE(SNeverEnds::isRaised);
                SNeverEnds::restart(NEVER_ENDS_LIMIT);
            }
            EXPECT_EQ(0u, m_runner->getTestResults()->getExceptionString().find(
                              isBeforeTheRun ? CTestCase::MSG_DOCUMENT_NOT_LOADED : CInterruptCheck::MSG_INTERRUPTED));
            ASSERT_TRUE(m_sim.setDocumentBusy(m_ide.processId, 0));
            document->abort();
        }
    }
}

// The waits for a document's idle state in one source's code: "name at
// line n" for each call of waitUntilLoaded, a member's or not.
std::vector<std::string> idleWaits(const std::string &code)
{
    std::vector<std::string> found;
    const std::vector<sourcescan::Token> all = sourcescan::tokens(code);
    for (size_t i = 0; i + 1 < all.size(); ++i) {
        if (all[i].m_isName && all[i].m_strText == "waitUntilLoaded" && all[i + 1].m_strText == "(") {
            found.push_back("waitUntilLoaded at line " + std::to_string(sourcescan::lineOf(code, all[i].m_offset)));
        }
    }
    return found;
}

TEST(RecordingDocumentScanTest, TheScanFindsEveryWaitForTheIdleStateAndNoLookAlike)
{
    const struct {
        const char *m_pszName;
        const char *m_pszCode;
        std::vector<std::string> m_found;
    } cases[] = {
        {"a member's wait", "document.waitUntilLoaded(0, 100, false);", {"waitUntilLoaded at line 1"}},
        {"a wait through a pointer", "\nm_coverageCtrl->waitUntilLoaded(limit);", {"waitUntilLoaded at line 2"}},
        {"a wait in a lambda", "auto wait = [](CAnalyzerDocController &d) { d.waitUntilLoaded(); };",
         {"waitUntilLoaded at line 1"}},
        {"the door", "waitForDocumentLoaded(document, 0, 100);", {}},
        {"the runner's own wait", "waitUntilDocumentLoaded(*m_analyzerDoc, 100);", {}},
        {"names in comments and texts", "// waitUntilLoaded(0)\nconst char *t = \"waitUntilLoaded(1)\";", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        EXPECT_EQ(c.m_found, idleWaits(sourcescan::stripped(c.m_pszCode)));
    }
}

TEST(RecordingDocumentScanTest, TheRunnerWaitsForADocumentOnlyThroughTheDoor)
{
    const std::vector<sourcescan::SourceFile> sources = sourcescan::sourcesBelow(VELM_SOURCE_DIR "/src/execution");
    ASSERT_FALSE(sources.empty());
    for (const sourcescan::SourceFile &source : sources) {
        SCOPED_TRACE(source.m_strPath);
        EXPECT_EQ(std::vector<std::string>(), idleWaits(source.m_strCode));
    }
}

}  // namespace
}  // namespace test
}  // namespace velm
