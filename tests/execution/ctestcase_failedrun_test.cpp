// Runs that raise: the result tells the failure, so that the report
// statistics and the three report writers count the test as an error; the
// specification's test time-out ends a test that never returns; a failing
// deletion of persistent variables still switches the test batch off.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../controllers/targetfixture.h"
#include "../support/exceptioncheck.h"
#include "../support/scratchfolder.h"
#include "controllers/cloadercontroller.h"
#include "execution/ctestcase.h"
#include "results/ctestbench.h"
#include "results/ctestreportcontainer.h"
#include "results/ctestresult.h"
#include "testspec/ctestreportconfig.h"
#include "testspec/ctestspecification.h"

namespace velm {
namespace test {
namespace {

// A user's module: a ring buffer, and a function that never returns.
// Line 3 (counted from 0) generates no code.
const char RING_BUFFER[] =
    "/* A ring buffer of four. */\n"  // 0
    "int rb_data[4];\n"               // 1
    "int rb_count;\n"                 // 2
    "\n"                              // 3
    "int rb_push(int value)\n"
    "{\n"
    "    if (rb_count == 4) {\n"
    "        return 0;\n"
    "    }\n"
    "    rb_data[rb_count] = value;\n"
    "    rb_count = rb_count + 1;\n"
    "    return 1;\n"
    "}\n"
    "\n"
    "int spin(int n)\n"
    "{\n"
    "    while (1) {\n"
    "        n = n + 1;\n"
    "    }\n"
    "    return n;\n"
    "}\n"
    "\n"
    "int main(void)\n"
    "{\n"
    "    return rb_push(1);\n"
    "}\n";

// The control code the runner sends to switch the IDE's test batch off.
const std::string TEST_BATCH_OFF = "21, ";

class FailedRunTest : public TargetFixture {
protected:
    void SetUp() override
    {
        TargetFixture::SetUp();
        m_programPath = m_folder.write("ringbuf.c", RING_BUFFER);
        m_sim.loadProgram(m_ide.processId, m_programPath, RING_BUFFER);
        CLoaderController loader(m_connection);
        loader.addToDownloadList(CLoaderController::DLIST_PRIMARY, m_programPath, false, "");
        m_runner = std::make_shared<CTestCase>(m_connection);
    }

    int testBatchOffCalls()
    {
        int found = 0;
        for (const std::string &args : calls("DuvalinkTest::Control")) {
            found += args.compare(0, TEST_BATCH_OFF.size(), TEST_BATCH_OFF) == 0 ? 1 : 0;
        }
        return found;
    }

    // Writes the container's report in the format and answers its text.
    std::string report(const CTestReportContainerSPtr &container, CTestReportConfig::EOutputFormat format,
                       const std::string &fileName)
    {
        CTestReportConfigSPtr config = std::make_shared<CTestReportConfig>();
        config->setYspecFileName(m_reports.file("tests.yaml"));
        config->setOutputFormat(format);
        config->setFileName(fileName);
        config->setXsltForFullReport(DEFAULT_XSLT_NAME);
        config->setCsvSeparator(";");
        config->setCsvHeaderLine(true);
        CTestBench::saveTestResults(container, config);
        return testsupport::readFile(m_reports.file(fileName));
    }

