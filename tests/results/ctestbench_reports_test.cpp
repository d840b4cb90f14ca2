// The report writers of the test bench: goldens of every format, the
// stylesheet names and copies of the XML report, refused formats, and
// failures that leave the previous report as it was.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

#include "../support/exceptioncheck.h"
#include "../support/scratchfolder.h"
#include "execution/ctestfiltercontroller.h"
#include "execution/ctestglobalscontainer.h"
#include "platform/platform.h"
#include "results/ctestbench.h"
#include "results/ctestgroupresult.h"
#include "results/ctestreportcontainer.h"
#include "results/ctestresult.h"
#include "yaml/cstringstream.h"
#include "yaml/cyamlutil.h"
#include "yaml/emitterfactory.h"

using namespace velm;
using velm::testsupport::catchFrom;
using velm::testsupport::CScratchFolder;
using velm::testsupport::dataItem;
using velm::testsupport::readFile;
using velm::testsupport::writeFile;

namespace ctestbench_reports_test {
namespace {

namespace fs = std::filesystem;
typedef CTestReportConfig RC;
typedef CTestProfilerStatistics Stats;
typedef CTestProfilerTime Time;

// Stands for the scratch folder in goldens; no markup, so that the XML
// goldens stay well-formed for the stylesheets' checks.
const char *const SCRATCH_MARK = "/velm-scratch";

// Compares with the golden file; VELM_UPDATE_GOLDENS=1 writes it instead
// (the new file is then read and checked by hand before it is committed).
void expectGolden(const std::string &name, const std::string &text)
{
    const std::string path = std::string(VELM_SOURCE_DIR) + "/tests/fixtures/results/" + name;
    // With the variable set, the comparison that follows reads back what was just written, so such
    // a run shows nothing about the text.
    if (std::getenv("VELM_UPDATE_GOLDENS") != nullptr)
        writeFile(path, text);
    EXPECT_EQ(readFile(path), text) << "golden " << name;
}

std::string replaceAll(std::string text, const std::string &from, const std::string &to)
{
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not replaced again: "aa" with "a" to "ba" gives "baba" and ends. The searched text
    // must not be empty, since an empty one is found at every position.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

CTestExprResultSPtr expression(const std::string &text, bool isError)
{
    auto result = std::make_shared<CTestExprResult>();
    result->setExpression(text);
    result->setError(isError);
    return result;
}

// A code profiler area with limits; without measured values its check
// raises when the result is written.
CProfilerTestResultSPtr profilerArea(const std::string &name, bool isMeasured)
{
    auto expected = std::make_shared<Stats>();
    expected->setAreaName(name);
    // The limits suit the values set below: one hit is expected and one is measured, so an area
    // made with isMeasured passes its check.
    expected->getTime(Stats::E_SECTION_NET_TIME, false)->setTime(Time::E_SECTION_MAX_TIME, "5us", 1);
    expected->setHits("1", 0);
    if (!isMeasured)
        return std::make_shared<CProfilerTestResult>(expected, true);
    CProfilerStatistics2 measured;
    measured.setNumHits(1);
    CProfilerStatistics2::STimeStats &net = measured.getTimeRef(CProfilerStatistics2::ENetTimes);
    net = {3000, 3000, 10, 3010, 3000, 20, 3020, 3000};
    return std::make_shared<CProfilerTestResult>(expected, measured, true);
}

// Both texts go into the YAML unquoted, so they must be plain words; a colon followed by a blank,
// or a closing bracket, would change the structure.
CTestSpecificationSPtr spec(const std::string &id, const std::string &func)
{
    return CTestSpecification::parseTestSpec("id: " + id + "\nfunc: [" + func +
                                             "]\nanalyzer:\n  runMode: start\n"
                                             "  profiler: {isActive: true}\n");
}

// The target's symbols: add, sub and mul in src/math.c of app.elf.
CTestFilterControllerSPtr mathController()
{
    CTestGlobalsContainerSPtr globals = std::make_shared<CTestGlobalsContainer>();
    // The three lists belong together by index: entry 0 of paths, names and partitions is app.elf.
    // Modules and functions are put into that one partition, so the resize must come before they
    // are filled in.
    CTestGlobalsContainer::SCoreData &data = globals->getCoreData("");
    data.m_defaultDownloadFile = "/out/app.elf";
    data.m_partitionPaths = {"/out/app.elf"};
    data.m_partitionNames = {"app.elf"};
    data.m_partitions.resize(1);
    data.m_partitions[0].m_modules = {CModule("src/math.c", "math.c")};
    for (const char *function : {"add", "sub", "mul"})
        data.m_partitions[0].m_functions.push_back(
            CFunction(function, function, "", "int", 0, {}, {}, {}, {}));
    CTestFilterControllerSPtr controller = std::make_shared<CTestFilterController>();
    // The symbols come from the container filled by hand above, so this controller gets them
    // without a connection to a target.
    controller->refreshSymbols(std::make_shared<CTestEnvironmentConfig>(CTestBaseSPtr()), globals);
    return controller;
}

CTestGroupSPtr group(const std::string &yaml)
{
    CTestGroupSPtr made = std::make_shared<CTestGroup>();
    CYAMLUtil::parseTestBase(yaml, made);
    return made;
}

// Three results: one passing with a measured profiler area, one failing
// assertion, one exception; each put with its own specification. Two group
// results: one that counts the first two, one that records an exception.
struct SRun {
    // The lists keep the keys under which the results were put, in the order passes, fails,
    // throws. A test can thus put another result under the same specification, as the failure test
    // does with entries 0 and 1.
    std::vector<CTestSpecificationSPtr> specs;
    std::vector<CTestGroupSPtr> groups;
    CTestReportContainerSPtr container = std::make_shared<CTestReportContainer>();
};

SRun threeResults()
{
    SRun run;
    run.specs = {spec("passes", "add"), spec("fails", "sub"), spec("throws", "mul")};
    auto passing = std::make_shared<CTestResult>(run.specs[0]);
    passing->addExprResult(CTestResult::E_SECTION_ASSERT, expression("rv == 3", false));
    passing->setAnalyzerResults("", "", "", "prof.xml", {}, {{"add", profilerArea("add", true)}}, {});
    auto failing = std::make_shared<CTestResult>(run.specs[1]);
    failing->addExprResult(CTestResult::E_SECTION_ASSERT, expression("rv == -1", true));
    // The text as second argument makes this a result that ended in an exception; it gets no
    // assertion results.
    auto throwing = std::make_shared<CTestResult>(run.specs[2], "Target did not stop!");
    run.container->putTestResult(run.specs[0], passing);
    run.container->putTestResult(run.specs[1], failing);
    run.container->putTestResult(run.specs[2], throwing);

    run.groups = {group("id: math\ndesc: arithmetic\nfilter: {modules: [src/math.c]}\n"),
                  group("id: lost\n")};
    auto counted = std::make_shared<CTestGroupResult>(run.groups[0]);
    // Entries 0 and 1 go into the group; entry 2, which carries the exception, stays outside, so
    // the group counts two of the three results.
    for (size_t i = 0; i < 2; ++i) {
        // What filtering caches and placement records, as the bench leaves it.
        run.specs[i]->setMergedFilterInfo("", "app.elf", "src/math.c",
                                          run.specs[i]->getFunctionUnderTest(true)->getName(),
                                          run.specs[i]->getTestId(), StrVector());
        // The placement is made by hand here instead of by the bench: an owner group, marked as
        // belonging to the filter group, is added beside the test case itself.
        auto owner = std::make_shared<CTestGroup>(run.groups[0], run.specs[i]);
        owner->setBelongsToFilterGroup(true);
        run.groups[0]->addTestOwnerGroup(owner);
        run.groups[0]->addTestCase(run.specs[i]);
    }
    counted->addTestResult(run.specs[0], passing);
    counted->addTestResult(run.specs[1], failing);
    // finalizeResults comes after both addTestResult calls, and the group result goes into the
    // container after that, so the writers find it with its two results already evaluated.
    counted->finalizeResults(mathController(), run.groups[0],
                             std::make_shared<CTestHostVars>(), CCoverageController2SPtr(), "");
    run.container->putTestResult(run.groups[0], counted);
    run.container->putTestResult(
        run.groups[1], std::make_shared<CTestGroupResult>(run.groups[1], "Group filter failed!"));
    return run;
}

// A result whose profiler check raises while it is written: its area loses
// its measured values after the result took it.
CTestResultSPtr unwritableResult(const CTestSpecificationSPtr &testSpec)
{
    auto result = std::make_shared<CTestResult>(testSpec);
    // The result takes the area while it still has measured values. The map holds a shared pointer
    // to the same object, so overwriting the object afterwards changes what the result sees;
    // giving the local pointer a new object would not.
    CProfilerTestResultSPtr area = profilerArea("div", true);
    result->setAnalyzerResults("", "", "", "prof.xml", {}, {{"div", area}}, {});
    *area = *profilerArea("div", false);
    return result;
}

// A configuration that fails halfway through being written: stands in for
// any failure inside the emitter's stream of events.
class CUnwritableReportConfig : public CTestReportConfig {
public:
    void serialize(const IEmitterSPtr &emitter) override
    {
        // The whole configuration is written before the exception is raised, so the emitter
        // already holds output when it fails. Raising before the first event would leave the case
        // of a half-written report untested.
        CTestReportConfig::serialize(emitter);
        VELM_THROW(IllegalStateException, "This record can not be written!");
    }
};

class TestBenchReports : public ::testing::Test {
protected:
    // The destructor body runs before the member m_scratch is destroyed, so its path can still be
    // asked for.
    ~TestBenchReports() override { fs::remove_all(m_scratch.path()); }

    // A configuration of a test file in the scratch folder, whose report
    // file name is relative to it.
    CTestReportConfigSPtr config(RC::EOutputFormat format, const std::string &fileName,
                                 bool isUnwritable = false)
    {
        CTestReportConfigSPtr reportConfig = isUnwritable
                                                 ? std::make_shared<CUnwritableReportConfig>()
                                                 : std::make_shared<CTestReportConfig>();
        // The test file need not exist; its name gives the folder against which a relative report
        // name is resolved.
        reportConfig->setYspecFileName(m_scratch.file("tests.yaml"));
        reportConfig->setOutputFormat(format);
        reportConfig->setFileName(fileName);
        reportConfig->setXsltForFullReport(DEFAULT_XSLT_NAME);
        return reportConfig;
    }

    // The file's text with the scratch folder's path replaced by a mark.
    std::string text(const std::string &relative) const
    {
        return replaceAll(readFile(m_scratch.file(relative)), m_scratch.path(), SCRATCH_MARK);
    }

    // Every file below the scratch folder, relative to it.
    std::set<std::string> files() const
    {
        // Folders are left out, so a test that must show that no folder was made asks for it
        // separately. The sorted set makes comparisons independent of the order in which the
        // folder is read.
        std::set<std::string> found;
        for (const auto &entry : fs::recursive_directory_iterator(m_scratch.path()))
            if (!entry.is_directory())
                found.insert(fs::relative(entry.path(), m_scratch.path()).generic_string());
        return found;
    }

    std::map<std::string, std::string> contents() const
    {
        std::map<std::string, std::string> all;
        for (const std::string &name : files())
            all[name] = readFile(m_scratch.file(name));
        return all;
    }

    void writeStylesheets(const std::string &folder, const std::string &xslt, const std::string &css)
    {
        fs::create_directories(m_scratch.file(folder));
        // The embedded form reads copies with this extension and not the stylesheets under their
        // plain names, so both files get it. The XSLT starts with an XML declaration on a line of
        // its own, which must not reappear inside the report.
        writeFile(m_scratch.file(folder + "/" + xslt + TMP_XSLT_CSS_EXTENSION),
                  "<?xml version=\"1.0\"?>\n"
                  "<xsl:stylesheet version=\"1.0\" id=\"velmoraTestReportXslt\" "
                  "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
                  "  <xsl:template match=\"/\"><html><body>report</body></html></xsl:template>\n"
                  "</xsl:stylesheet>\n");
        writeFile(m_scratch.file(folder + "/" + css + TMP_XSLT_CSS_EXTENSION),
                  "body {\n  color: blue;\n}\n");
    }

    CScratchFolder m_scratch;
};

TEST_F(TestBenchReports, Goldens)
{
    // Each golden pairs a file in the scratch folder with the name of its fixture. The CSV
    // companions get "-config" and "-statistics" before the extension, "report.csv" giving
    // "report-config.csv", or at the end where there is no extension.
    const struct {
        const char *name;
        RC::EOutputFormat format;
        bool isEmbedded;
        const char *fileName;
        std::vector<std::pair<std::string, std::string>> goldens;
        // Made too, but compared elsewhere.
        std::vector<std::string> otherFiles;
    } cases[] = {
        {"xml reference", RC::FMT_XML, false, "out/report.xml", {{"out/report.xml", "report-ref.xml"}}, {}},
        {"xml embedded", RC::FMT_XML, true, "out/report.xml",
         {{"out/report.xml", "report-embedded.xml"}},
         {std::string("out/") + DEFAULT_XSLT_NAME + TMP_XSLT_CSS_EXTENSION,
          std::string("out/") + DEFAULT_CSS_NAME + TMP_XSLT_CSS_EXTENSION}},
        {"yaml", RC::FMT_YAML, false, "out/report.yaml", {{"out/report.yaml", "report.yaml"}}, {}},
        {"csv", RC::FMT_CSV, false, "out/report.csv",
         {{"out/report.csv", "report.csv"},
          {"out/report-config.csv", "report-config.csv"},
          {"out/report-statistics.csv", "report-statistics.csv"}},
         {}},
        {"csv without extension", RC::FMT_CSV, false, "out/report",
         {{"out/report", "report.csv"}, {"out/report-statistics", "report-statistics.csv"}},
         {"out/report-config"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Leftovers of the former case would show up in the comparison of the file sets at the
        // end.
        fs::remove_all(m_scratch.file("out"));
        SRun run = threeResults();
        CTestReportConfigSPtr reportConfig = config(c.format, c.fileName);
        reportConfig->setCsvSeparator(";");
        reportConfig->setCsvHeaderLine(true);
        if (c.isEmbedded) {
            writeStylesheets("out", DEFAULT_XSLT_NAME, DEFAULT_CSS_NAME);
            reportConfig->setTagValue(RC::E_SECTION_CSS_FILE, DEFAULT_CSS_NAME);
            reportConfig->setBoolTagValue(RC::E_SECTION_IS_EMBED_XML_XSLT_CSS, E_TRUE);
        }
        CTestBench::saveTestResults(run.container, reportConfig);
        std::set<std::string> expectedFiles(c.otherFiles.begin(), c.otherFiles.end());
        for (const auto &golden : c.goldens) {
            expectGolden(golden.second, text(golden.first));
            expectedFiles.insert(golden.first);
        }
        // The comparison covers every file below the scratch folder, so a temporary file left
        // behind by a writer fails the case too.
        EXPECT_EQ(expectedFiles, files());
    }
}

// The stylesheet copies are read beside the report however the report's
// name is written; the XSLT's declaration is left out, the CSS's final
// line break gives one empty line before the style element closes.
TEST_F(TestBenchReports, EmbeddedFormReadsTheCopiesBesideTheReport)
{
    // The backslashes of the first name count as folder separators for both the report and its
    // copies, so out\sub\report.xml leads to out/sub.
    const struct {
        const char *fileName;
        const char *folder;
    } cases[] = {
        {"out\\sub\\report.xml", "out/sub"},
        {"out/report.xml", "out"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fileName);
        writeStylesheets(c.folder, "name.xsl", "style.css");
        CTestReportConfigSPtr reportConfig = config(RC::FMT_XML, c.fileName);
        // Behind the prefix, the blank, the tab and the line end around the name are dropped as
        // well, so this text stands for "name.xsl"; the CSS value, with nothing between prefix and
        // name, stands for "style.css".
        reportConfig->setXsltForFullReport("<built-in> \tname.xsl\r\n");
        reportConfig->setTagValue(RC::E_SECTION_CSS_FILE, "<built-in>style.css");
        reportConfig->setBoolTagValue(RC::E_SECTION_IS_EMBED_XML_XSLT_CSS, E_TRUE);
        CTestBench::saveXML(std::make_shared<CTestReportContainer>(), reportConfig);
        const std::string report = text(std::string(c.folder) + "/report.xml");
        // Position 0 means that the report starts with this text; what follows the start of the
        // main element is left open. The id of the XSLT copy matches the href
        // "#velmoraTestReportXslt", by which a reader finds the embedded stylesheet.
        EXPECT_EQ(0u, report.find("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                                  "<?xml-stylesheet type=\"text/xsl\" href='#velmoraTestReportXslt'?>\n"
                                  "<!DOCTYPE reportDoc [\n"
                                  "<!ATTLIST xsl:stylesheet id ID #REQUIRED>\n"
                                  "]>\n"
                                  "<reportDoc>\n"
                                  "\n"
                                  "  <style id='velmoraTestReport.css' "
                                  "xmlns='http://www.w3.org/1999/xhtml' type='text/css'>\n"
                                  "<![CDATA[\nbody {\n  color: blue;\n}\n\n]]>\n"
                                  "  </style>\n"
                                  "<xsl:stylesheet version=\"1.0\" id=\"velmoraTestReportXslt\" "
                                  "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
                                  "  <xsl:template match=\"/\"><html><body>report</body></html>"
                                  "</xsl:template>\n"
                                  "</xsl:stylesheet>\n\n"
                                  "  <main>\n"))
            << report;
        // The report's own declaration also names the encoding, so this shorter form could come
        // just from the XSLT copy.
        EXPECT_EQ(std::string::npos, report.find("<?xml version=\"1.0\"?>")) << report;
        fs::remove_all(m_scratch.file("out"));
    }
}

TEST_F(TestBenchReports, ReferenceFormNamesTheStylesheetWithoutItsPrefix)
{
    // Trimming goes with the prefix: the second name loses its tab, blanks and line break and
    // becomes "report.xsl", but " mine.xsl", which has no prefix, keeps its leading blank.
    const struct {
        const char *xslt;
        const char *href;
    } cases[] = {
        {"<built-in> report.xsl", "report.xsl"},
        {"<built-in>\t report.xsl \n", "report.xsl"},
        {" mine.xsl", " mine.xsl"},
        {"../styles/mine.xsl", "../styles/mine.xsl"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.xslt);
        CTestReportConfigSPtr reportConfig = config(RC::FMT_XML, "report.xml");
        reportConfig->setXsltForFullReport(c.xslt);
        CTestBench::saveXML(std::make_shared<CTestReportContainer>(), reportConfig);
        const std::string start = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                                              "<?xml-stylesheet type=\"text/xsl\" href=\"") +
                                  c.href + "\"?>\n<reportDoc>\n  <main>\n";
        EXPECT_EQ(start, text("report.xml").substr(0, start.size()));
    }
}

TEST_F(TestBenchReports, EmptyContainerWritesConfigurationAndStatistics)
{
    CTestReportConfigSPtr reportConfig = config(RC::FMT_YAML, "empty.yaml");
    CTestBench::saveTestResults(std::make_shared<CTestReportContainer>(), reportConfig);
    const std::string report = text("empty.yaml");
    EXPECT_EQ(0u, report.find("---\nreportConfig:\n")) << report;
    EXPECT_NE(std::string::npos, report.find("---\nreportStatistic:\n  noOfTests: 0\n")) << report;
    EXPECT_EQ(std::string::npos, report.find("testResult")) << report;
}

TEST_F(TestBenchReports, EntryOfTheOtherClassIsSkipped)
{
    SRun run = threeResults();
    CTestSpecificationSPtr other = spec("other", "div");
    // The key is a test specification but the value a group result. The container takes it and
    // counts it, which the 4 below shows; leaving it out is up to the writers.
    run.container->putTestResult(other, std::make_shared<CTestGroupResult>());
    ASSERT_EQ(4, run.container->getNoOfTestResults());
    // The three formats write to the same name "r". A later report replaces the earlier one, so
    // the text read back is that of the format at hand.
    for (RC::EOutputFormat format : {RC::FMT_XML, RC::FMT_YAML, RC::FMT_CSV}) {
        SCOPED_TRACE(static_cast<int>(format));
        CTestBench::saveTestResults(run.container, config(format, "r"));
        const std::string report = text("r");
        EXPECT_EQ(std::string::npos, report.find("other")) << report;
        EXPECT_NE(std::string::npos, report.find("throws")) << report;
        if (format == RC::FMT_YAML) {
            // The statistic gives 3 and not the container's 4, so the skipped entry is not counted
            // either.
            EXPECT_NE(std::string::npos, report.find("  noOfTests: 3\n")) << report;
        }
    }
}

TEST_F(TestBenchReports, RefusedFormatsMakeNoFile)
{
    const struct {
        int format;
        const char *message;
    } cases[] = {
        {RC::FMT_XLS, "Test results can be saved in XLS format only from Probanta!"},
        {RC::FMT_XLSX, "Test results can be saved in XLSX format only from Probanta!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        // The report's folder does not exist yet, so the checks below show that the format is
        // refused before a folder is made for it.
        CTestReportConfigSPtr reportConfig =
            config(static_cast<RC::EOutputFormat>(c.format), "out/report.xml");
        catchFrom([&] { CTestBench::saveTestResults(threeResults().container, reportConfig); },
                  [&](const IException &e) {
                      EXPECT_NE(nullptr, dynamic_cast<const IllegalArgumentException *>(&e));
                      EXPECT_EQ(c.message, e.getDescription());
                  });
        EXPECT_TRUE(files().empty());
        EXPECT_FALSE(fs::exists(m_scratch.file("out")));
    }
}

// A NUL in the report's name would end it where the name reaches the file
// system, and the report would replace the file named before it: from a
// script's setTagValue as from a test file's escape, the name is refused.
TEST_F(TestBenchReports, AReportNameHoldingANulIsRefusedAndReplacesNothing)
{
    using namespace std::string_literals;
    writeFile(m_scratch.file("victim.xml"), "kept");
    const std::set<std::string> before = files();
    const struct {
        RC::EOutputFormat format;
        const char *name;
    } formats[] = {{RC::FMT_XML, "xml"}, {RC::FMT_YAML, "yaml"}, {RC::FMT_CSV, "csv"}};
    for (const auto &format : formats) {
        SCOPED_TRACE(format.name);
        CTestReportConfigSPtr byScript = config(format.format, "report");
        // The suffix s makes a string of the full length; as a plain literal the text would end at
        // the NUL and be the ordinary name "victim.xml".
        byScript->setTagValue(RC::E_SECTION_FILE_NAME, "victim.xml\0.bak"s);
        catchFrom([&] { CTestBench::saveTestResults(threeResults().container, byScript); },
                  [&](const IException &e) {
                      EXPECT_NE(nullptr, dynamic_cast<const IllegalArgumentException *>(&e));
                      EXPECT_EQ("A path must not hold a NUL character!", e.getDescription());
                      EXPECT_EQ("victim.xml\\0.bak", dataItem(e, "text"));
                      EXPECT_EQ("<none>", dataItem(e, "startLine"));
                  });

        CTestReportConfigSPtr fromFile = std::make_shared<CTestReportConfig>();
        // Here the name comes through the parser. The doubled backslash leaves \0 in the YAML,
        // which a double-quoted value turns into a NUL. fileName is the fourth line of this text,
        // hence startLine 4 in the error, while the value set by a script above has no line to
        // name.
        CYAMLUtil::parseTestBase("outFormat: "s + format.name + "\nyspecFileName: " + m_scratch.file("tests.yaml") +
                                     "\nxsltFull: " + DEFAULT_XSLT_NAME + "\nfileName: \"victim.xml\\0.bak\"\n",
                                 fromFile);
        EXPECT_EQ("victim.xml\0.bak"s, fromFile->getFileName());
        catchFrom([&] { CTestBench::saveTestResults(threeResults().container, fromFile); },
                  [&](const IException &e) {
                      EXPECT_NE(nullptr, dynamic_cast<const IllegalArgumentException *>(&e));
                      EXPECT_EQ("A path must not hold a NUL character!", e.getDescription());
                      EXPECT_EQ("victim.xml\\0.bak", dataItem(e, "text"));
                      EXPECT_EQ("4", dataItem(e, "startLine"));
                  });
    }
    // Checked after all six attempts, two ways for each of three formats: no file was added and
    // the victim kept its text.
    EXPECT_EQ(before, files());
    EXPECT_EQ("kept", readFile(m_scratch.file("victim.xml")));
}

TEST_F(TestBenchReports, NullArgumentsAreRefused)
{
    CTestReportConfigSPtr reportConfig = config(RC::FMT_YAML, "report.yaml");
    const std::vector<std::function<void(const CTestReportContainerSPtr &,
                                         const CTestReportConfigSPtr &)>>
        writers = {CTestBench::saveTestResults, CTestBench::saveXML, CTestBench::saveYAML,
                   CTestBench::saveCSV};
    for (const auto &write : writers) {
        EXPECT_THROW(write(CTestReportContainerSPtr(), reportConfig), IllegalArgumentException);
        EXPECT_THROW(write(std::make_shared<CTestReportContainer>(), CTestReportConfigSPtr()),
                     IllegalArgumentException);
    }
    EXPECT_TRUE(files().empty());
}

TEST_F(TestBenchReports, CompanionNamesKeepDotsOfFolders)
{
    // The last dot of "v1.2/out" belongs to the folder. Taken as the start of an extension it
    // would give "v1-config.2/out"; the suffix has to go at the end of the file name instead.
    CTestBench::saveCSV(std::make_shared<CTestReportContainer>(), config(RC::FMT_CSV, "v1.2/out"));
    EXPECT_EQ((std::set<std::string>{"v1.2/out", "v1.2/out-config", "v1.2/out-statistics"}), files());
}

TEST_F(TestBenchReports, StylesheetNameThatBreaksTheInstructionIsRefused)
{
    SRun run = threeResults();
    // A quote would end the href value and "?>" the whole instruction, so the rest of the name
    // would fall into the document as markup. The third name shows that the check also covers a
    // name behind the prefix.
    for (const char *xslt : {"my\"style.xsl", "a?>b.xsl", "<built-in> x\".xsl"}) {
        SCOPED_TRACE(xslt);
        CTestReportConfigSPtr reportConfig = config(RC::FMT_XML, "fresh/report.xml");
        reportConfig->setXsltForFullReport(xslt);
        EXPECT_THROW(CTestBench::saveTestResults(run.container, reportConfig),
                     IllegalArgumentException);
        EXPECT_TRUE(files().empty());
        EXPECT_FALSE(fs::exists(m_scratch.file("fresh")));
    }
}

// RLIMIT_FSIZE makes a write past the limit fail as on a full disk.
class CFileSizeLimit {
public:
    // The limit holds for the whole process, so also for output of the test program that goes to a
    // file; an object of this class should live no longer than the call under test.
    explicit CFileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        // Going past the limit sends SIGXFSZ, whose default action ends the process. With the
        // signal ignored the write fails with an error instead, which the report writer can then
        // handle.
        m_previousHandler = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        // Just the soft limit is lowered. The hard limit stays, since a process without privileges
        // could not raise it again in the destructor.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~CFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        ::signal(SIGXFSZ, m_previousHandler);
    }

private:
    rlimit m_saved;
    sighandler_t m_previousHandler;
};

// Each case saves once successfully, remembers the files, then breaks something and saves again.
// The second attempt must raise and leave the files as the first one made them.
TEST_F(TestBenchReports, FailureLeavesThePreviousReport)
{
    enum EFailure { E_PROFILER_CHECK, E_MISSING_COPY, E_FULL_DISK, E_EMITTER };
    const struct {
        const char *name;
        RC::EOutputFormat format;
        bool isEmbedded;
        EFailure failure;
    } cases[] = {
        {"xml, profiler check", RC::FMT_XML, false, E_PROFILER_CHECK},
        {"yaml, profiler check", RC::FMT_YAML, false, E_PROFILER_CHECK},
        {"csv, profiler check", RC::FMT_CSV, false, E_PROFILER_CHECK},
        {"xml, missing css copy", RC::FMT_XML, true, E_MISSING_COPY},
        {"xml, full disk", RC::FMT_XML, false, E_FULL_DISK},
        {"yaml, full disk", RC::FMT_YAML, false, E_FULL_DISK},
        {"csv, full disk", RC::FMT_CSV, false, E_FULL_DISK},
        {"xml, emitter", RC::FMT_XML, false, E_EMITTER},
        {"yaml, emitter", RC::FMT_YAML, false, E_EMITTER},
        {"csv, emitter", RC::FMT_CSV, false, E_EMITTER},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_scratch.file("out"));
        SRun run = threeResults();
        CTestReportConfigSPtr reportConfig = config(c.format, "out/report.txt");
        if (c.isEmbedded) {
            writeStylesheets("out", DEFAULT_XSLT_NAME, DEFAULT_CSS_NAME);
            reportConfig->setTagValue(RC::E_SECTION_CSS_FILE, DEFAULT_CSS_NAME);
            reportConfig->setBoolTagValue(RC::E_SECTION_IS_EMBED_XML_XSLT_CSS, E_TRUE);
        }
        CTestBench::saveTestResults(run.container, reportConfig);
        const std::map<std::string, std::string> before = contents();
        ASSERT_GE(before.size(), 1u);

        // The first result is exchanged for an empty one, so a second report that got through
        // would differ from the first and be noticed.
        run.container->putTestResult(run.specs[0], std::make_shared<CTestResult>(run.specs[0]));
        std::unique_ptr<CFileSizeLimit> limit;
        switch (c.failure) {
        case E_PROFILER_CHECK:
            run.container->putTestResult(run.specs[1], unwritableResult(run.specs[1]));
            break;
        case E_MISSING_COPY:
            fs::remove(m_scratch.file(std::string("out/") + DEFAULT_CSS_NAME + TMP_XSLT_CSS_EXTENSION));
            break;
        case E_FULL_DISK:
            limit.reset(new CFileSizeLimit(64));
            break;
        case E_EMITTER:
            break;
        }
        CTestReportConfigSPtr secondConfig = reportConfig;
        if (c.failure == E_EMITTER) {
            // The failure comes from the configuration here and not from the results: it writes
            // itself in full and then raises.
            secondConfig = config(c.format, "out/report.txt", true);
            secondConfig->setCsvSeparator(";");
        }
        EXPECT_ANY_THROW(CTestBench::saveTestResults(run.container, secondConfig));
        // The limit is lifted before the files are compared, so that the test's own output is not
        // held to 64 bytes.
        limit.reset();
        std::map<std::string, std::string> after = contents();
        // The test itself removed the copy, so it is added back from the first state; a report
        // that had been touched would still differ.
        if (c.failure == E_MISSING_COPY)
            after[std::string("out/") + DEFAULT_CSS_NAME + TMP_XSLT_CSS_EXTENSION] =
                before.at(std::string("out/") + DEFAULT_CSS_NAME + TMP_XSLT_CSS_EXTENSION);
        // Names and contents are both compared, so a leftover temporary file counts as a
        // difference too.
        EXPECT_EQ(before, after);
    }
}

TEST_F(TestBenchReports, MissingCopyIsNamedInTheError)
{
    CTestReportConfigSPtr reportConfig = config(RC::FMT_XML, "report.xml");
    reportConfig->setBoolTagValue(RC::E_SECTION_IS_EMBED_XML_XSLT_CSS, E_TRUE);
    // Neither copy exists, the XSLT's as little as the CSS's, and the error names the CSS. It is
    // thus the first of the two to be opened.
    reportConfig->setTagValue(RC::E_SECTION_CSS_FILE, "style.css");
    catchFrom([&] { CTestBench::saveXML(std::make_shared<CTestReportContainer>(), reportConfig); },
              [&](const IException &e) {
                  EXPECT_NE(nullptr, dynamic_cast<const IOException *>(&e));
                  EXPECT_EQ("Can not open file!", e.getDescription());
                  EXPECT_EQ(m_scratch.path() + "/style.css.tmp~", dataItem(e, "file"));
              });
    EXPECT_TRUE(files().empty());
}

TEST_F(TestBenchReports, CreateDirIfNotExists)
{
    // Backslashes and slashes may be mixed, and the last part is taken as the file name, for which
    // nothing is made: a/b/c comes into being, report.xml does not.
    CTestBench::createDirIfNotExists(m_scratch.path() + "/a\\b/c\\report.xml");
    EXPECT_TRUE(fs::is_directory(m_scratch.file("a/b/c")));
    // The folder exists by now, which is no error; the next name has no folder, which leaves
    // nothing to make.
    CTestBench::createDirIfNotExists(m_scratch.path() + "/a/b/c/other.xml");
    CTestBench::createDirIfNotExists("report.xml");
    writeFile(m_scratch.file("plain"), "x");
    catchFrom([&] { CTestBench::createDirIfNotExists(m_scratch.path() + "/plain/sub/r.xml"); },
              [&](const IException &e) {
                  EXPECT_NE(nullptr, dynamic_cast<const IOException *>(&e));
                  EXPECT_EQ("Can not create directory!", e.getDescription());
              });
    EXPECT_EQ((std::set<std::string>{"plain"}), files());
}

std::string copied(const std::string &fileName, int linesToSkip)
{
    // Two pointers lead to one stream: the emitter takes it as an IStreamSPtr, while the pointer
    // to the concrete class is kept to read the text back with getString.
    auto stream = std::make_shared<CStringStream>();
    IStreamSPtr sink = stream;
    IEmitterSPtr emitter = EmitterFactory::createXMLEmitter(sink);
    CTestBench::copyFileToEmitter(fileName, emitter, linesToSkip);
    return stream->getString();
}

TEST_F(TestBenchReports, CopyFileToEmitter)
{
    // The text is split at line breaks and each piece is written with one: "a\nb\nc\n" has an
    // empty piece behind its last break, hence two breaks at the end, while "a\nb\nc" ends with
    // one. Skipping more lines than there are gives nothing, CR LF becomes LF, and markup
    // characters are not escaped.
    const struct {
        const char *content;
        int linesToSkip;
        const char *copied;
    } cases[] = {
        {"a\nb\nc\n", 0, "a\nb\nc\n\n"},
        {"a\nb\nc", 0, "a\nb\nc\n"},
        {"<?xml?>\n<x/>\n", 1, "<x/>\n\n"},
        {"a\r\nb\r\n", 0, "a\nb\n\n"},
        {"a\n", 5, ""},
        {"a & <b>\n", 0, "a & <b>\n\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.content);
        writeFile(m_scratch.file("in.txt"), c.content);
        EXPECT_EQ(c.copied, copied(m_scratch.file("in.txt"), c.linesToSkip));
    }
    // The name is given with a backslash and reported with a slash, so the error shows the path in
    // its converted form.
    catchFrom([&] { copied(m_scratch.path() + "\\missing.txt", 0); }, [&](const IException &e) {
        EXPECT_NE(nullptr, dynamic_cast<const IOException *>(&e));
        EXPECT_EQ("Can not open file!", e.getDescription());
        EXPECT_EQ(m_scratch.path() + "/missing.txt", dataItem(e, "file"));
    });
}

// A report to a device is written into it: a null device swallows it, a
// full one refuses it; neither becomes a plain file.
TEST_F(TestBenchReports, ADeviceIsWrittenDirectlyAndStaysADevice)
{
    // Making device nodes needs privileges that a test run may lack, hence the skip instead of a
    // failure.
    if (::mknod(m_scratch.file("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
        ::mknod(m_scratch.file("full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        GTEST_SKIP() << "this process may not make device nodes";
    // The YAML writer reports the full device as a SystemException with the error code, the XML
    // and CSV writers as an IOException. Description and data items are the same for the three, so
    // a caller can go by these whatever the format.
    const struct {
        RC::EOutputFormat format;
        bool isSystemError;
    } cases[] = {{RC::FMT_XML, false}, {RC::FMT_YAML, true}, {RC::FMT_CSV, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_NO_THROW(CTestBench::saveTestResults(threeResults().container,
                                                    config(c.format, m_scratch.file("null"))));
        catchFrom([&] { CTestBench::saveTestResults(threeResults().container,
                                                    config(c.format, m_scratch.file("full"))); },
                  [&](const IException &e) {
                      EXPECT_EQ("Can not write emitter data to file!", e.getDescription());
                      // The file and the system's reason, whichever writer found it.
                      EXPECT_EQ(m_scratch.file("full"), dataItem(e, "fileName"));
                      // A full device answers a write with ENOSPC, the same error as a full disk.
                      EXPECT_EQ(platform::errnoText(ENOSPC), dataItem(e, "error"));
                      const auto *systemError = dynamic_cast<const SystemException *>(&e);
                      if (c.isSystemError) {
                          ASSERT_NE(nullptr, systemError);
                          EXPECT_EQ(static_cast<DWORD>(ENOSPC), systemError->getErrorCode());
                      } else {
                          EXPECT_NE(nullptr, dynamic_cast<const IOException *>(&e));
                      }
                  });
        // symlink_status does not follow a link, so a node replaced by a link to a device would be
        // noticed, just as one replaced by a plain file.
        for (const char *device : {"null", "full"})
            EXPECT_TRUE(fs::is_character_file(fs::symlink_status(m_scratch.file(device)))) << device;
    }
}

} // namespace
} // namespace ctestbench_reports_test
