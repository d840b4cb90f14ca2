// A test's analyzer document that records already: the run waits only until
// the document is loaded, never for the end of a recording that goes on. In
// append mode the recording goes on into the test; in update mode it ends
// and the test's starts anew. A wait that the test's time-out ends names
// the document, and before the test began it says that the test did not.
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
// it fails its test instead of hanging it.
struct SNeverEnds {
    static std::chrono::steady_clock::time_point start;
    static bool check() { return std::chrono::steady_clock::now() - start > std::chrono::seconds(60); }
};
std::chrono::steady_clock::time_point SNeverEnds::start;

class RecordingDocumentTest : public RunnerFixture {
protected:
    void SetUp() override
    {
        RunnerFixture::SetUp();
        SNeverEnds::start = std::chrono::steady_clock::now();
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

struct STimeOutCase {
    const char *name;
    // Makes the document load for good: before the run or once it stops.
    bool isBeforeTheRun;
    std::string message;
};

// A document that never loads: the test's time-out ends the wait and the
// error names the document; before the test began it says so instead of
// blaming the test.
TEST_F(RecordingDocumentTest, TheTimeOutEndsTheWaitForADocumentAndNamesIt)
{
    const STimeOutCase cases[] = {
        {"while the test is set up", true, CTestCase::MSG_DOCUMENT_NOT_LOADED},
        {"after the test's function returned", false, CTestCase::MSG_TEST_TIMED_OUT},
    };
    for (const STimeOutCase &each : cases) {
        for (const char *openMode : {"a", "u"}) {
            SCOPED_TRACE(std::string(each.name) + ", open mode " + openMode);
            CAnalyzerDocControllerSPtr document = recordingDocument();
            ASSERT_TRUE(m_sim.setDocumentBusy(m_ide.processId, 0xFFFFFFFF));
            if (each.isBeforeTheRun) {
                document->stopSampling();
                ASSERT_TRUE(document->isBusy());
            } else {
                document->abort();
            }
            CTestSpecificationSPtr testSpec = spec(coverageTest(openMode, "testTimeout: 300\n"));
            StrVector results;
            const TimeoutException e = raised<TimeoutException>([&] { m_runner->runTest(testSpec, results); });
            EXPECT_EQ(each.message, e.getDescription());
            EXPECT_EQ(DOCUMENT, dataItem(e, "document"));
            EXPECT_EQ("300 ms", dataItem(e, "testTimeout"));
            EXPECT_EQ(0u, m_runner->getTestResults()->getExceptionString().find(each.message));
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
