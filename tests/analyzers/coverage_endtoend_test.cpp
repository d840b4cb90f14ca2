// Coverage from end to end: a program with known branches recorded through
// the coverage controller, exported, and read back by the reader in both
// modes with every counter of its functions as the simulator defines them;
// two saved runs with different inputs merged give their union.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "analyzers/ccoveragecontroller2.h"
#include "analyzers/ccoveragedata2.h"
#include "analyzers/ccoverageexportconfig.h"
#include "analyzers/ccoveragestatistic2.h"
#include "covfixture.h"

using namespace velm;
using namespace velm::test;

namespace coverage_endtoend_test {
namespace {

typedef CCoverageStatistic2 S;

// Line numbers matter: the expectations name them. The input is patched
// into line 1 before each run.
const char PROGRAM[] =
    "int input = 4;\n"                  // 1
    "int never(int x)\n"                // 2
    "{\n"                               // 3
    "    return x * 3;\n"               // 4
    "}\n"                               // 5
    "int classify(int v)\n"             // 6
    "{\n"                               // 7
    "    if (v > 2) {\n"                // 8
    "        return 2;\n"               // 9
    "    }\n"                           // 10
    "    return 1;\n"                   // 11
    "}\n"                               // 12
    "int sumTo(int n)\n"                // 13
    "{\n"                               // 14
    "    int s = 0;\n"                  // 15
    "    if (n >= 0) {\n"               // 16
    "        s = 1;\n"                  // 17
    "    }\n"                           // 18
    "    for (int i = 0; i < n; i++) {\n" // 19
    "        s = s + classify(i);\n"    // 20
    "    }\n"                           // 21
    "    return s;\n"                   // 22
    "}\n"                               // 23
    "int main(void)\n"                  // 24
    "{\n"                               // 25
    "    return sumTo(input);\n"        // 26
    "}\n";                              // 27

std::string withInput(int input)
{
    std::string source = PROGRAM;
    source.replace(source.find("4;"), 1, std::to_string(input));
    return source;
}

// The twelve counters in the export's order.
struct Counters {
    int32_t l, lx, b, bx, cn, cn1, cn0, cn01, ec, e, cl, clx;
    bool operator==(const Counters &o) const
    {
        return l == o.l && lx == o.lx && b == o.b && bx == o.bx && cn == o.cn && cn1 == o.cn1 && cn0 == o.cn0 &&
               cn01 == o.cn01 && ec == o.ec && e == o.e && cl == o.cl && clx == o.clx;
    }
};

std::ostream &operator<<(std::ostream &out, const Counters &c)
{
    return out << "l " << c.l << " lx " << c.lx << " b " << c.b << " bx " << c.bx << " cn " << c.cn << " cn1 "
               << c.cn1 << " cn0 " << c.cn0 << " cn01 " << c.cn01 << " ec " << c.ec << " e " << c.e << " cl " << c.cl
               << " clx " << c.clx;
}

Counters countersOf(const S &s)
{
    return Counters{s.getLinesAll(),       s.getLinesExecuted(), s.getBytesAll(),       s.getBytesExecuted(),
                    s.getConditionsAll(),  s.getConditionsTrue(), s.getConditionsFalse(), s.getConditionsBoth(),
                    s.getExecutionCount(), s.getItemsCount(),     s.getCallCount(),      s.getExecutedCallCount()};
}

// What one function's statistic read back holds: its counters and, by line
// number, the execution count of each of its source lines.
struct FunctionRead {
    Counters counters;
    std::map<int, int32_t> lineCounts;
};

typedef std::map<std::string, FunctionRead> FunctionsRead;

class CoverageEndToEndTest : public CoverageTest {
protected:
    void TearDown() override { m_cov.reset(); }

    // A fresh recording of one run with the input into document name.
    void record(const std::string &name, int input)
    {
        load(withInput(input));
        m_cov = std::make_shared<CCoverageController2>(m_connection, name, "w");
        const int trigger = m_cov->createTrigger("run");
        m_cov->select(trigger);
        m_cov->setScope(trigger, CCoverageController2::EScopeAllDownloadedCode);
        m_cov->start();
        runToEnd();
        m_cov->stop();
        ASSERT_TRUE(m_cov->waitUntilLoaded(3000, 10));
    }