    std::string m_programPath;
    CTestCaseSPtr m_runner;
    testsupport::CScratchFolder m_reports;
};

// The part of a report's text from the first occurrence of start to the
// first occurrence of end after it.
std::string between(const std::string &text, const std::string &start, const std::string &end)
{
    const size_t from = text.find(start);
    if (from == std::string::npos) {
        return std::string();
    }
    const size_t to = text.find(end, from + start.size());
    return text.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// The fields of the CSV record that starts with the quoted first field; the
// header's names are the keys.
std::map<std::string, std::string> csvRecord(const std::string &text, const std::string &firstField)
{
    auto parse = [&text](size_t at) {
        std::vector<std::string> fields(1);
        bool isQuoted = false;
        for (; at < text.size(); ++at) {
            const char c = text[at];
            if (isQuoted) {
                if (c == '"' && at + 1 < text.size() && text[at + 1] == '"') {
                    fields.back() += '"';
                    ++at;
                } else if (c == '"') {
                    isQuoted = false;
                } else {
                    fields.back() += c;
                }
            } else if (c == '"') {
                isQuoted = true;
            } else if (c == ';') {
                fields.emplace_back();
            } else if (c == '\n') {
                break;
            }
        }
        return fields;
    };
    std::map<std::string, std::string> record;
    const size_t start = text.find("\n\"" + firstField + "\";");
    if (start == std::string::npos) {
        return record;
    }
    const std::vector<std::string> names = parse(0);
    const std::vector<std::string> values = parse(start + 1);
    for (size_t i = 0; i < names.size() && i < values.size(); ++i) {
        record[names[i]] = values[i];
    }
    return record;
}

// Each input a user meets makes the run raise; the result of that run is
// then an exception result that keeps what the run recorded, and the
// statistics and every report writer count it as an error.
TEST_F(FailedRunTest, ARunThatRaisedIsReportedAsAnError)
{
    const struct {
        const char *id;
        std::string yaml;
        // Texts the exception string holds: the headline and what names
        // the fault.
        std::vector<std::string> texts;
    } cases[] = {
        {"unknownFunction",
         "func: [rb_pusj, [1], rv]",
         {"TestCaseController creation failed!", "Function 'rb_pusj' not found."}},
        {"badAssert",
         "func: [rb_push, [1], rv]\nassert: {expressions: ['rv === 1']}\nlog: {after: [rb_count]}",
         {"Method 'evaluate()' failed for expression: 'rv === 1'", "expected expression"}},
        {"undeclaredName", "func: [rb_push, [1], rv]\nassert: {expressions: ['rb_cnt == 1']}",
         {"rb_cnt == 1", "'rb_cnt' undeclared"}},
        {"testPointWithoutCode",
         "func: [rb_push, [1], rv]\ntestPoints: [{tpId: tp, location: {resourceType: file, resourceName: '" +
             m_programPath + "', line: 3}}]",
         {CTestCase::MSG_TEST_POINT_WITHOUT_CODE, "__testPointId__: tp"}},
        {"uncreatableParameter", "func: [rb_push, [rb_nosuch], rv]", {"'rb_nosuch' undeclared"}},
    };
    CTestReportContainerSPtr container = std::make_shared<CTestReportContainer>();
    CTestReportStatistic statistic;
    std::vector<CTestSpecificationSPtr> specs;
    for (const auto &each : cases) {
        SCOPED_TRACE(each.id);
        // A passed run first, so that a result that was not replaced shows.
        CTestSpecificationSPtr passing = CTestSpecification::parseTestSpec("func: [rb_push, [2], rv]");
        StrVector results;
        m_runner->runTest(passing, results);
        ASSERT_FALSE(m_runner->getTestResults()->isError());

        CTestSpecificationSPtr testSpec =
            CTestSpecification::parseTestSpec(std::string("id: ") + each.id + "\n" + each.yaml);
        testsupport::raised<IException>([&] { m_runner->runTest(testSpec, results); });
        CTestResultSPtr result = m_runner->getTestResults();
        ASSERT_TRUE(result);
        // The run's own copy of the test.
        EXPECT_TRUE(testSpec->equalsData(result->getTestSpecification()));
        EXPECT_TRUE(result->isException());
        EXPECT_TRUE(result->isError());
        for (const std::string &text : each.texts) {
            EXPECT_NE(std::string::npos, result->getExceptionString().find(text)) << result->getExceptionString();
        }
        specs.push_back(testSpec);
        container->putTestResult(testSpec, result);
        statistic.analyzeResult(result);
    }
    ASSERT_EQ(5u, specs.size());
    // What the run recorded before it failed stays: the after log of the
    // run whose assertion could not be evaluated.
    StrVector variables, values;
    container->getTestResult(specs[1])->getLogResult(true)->getLog(variables, values,
                                                                    CLogResult::E_SECTION_AFTER_ASSIGN);
    EXPECT_EQ(StrVector{"rb_count"}, variables);

    EXPECT_EQ(5u, statistic.getErrors());
    EXPECT_EQ(0u, statistic.getFailures());

    const std::string xml = report(container, CTestReportConfig::FMT_XML, "report.xml");
    const std::string yaml = report(container, CTestReportConfig::FMT_YAML, "report.yaml");
    const std::string csv = report(container, CTestReportConfig::FMT_CSV, "report.csv");
    EXPECT_NE(std::string::npos, yaml.find("exceptionErrors: 5")) << yaml;
    for (size_t i = 0; i < specs.size(); ++i) {
        const auto &each = cases[i];
        SCOPED_TRACE(each.id);
        const std::string xmlResult = between(xml, std::string("<testId>") + each.id + "</testId>", "</testResult>");
        EXPECT_NE(std::string::npos, xmlResult.find("<isError>1</isError>")) << xmlResult;
        EXPECT_NE(std::string::npos, xmlResult.find("<isException>1</isException>")) << xmlResult;
        EXPECT_EQ(std::string::npos, xmlResult.find("<exceptionStr></exceptionStr>")) << xmlResult;

        const std::string yamlResult = between(yaml, std::string("testId: ") + each.id + "\n", "testResult:");
        EXPECT_NE(std::string::npos, yamlResult.find("isError: true")) << yamlResult;
        EXPECT_NE(std::string::npos, yamlResult.find("isException: true")) << yamlResult;

        std::map<std::string, std::string> record = csvRecord(csv, each.id);
        EXPECT_EQ("true", record["isError"]);
        EXPECT_EQ("true", record["isException"]);
        EXPECT_EQ(container->getTestResult(specs[i])->getExceptionString(), record["exceptionStr"]);
    }

    // queltCpp runs through the same path.
    testsupport::raised<IException>([&] { m_runner->queltCpp("func: [rb_pusj, [1], rv]"); });
    EXPECT_NE(std::string::npos, m_runner->getTestResults()->getExceptionString().find("rb_pusj"));
}

// With the argument 0 the specification's test time-out (milliseconds)
// applies; any other argument wins over it.
TEST_F(FailedRunTest, TheSpecificationsTestTimeoutAppliesWhenTheCallerGivesNone)
{
    const struct {
        const char *timeoutSection;
        int argument;
        const char *applied;
    } cases[] = {
        {"\ntestTimeout: 500", 0, "500"},
        {"", 0, "0"},
        {"\ntestTimeout: 500", 7000, "7000"},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(std::string(each.timeoutSection) + ", argument " + std::to_string(each.argument));
        m_sim.clearJournal();
        CTestSpecificationSPtr testSpec =
            CTestSpecification::parseTestSpec(std::string("func: [rb_push, [1], rv]") + each.timeoutSection);
        StrVector results;
        m_runner->runTest(testSpec, results, each.argument, false, CTestFilterSPtr());
        // Checked before the endless run below, which would not end without it.
        ASSERT_EQ(std::vector<std::string>{each.applied}, calls("DuvalinkTest::SetTestCaseTimeOut"));
    }

    // The target counts the time-out in its own cycles: a slow clock makes
    // 500 ms short.
    m_sim.setClock(m_ide.processId, 1000000);
    CTestSpecificationSPtr endless = CTestSpecification::parseTestSpec("func: [spin, [0], rv]\ntestTimeout: 500");
    StrVector results;
    IException e = testsupport::raised<IException>([&] { m_runner->runTest(endless, results); });
    EXPECT_EQ(CTestCase::MSG_TEST_NOT_ENDED, e.getDescription());
    EXPECT_EQ("stateTimeOut", dataItem(e, "testStatus"));
    CTestResultSPtr result = m_runner->getTestResults();
    EXPECT_TRUE(result->isException());
    EXPECT_NE(std::string::npos, result->getExceptionString().find(CTestCase::MSG_TEST_NOT_ENDED));
    EXPECT_NE(std::string::npos, result->getExceptionString().find("stateTimeOut"));
}

// A time-out that is no int is refused before the target is touched; the
// result then is a new one for this specification, not the previous run's.
TEST_F(FailedRunTest, ARefusedTestTimeoutGetsAResultOfItsOwn)
{
    CTestSpecificationSPtr passing = CTestSpecification::parseTestSpec("func: [rb_push, [1], rv]");
    StrVector results;
    m_runner->runTest(passing, results);
    m_sim.clearJournal();

    CTestSpecificationSPtr testSpec =
        CTestSpecification::parseTestSpec("func: [rb_push, [1], rv]\ntestTimeout: 99999999999");
    IllegalArgumentException e =
        testsupport::raised<IllegalArgumentException>([&] { m_runner->runTest(testSpec, results); });
    EXPECT_EQ("Test timeout does not fit an int!", e.getDescription());
    // Nothing of the previous run is cleaned up again.
    EXPECT_EQ("<none>", dataItem(e, "cleanupError"));
    EXPECT_TRUE(calls("DuvalinkTest::CreateTestCase").empty());
    EXPECT_TRUE(calls("DuvalinkTest::DestroyTestCase").empty());
    CTestResultSPtr result = m_runner->getTestResults();
    EXPECT_TRUE(testSpec->equalsData(result->getTestSpecification()));
    EXPECT_TRUE(result->isException());
    EXPECT_NE(std::string::npos, result->getExceptionString().find("99999999999"));
}

// Deleting persistent variables after a passed test fails: the run raises,
// the batch is switched off all the same, and the result tells the failure
// beside what the test recorded.
TEST_F(FailedRunTest, AFailingDeletionOfPersistentVariablesSwitchesTheBatchOff)
{
    CTestSpecificationSPtr testSpec = CTestSpecification::parseTestSpec(
        "func: [rb_push, [1], rv]\nassert: {expressions: [rv == 1]}\npersistVars: {delete: [nosuch]}");
    StrVector results;
    m_sim.clearJournal();
    testsupport::raised<IException>([&] { m_runner->runTest(testSpec, results); });
    EXPECT_EQ(1, testBatchOffCalls());
    CTestResultSPtr result = m_runner->getTestResults();
    EXPECT_TRUE(result->isException());
    EXPECT_NE(std::string::npos, result->getExceptionString().find("No persistent variable is named 'nosuch'."))
        << result->getExceptionString();
    EXPECT_EQ(1, result->getAssertResults(true)->size());
    EXPECT_FALSE(result->isExpressionError());

    // The next test runs as usual.
    CTestSpecificationSPtr next = CTestSpecification::parseTestSpec("func: [rb_push, [1], rv]");
    m_runner->runTest(next, results);
    EXPECT_FALSE(m_runner->getTestResults()->isError());
}

}  // namespace
}  // namespace test
}  // namespace velm
