// The coverage step of a run and of a test group: merging, saving, the
// temporary export read back from the workspace folder, the export the
// section names in each format with its texts, and the all-code path with
// the document option it changes restored on every path.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>

#include "analyzers/ccoveragecontroller2.h"
#include "analyzers/ccoveragedata2.h"
#include "analyzerrunsupport.h"
#include "ctestcase_runfixture.h"
#include "execution/finalizecoverage.h"
#include "testspec/ctestanalyzer.h"
#include "testspec/ctestanalyzercoverage.h"
#include "yaml/cyamlenum.h"

using namespace velm;
using namespace velm::test;

namespace finalizecoverage_test {
namespace {

// Runs finalizeCoverage on coverage recorded on the simulator and checks it from three sides: the
// statistics it returns, the simulator's journal of document actions and option writes, and the
// files left in the workspace folder. A test calls record, which leaves its controller in m_cov,
// turns YAML into a section with coverage, and hands both on through finalize. Recording comes
// first because finalize works on whatever m_cov holds. The journal is cleared between the two
// steps where it is compared, so that the recording's own actions do not count.
typedef CCoverageController2 C;
typedef CTestAnalyzerCoverage Cov;

bool exists(const std::string &path)
{
    struct stat info;
    // Any failure of stat counts as absent, and a directory of that name would count as present.
    return ::stat(path.c_str(), &info) == 0;
}

class FinalizeCoverageTest : public RunnerFixture {
protected:
    void TearDown() override
    {
        // The controller was built on the fixture's connection, so it is released before the base
        // class takes its part down.
        m_cov.reset();
        RunnerFixture::TearDown();
    }

    // A coverage recording into the document name of one test of sumTo(n);
    // the trigger measures sumTo only.
    C &record(const std::string &name, int n)
    {
        // A second call replaces the controller of the first, so a test that needs several
        // recordings must save the earlier ones, and the returned reference holds only until the
        // next call or TearDown.
        m_cov = std::make_shared<C>(m_connection, name, "w");
        m_cov->setTriggerOption(0, "EnableCoverage", "TRUE");
        m_cov->setScope(0, C::EScopeCustom);
        m_cov->addArea(0, C::EAreaFunction, "sumTo");
        // The function must run between start and stopSampling to be recorded, and the wait lets
        // the data arrive before the caller reads, saves or exports the document.
        m_cov->start();
        run("func: [sumTo, [" + std::to_string(n) + "]]");
        m_cov->stopSampling();
        m_cov->waitUntilLoaded(0, 10, false);
        return *m_cov;
    }

    // The coverage part of an analyzer section written in YAML.
    CTestAnalyzerCoverageSPtr coverage(const std::string &yaml)
    {
        // The text is appended below "coverage:", which is indented by two spaces, so each line of
        // it needs four. The specification stays in a member so that it outlives this call; the
        // next call replaces it.
        m_spec = spec("analyzer:\n  coverage:\n" + yaml);
        return m_spec->getAnalyzer(false)->getCoverage(false);
    }

    CCoverageData2SPtr finalize(CTestAnalyzerCoverageSPtr section, const std::string &exportFile = "",
                                const StrVector &mergeList = StrVector(), bool isAllCode = false,
                                bool isSave = false)
    {
        // The id and both texts are fixed here so that tests can look for them in the document's
        // options. The comments keep their marks and uneven spaces, which have to be gone from
        // what is written.
        return finalizeCoverage(m_cov, section, exportFile, mergeList, isAllCode, isSave, "test-7",
                                "# the first line\n#  the second  \n", "# smoke test");
    }

    std::string documentOption(const std::string &document, const std::string &option)
    {
        // The value is asked of the IDE by path, for example "/Document/cov.trd/Info.TestID", and
        // not of m_cov, so it shows what really reached the document.
        CIDEController ide(m_connection);
        return ide.getOptionStr("/Document/" + document + "/" + option);
    }

    static int executions(const CCoverageData2SPtr &data, const std::string &function)
    {
        CCoverageStatistic2SPtr stat = data->getStatistic(CCoverageStatistic2::EFunction, function);
        // -1 stands for a function the data does not list, 0 for one that is listed but never ran.
        // The all-code test depends on this difference.
        return stat ? stat->getExecutionCount() : -1;
    }

