// A function gets the arguments C takes, or the call is refused naming the
// function and both counts: through CExecutionController's call and through
// a test's func alike, by the rows of tests/fixtures/argumentcounts/rows.txt
// (which python/tests/test_argument_counts.py runs as well).
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../controllers/targetfixture.h"
#include "controllers/cexecutioncontroller.h"
#include "core/iexception.h"
#include "execution/ctestcase.h"
#include "results/ctestresult.h"
#include "testspec/ctestspecification.h"

namespace velm {
namespace test {
namespace ctestcase_argumentcount_test {
namespace {

using testsupport::dataItem;

// An outcome that begins with this text expects a refusal, and the rest is looked for in the
// exception's message. sizeof counts the closing zero, so the length used below is sizeof - 1,
// which is 9.
const char REFUSED[] = "refused: ";

// One line of rows.txt, its four fields separated by "|". The third field is split again at
// commas, and when it is blank the arguments stay empty.
struct SRow {
    std::string label;
    std::string function;
    StrVector arguments;
    std::string outcome;
};

std::string fixture(const std::string &name)
{
    return std::string(VELM_SOURCE_DIR) + "/tests/fixtures/argumentcounts/" + name;
}

std::string trimmed(const std::string &text)
{
    // Only spaces are cut; tabs stay. For a text of nothing but spaces first is npos, and substr
    // would throw on it without the early return.
    const size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::vector<std::string> split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    std::istringstream in(text);
    std::string part;
    while (std::getline(in, part, separator)) {
        parts.push_back(trimmed(part));
    }
    // getline yields no part after a final separator, so it is added here: "a,b," gives "a", "b"
    // and an empty part. A row that ends in "|" thus still has its four fields.
    if (!text.empty() && text.back() == separator) {
        parts.emplace_back();
    }
    return parts;
}

std::vector<SRow> rows()
{
    std::ifstream in(fixture("rows.txt"));
    std::vector<SRow> all;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const std::vector<std::string> parts = split(line, '|');
        if (parts.size() != 4) {
            // A malformed row fails the test but does not end the reading, so the remaining rows
            // are still tried.
            ADD_FAILURE() << "bad row: " << line;
            continue;
        }
        SRow row{parts[0], parts[1], {}, parts[3]};
        if (!parts[2].empty()) {
            row.arguments = split(parts[2], ',');
        }
        all.push_back(row);
    }
    return all;
}

// For add with 40 and 2 this gives "func: [add, [40, 2], rv]". The arguments go in unquoted, so
// they must be valid inside a YAML list.
std::string funcOf(const SRow &row)
{
    std::string yaml = "func: [" + row.function + ", [";
    for (size_t i = 0; i < row.arguments.size(); ++i) {
        yaml += (i == 0 ? "" : ", ") + row.arguments[i];
    }
    return yaml + "], rv]";
}

class ArgumentCountTest : public TargetFixture {
protected:
    void SetUp() override
    {
        TargetFixture::SetUp();
        std::ifstream in(fixture("program.c"));
        std::stringstream text;
        text << in.rdbuf();
        load(text.str());
    }
};

TEST_F(ArgumentCountTest, CallTakesTheArgumentsCTakes)
{
    const std::vector<SRow> all = rows();
    // If rows.txt were missing or empty, the loop below would make no pass and the test would
    // succeed without checking anything.
    ASSERT_FALSE(all.empty());
    CExecutionController exec(m_connection);
    for (const SRow &row : all) {
        SCOPED_TRACE(row.label);
        // compare gives 0 when the outcome starts with the marker; all other outcomes are the
        // exact text the call has to return.
        if (row.outcome.compare(0, sizeof(REFUSED) - 1, REFUSED) != 0) {
            EXPECT_EQ(row.outcome, exec.call(row.function, row.arguments));
            continue;
        }
        const IException e = raised<IException>([&] { exec.call(row.function, row.arguments); });
        EXPECT_NE(std::string::npos, std::string(e.what()).find(row.outcome.substr(sizeof(REFUSED) - 1)))
            << e.what();
        if (std::string(e.what()).find("has no parameter") != std::string::npos) {
            // The IDE names the first argument too many; the call's own
            // count goes with it.
            EXPECT_EQ(std::to_string(row.arguments.size()), dataItem(e, "arguments")) << e.toString();
            EXPECT_EQ(row.function, dataItem(e, "function")) << e.toString();
        }
        // The refused call leaves nothing behind: the next one runs.
        EXPECT_EQ("42", exec.call("add", "40", "2"));
    }
}

TEST_F(ArgumentCountTest, ATestsFuncTakesTheArgumentsCTakes)
{
    // One runner serves all rows, so a row that follows a refused one also shows that the refusal
    // did not spoil the runner.
    CTestCaseSPtr runner = std::make_shared<CTestCase>(m_connection);
    for (const SRow &row : rows()) {
        SCOPED_TRACE(row.label);
        CTestSpecificationSPtr testSpec = CTestSpecification::parseTestSpec(funcOf(row));
        StrVector results;
        if (row.outcome.compare(0, sizeof(REFUSED) - 1, REFUSED) != 0) {
            runner->runTest(testSpec, results);
            CTestResultSPtr result = runner->getTestResults();
            ASSERT_TRUE(result);
            EXPECT_FALSE(result->isError()) << result->toString();
            EXPECT_EQ(row.outcome, runner->getHostVars()->getValue("${_rv}"));
            continue;
        }
        const IException e = raised<IException>([&] { runner->runTest(testSpec, results); });
        EXPECT_NE(std::string::npos, std::string(e.what()).find(row.outcome.substr(sizeof(REFUSED) - 1)))
            << e.what();
        // The exception does not replace the result: after a refused call the runner still has to
        // hold one, marked as an error.
        CTestResultSPtr result = runner->getTestResults();
        ASSERT_TRUE(result);
        EXPECT_TRUE(result->isError());
    }
}

}  // namespace
}  // namespace ctestcase_argumentcount_test
}  // namespace test
}  // namespace velm