    std::string exportLines(const std::string &name)
    {
        const std::string file = m_folder.path() + "/" + name;
        m_cov->exportData(CCoverageExportConfig().setFileName(file).setExportFunctionLines(true));
        return file;
    }

    // Every function with its lines, by walking the tree.
    FunctionsRead readComplete(const std::string &file)
    {
        CCoverageData2SPtr data = CCoverageData2::createInstance(file, true);
        FunctionsRead functions;
        for (const char *name : {"never", "classify", "sumTo", "main"}) {
            const CCoverageStatistic2SPtr fn = data->getStatistic("prog.c", "", "prog.c", name);
            if (!fn) {
                ADD_FAILURE() << "no function " << name;
                continue;
            }
            EXPECT_EQ(S::EFunction, fn->getAreaType());
            FunctionRead &read = functions[name];
            read.counters = countersOf(*fn);
            for (int i = 0; i < fn->getNumChildren(); ++i) {
                const CCoverageStatistic2SPtr line = fn->getChild(i);
                EXPECT_EQ(S::ESrcLine, line->getAreaType());
                read.lineCounts[line->getLineNumber()] = line->getExecutionCount();
            }
        }
        data->closeParser();
        return functions;
    }

    // The same, statistic by statistic from the stream.
    FunctionsRead readStreaming(const std::string &file)
    {
        CCoverageData2SPtr data = CCoverageData2::createInstance(file, false);
        FunctionsRead functions;
        FunctionRead *current = nullptr;
        for (CCoverageStatistic2SPtr s = data->parseNextStat(); s; s = data->parseNextStat()) {
            if (s->getAreaType() == S::EFunction) {
                current = &functions[s->getAreaName()];
                current->counters = countersOf(*s);
            } else if (s->getAreaType() == S::ESrcLine && current != nullptr) {
                current->lineCounts[s->getLineNumber()] = s->getExecutionCount();
            } else {
                current = nullptr;
            }
        }
        data->closeParser();
        return functions;
    }