    std::string workspaceFile(const std::string &name) const { return m_folder.path() + "/" + name; }

    CCoverageController2SPtr m_cov;
    CTestSpecificationSPtr m_spec;
};

const char ACTIVE[] = "    isActive: true\n";

TEST_F(FinalizeCoverageTest, WithoutActiveCoverageOrControllerNothingIsAskedOfTheIDE)
{
    record("cov.trd", 3);
    CCoverageController2SPtr none;
    // A section that leaves isActive out has to behave like one that sets it to false.
    const struct {
        const char *name;
        const char *yaml;
        bool hasController;
    } cases[] = {
        {"coverage not active", "    isActive: false\n    exportFile: out.xml\n", true},
        {"coverage unset", "    exportFile: out.xml\n", true},
        {"no controller", "    isActive: true\n    exportFile: out.xml\n", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CTestAnalyzerCoverageSPtr section = coverage(c.yaml);
        m_sim.clearJournal();
        // Every case asks for a merge, the all-code path, a save and an export at once, so an
        // empty journal shows that the early return comes before all of them.
        CCoverageData2SPtr data = c.hasController
                                      ? finalizeCoverage(m_cov, section, "out.xml", StrVector{"a.trd"}, true, true,
                                                         "id", "", "")
                                      : finalizeCoverage(none, section, "out.xml", StrVector{"a.trd"}, true, true,
                                                         "id", "", "");
        EXPECT_FALSE(data);
        EXPECT_EQ("", m_sim.journal());
    }
    EXPECT_FALSE(exists(workspaceFile(COVERAGE_TEMPORARY_EXPORT)));
}

TEST_F(FinalizeCoverageTest, TheTemporaryExportIsReadBackFromTheWorkspaceFolderAndKept)
{
    record("cov.trd", 4);
    m_sim.clearJournal();
    CCoverageData2SPtr data = finalize(coverage(ACTIVE));
    ASSERT_TRUE(data);
    // The count is of calls and not of the argument: sumTo(4) was run once, so 1 is expected.
    EXPECT_EQ(1, executions(data, "sumTo"));
    // The trigger's scope holds: addOne is outside it.
    EXPECT_EQ(-1, executions(data, "addOne"));
    // No merge, no save, no second analysis, and without a file named no
    // export of the section.
    const std::string journal = m_sim.journal();
    EXPECT_EQ("export", documentActions(journal, "cov.trd"));
    EXPECT_EQ(std::string::npos, journal.find("MergeCoverageResults"));
    // The data is released before the file is looked for, which shows that the temporary export
    // does not vanish with the object read from it.
    data.reset();
    EXPECT_TRUE(exists(workspaceFile(COVERAGE_TEMPORARY_EXPORT)));
    EXPECT_FALSE(exists(workspaceFile("cov.trd")));
}

TEST_F(FinalizeCoverageTest, TheMergeListIsMergedBeforeTheCoverageIsRead)
{
    // Merging takes documents by name, so these two are saved to files first; the third recording
    // stays open in m_cov as the target.
    record("first.trd", 2).save();
    record("second.trd", 5).save();
    record("cov.trd", 3);
    CCoverageData2SPtr data = finalize(coverage(ACTIVE), "", StrVector{"first.trd", "second.trd"});
    ASSERT_TRUE(data);
    // Each of the three recordings holds one call, 1 + 1 + 1 = 3. Without the merge the count
    // would be 1.
    EXPECT_EQ(3, executions(data, "sumTo"));
}

TEST_F(FinalizeCoverageTest, TheSaveFlagSavesTheDocumentBeforeTheExports)
{
    for (bool isSave : {false, true}) {
        SCOPED_TRACE(isSave);
        // Each pass has its own document name, so a file saved in one cannot satisfy or spoil the
        // check of the other.
        const std::string name = isSave ? "saved.trd" : "unsaved.trd";
        record(name, 1);
        m_sim.clearJournal();
        finalize(coverage(ACTIVE), "out.xml", StrVector(), false, isSave);
        // Two exports are expected because a file is named: the temporary one and the section's.
        // The save has to stand before both.
        EXPECT_EQ(isSave ? "save export export" : "export export", documentActions(m_sim.journal(), name));
        EXPECT_EQ(isSave, exists(workspaceFile(name)));
    }
}

TEST_F(FinalizeCoverageTest, EachFormatIsExportedWithTheSectionsSettings)
{
    // The two review formats are written to the IDE with the plain HTML and Text option values, so
    // six formats come down to four values and four kinds of file start.
    const struct {
        const char *format;
        const char *option;
        const char *start;
    } cases[] = {
        {"HTML", "HTML", "<"},   {"Text", "Text", "Coverage of "},   {"CSV", "CSV", "area,path,"},
        {"XML", "XML", "<?xml"}, {"Review (HTML)", "HTML", "<"}, {"Review (Text)", "Text", "Coverage of "},
    };
    int i = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        const std::string document = "cov" + std::to_string(i) + ".trd";
        // The counter is raised here, after the document name has used it, so both names of a case
        // carry the same number, such as cov0.trd and export0.out.
        const std::string file = "export" + std::to_string(i++) + ".out";
        record(document, 3);
        CTestAnalyzerCoverageSPtr section =
            coverage(std::string(ACTIVE) + "    exportFormat: " + c.format +
                     "\n    isExportFunctionLines: true\n    isExportSources: true\n    isExportAsm: false\n"
                     "    exportFunctionsFilter: sum*\n");
        m_sim.clearJournal();
        CCoverageData2SPtr data = finalize(section, file);
        ASSERT_TRUE(data);
        const std::string written = readText(workspaceFile(file));
        // Position 0 means the file begins with the text; finding it further in would not do.
        EXPECT_EQ(0u, written.find(c.start)) << written.substr(0, 80);
        const std::string options = optionWrites(m_sim.journal(), "/Document/" + document + "/");
        // The section's export comes last, after the temporary one.
        const std::string exported = options.substr(options.rfind("Coverage.Export.Format ="));
        // These must all follow the last write of the format option. The space before the equals
        // sign in that search keeps FormatVariant from being taken for it. IncludeModules,
        // IncludeFunctions and IncludeModuleLines are expected although the section sets none of
        // them.
        for (const std::string &expected :
             {"Coverage.Export.FileName = " + file, std::string("Coverage.Export.Format = ") + c.option,
              std::string("Coverage.Export.FormatVariant = default"), std::string("Coverage.Export.IncludeModules = 1"),
              std::string("Coverage.Export.IncludeFunctions = 1"),
              std::string("Coverage.Export.IncludeFunctionLines = 1"), std::string("Coverage.Export.IncludeSources = 1"),
              std::string("Coverage.Export.IncludeModuleLines = 0"), std::string("Coverage.Export.IncludeAsm = 0"),
              std::string("Coverage.Export.FilterFunctions = sum*"), std::string("Info.TestID = test-7")}) {
            // The added line end makes the whole value match, so "= 1" is not found in "= 10".
            EXPECT_NE(std::string::npos, exported.find(expected + "\n")) << expected << "\n" << exported;
        }
    }
}

TEST_F(FinalizeCoverageTest, AnUnknownFormatFailsOnlyWhenAFileIsNamed)
{
    // The entry "g" has index 6, so the value 6 set below is one this list knows but the export
    // does not.
    static const char *const formats[] = {"a", "b", "c", "d", "e", "f", "g", nullptr};
    record("cov.trd", 2);
    CTestAnalyzerCoverageSPtr section = coverage(ACTIVE);
    section->setSectionValue(Cov::E_SECTION_EXPORT_FORMAT, std::make_shared<CYAMLEnum>(6, formats));

    // With no file named the section's format is not needed, so the temporary export is still read
    // and returned.
    EXPECT_TRUE(finalize(section, ""));
    const IllegalArgumentException e = raised<IllegalArgumentException>([&] { finalize(section, "out.xml"); });
    EXPECT_EQ(MSG_UNKNOWN_COVERAGE_FORMAT, e.getDescription());
    EXPECT_EQ("6", dataItem(e, "format"));
    EXPECT_FALSE(exists(workspaceFile("out.xml")));
}

TEST_F(FinalizeCoverageTest, TheExportsTextsComeFromTheCommentsWithoutTheirMarks)
{
    // Blanks are dropped outside and inside the mark: "  #   padded \t\r\n" becomes "padded". A
    // lone mark and a blank text both become empty.
    const struct {
        const char *comment;
        const char *text;
    } comments[] = {
        {"# smoke test", "smoke test"}, {"  #   padded \t\r\n", "padded"}, {"", ""}, {"#", ""}, {" \t ", ""},
    };
    for (const auto &c : comments) {
        SCOPED_TRACE(c.comment);
        EXPECT_EQ(c.text, coverageExportComment(c.comment));
    }
    // A blank line disappears, but a line holding just the mark stays as an empty line: "#\n"
    // gives "\n", while the two blank lines between a and b leave nothing.
    const struct {
        const char *comment;
        const char *text;
    } descriptions[] = {
        {"# first\n#second line\n", "first\nsecond line\n"},
        {"# a\n\n   \n  # b  \r\n", "a\nb\n"},
        {"#\n", "\n"},
        {"", ""},
    };
    for (const auto &c : descriptions) {
        SCOPED_TRACE(c.comment);
        EXPECT_EQ(c.text, coverageExportDescription(c.comment));
    }

    record("cov.trd", 2);
    finalize(coverage(ACTIVE), "out.xml");
    EXPECT_EQ("smoke test", documentOption("cov.trd", "Info.Comments"));
    EXPECT_EQ("the first line\nthe second\n", documentOption("cov.trd", "Info.Description"));
    EXPECT_EQ("test-7", documentOption("cov.trd", "Info.TestID"));
}

TEST_F(FinalizeCoverageTest, TheAllCodePathAnalysesAllCodeAgainKeepingTheCounts)
{
    record("cov.trd", 3);
    // The value is read beforehand and not assumed, since the restored option is compared with
    // whatever the document started with.
    const std::string before = documentOption("cov.trd", COVERAGE_ACCUMULATE_RESULTS_OPTION);
    m_sim.clearJournal();
    CCoverageData2SPtr data = finalize(coverage(ACTIVE), "", StrVector(), true);
    ASSERT_TRUE(data);
    // Functions outside the trigger's areas are in, sumTo's counts kept.
    EXPECT_EQ(1, executions(data, "sumTo"));
    // With the trigger's scope alone addOne would give -1; the 0 shows that it is now listed and
    // was not run.
    EXPECT_EQ(0, executions(data, "addOne"));

    const std::string journal = m_sim.journal();
    EXPECT_EQ("start1 export", documentActions(journal, "cov.trd"));
    // The second analysis's writes come before the temporary export's.
    const std::string writes = optionWrites(journal, "/Document/cov.trd/");
    // Accumulation is switched on before the second analysis so that its start does not discard
    // the recorded counts, and is put back before the first export option is written. The
    // trigger's scope is not written back among these lines.
    EXPECT_EQ("Trigger.Items[0].Coverage.Scope = DownloadedCode\n"
              "Coverage.AccumulateResults = TRUE\n"
              "Coverage.AccumulateResults = " + before + "\n",
              writes.substr(0, writes.find("Coverage.Export.")));
    EXPECT_EQ(before, documentOption("cov.trd", COVERAGE_ACCUMULATE_RESULTS_OPTION));
}

TEST_F(FinalizeCoverageTest, AFailingSecondAnalysisLeavesTheAccumulateOptionAsItWas)
{
    record("cov.trd", 3);
    const std::string before = documentOption("cov.trd", COVERAGE_ACCUMULATE_RESULTS_OPTION);
    // The failure is armed after the recording and the option's first read, so that it hits a call
    // made by finalize.
    m_sim.failNext("DuvalinkIDE::Document", DUVALINK_E_ERROR, "no second analysis");
    raised<IOException>([&] { finalize(coverage(ACTIVE), "", StrVector(), true); });
    EXPECT_EQ(before, documentOption("cov.trd", COVERAGE_ACCUMULATE_RESULTS_OPTION));
    // The exception leaves finalizeCoverage before the temporary export is written.
    EXPECT_FALSE(exists(workspaceFile(COVERAGE_TEMPORARY_EXPORT)));
}

}  // namespace
}  // namespace finalizecoverage_test