    CCoverageController2SPtr m_cov;
};

// Checks what the README's counters must be for a run with input n >= 3.
void expectRunOf(int n, const FunctionsRead &functions)
{
    ASSERT_EQ(4u, functions.size());
    const FunctionRead &never = functions.at("never");
    const FunctionRead &classify = functions.at("classify");
    const FunctionRead &sumTo = functions.at("sumTo");
    const FunctionRead &main = functions.at("main");
    // Every function: one line statistic per line with code, the executed
    // ones those with a count, eight bytes per instruction.
    for (const auto &fn : functions) {
        SCOPED_TRACE(fn.first);
        int executed = 0;
        for (const auto &line : fn.second.lineCounts) {
            executed += line.second > 0 ? 1 : 0;
        }
        EXPECT_EQ(static_cast<size_t>(fn.second.counters.l), fn.second.lineCounts.size());
        EXPECT_EQ(fn.second.counters.lx, executed);
        EXPECT_EQ(8 * fn.second.counters.e, fn.second.counters.b);
    }

    // Never called: lines and bytes to execute, nothing executed.
    EXPECT_EQ(8 * never.counters.e, never.counters.b);
    EXPECT_GT(never.counters.l, 0);
    EXPECT_EQ((Counters{never.counters.l, 0, never.counters.b, 0, 0, 0, 0, 0, 0, never.counters.e, 0, 0}),
              never.counters);
    EXPECT_EQ(static_cast<size_t>(never.counters.l), never.lineCounts.size());
    for (const auto &line : never.lineCounts) {
        EXPECT_EQ(0, line.second) << "line " << line.first;
    }

    // classify(0..n-1): its condition true for 3..n-1 and false for 0..2.
    EXPECT_EQ(n, classify.counters.ec);
    EXPECT_EQ(1, classify.counters.cn);
    EXPECT_EQ(0, classify.counters.cn1);
    EXPECT_EQ(0, classify.counters.cn0);
    EXPECT_EQ(1, classify.counters.cn01);
    EXPECT_EQ(classify.counters.l, classify.counters.lx);
    EXPECT_EQ(classify.counters.b, classify.counters.bx);
    EXPECT_EQ(8 * classify.counters.e, classify.counters.b);
    EXPECT_EQ(0, classify.counters.cl);
    EXPECT_EQ(0, classify.counters.clx);
    EXPECT_EQ(n, classify.lineCounts.at(8));
    EXPECT_EQ(n - 3, classify.lineCounts.at(9));
    EXPECT_EQ(3, classify.lineCounts.at(11));

    // sumTo: the guard always true, the loop's condition true n times and
    // false once, one call site.
    EXPECT_EQ(1, sumTo.counters.ec);
    EXPECT_EQ(2, sumTo.counters.cn);
    EXPECT_EQ(1, sumTo.counters.cn1);
    EXPECT_EQ(0, sumTo.counters.cn0);
    EXPECT_EQ(1, sumTo.counters.cn01);
    EXPECT_EQ(sumTo.counters.l, sumTo.counters.lx);
    EXPECT_EQ(sumTo.counters.b, sumTo.counters.bx);
    EXPECT_EQ(1, sumTo.counters.cl);
    EXPECT_EQ(1, sumTo.counters.clx);
    EXPECT_EQ(1, sumTo.lineCounts.at(16));
    EXPECT_EQ(1, sumTo.lineCounts.at(17));
    EXPECT_EQ(n, sumTo.lineCounts.at(20));

    EXPECT_EQ(1, main.counters.ec);
    EXPECT_EQ(0, main.counters.cn);
    EXPECT_EQ(1, main.counters.cl);
    EXPECT_EQ(1, main.counters.clx);
    EXPECT_EQ(main.counters.l, main.counters.lx);
    EXPECT_EQ(main.counters.b, main.counters.bx);
    EXPECT_EQ(1, main.lineCounts.at(26));
}

TEST_F(CoverageEndToEndTest, ARecordedRunReadsBackWithItsCountersInBothModes)
{
    record("run.trd", 5);
    const std::string file = exportLines("run.xml");
    const FunctionsRead complete = readComplete(file);
    {
        SCOPED_TRACE("complete");
        expectRunOf(5, complete);
    }
    const FunctionsRead streamed = readStreaming(file);
    {
        SCOPED_TRACE("streaming");
        expectRunOf(5, streamed);
    }
    for (const auto &fn : complete) {
        SCOPED_TRACE(fn.first);
        EXPECT_EQ(fn.second.counters, streamed.at(fn.first).counters);
        EXPECT_EQ(fn.second.lineCounts, streamed.at(fn.first).lineCounts);
    }
}

TEST_F(CoverageEndToEndTest, TwoSavedRunsMergedGiveTheUnion)
{
    // Input 2: classify's condition only false, its line 9 never runs.
    record("low.trd", 2);
    const FunctionsRead low = readComplete(exportLines("low.xml"));
    EXPECT_EQ(1, low.at("classify").counters.cn0);
    EXPECT_EQ(0, low.at("classify").counters.cn01);
    EXPECT_EQ(low.at("classify").counters.l - 1, low.at("classify").counters.lx);
    EXPECT_EQ(0, low.at("classify").lineCounts.at(9));
    m_cov->saveAs(m_folder.path() + "/low.trd", true);
    m_cov.reset();

    // Input 4 recorded on the same program: the input lives in data memory.
    record("high.trd", 4);
    m_cov->saveAs(m_folder.path() + "/high.trd", true);
    m_cov.reset();

    m_cov = std::make_shared<CCoverageController2>(m_connection, m_folder.path() + "/merged.trd", "w");
    m_cov->merge(StrVector{m_folder.path() + "/low.trd", m_folder.path() + "/high.trd"});
    const FunctionsRead merged = readComplete(exportLines("merged.xml"));
    const FunctionRead &classify = merged.at("classify");
    EXPECT_EQ(2 + 4, classify.counters.ec);
    EXPECT_EQ(1, classify.counters.cn01);
    EXPECT_EQ(0, classify.counters.cn0);
    EXPECT_EQ(classify.counters.l, classify.counters.lx);
    EXPECT_EQ(1, classify.lineCounts.at(9));
    EXPECT_EQ(2 + 4, classify.lineCounts.at(8));
    EXPECT_EQ(2, merged.at("sumTo").counters.ec);
    EXPECT_EQ(2 + 4, merged.at("sumTo").lineCounts.at(20));
    EXPECT_EQ(0, merged.at("never").counters.lx);
}

}  // namespace
}  // namespace coverage_endtoend_test
