// A save of a test specification or of a test file never reports success
// for a file that its own load refuses: what the load would refuse at the
// end of a record is refused before anything is written, with the load's
// exception class, message and data items and the place of the test that
// holds it, leaving the file as it was (also for an append). Values that
// scripts set stay unchecked until then.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../support/deadline.h"
#include "../support/scratchfolder.h"
#include "../testspec/testrecords.h"
#include "results/ctestbench.h"
#include "testspec/cstackusageconfig.h"
#include "testspec/ctestanalyzer.h"
#include "testspec/ctestanalyzerprofiler.h"
#include "testspec/ctestassert.h"
#include "testspec/ctestevalassignstep.h"
#include "testspec/ctestfunction.h"
#include "testspec/ctestprofilerstatistics.h"
#include "testspec/ctestprofilertime.h"
#include "testspec/ctestreportconfig.h"
#include "testspec/ctestspecification.h"
#include "testspec/cteststub.h"
#include "testspec/ctesttrace.h"
#include "yaml/cyamlemitter.h"

using namespace velm;
using velm::testrec::failureOf;
using velm::testrec::SFailure;
using velm::testsupport::CScratchFolder;
using velm::testsupport::readFile;
using velm::testsupport::writeFile;
typedef CTestSpecification S;

namespace {

// A test file as a script builds it: a bench whose root holds two derived
// tests, the second of which (t2, at index 1) the rows spoil.
struct SFile {
    CTestBenchSPtr bench;
    CTestSpecificationSPtr root;
    CTestSpecificationSPtr test;
};

SFile makeFile()
{
    SFile file;
    file.bench = std::make_shared<CTestBench>();
    file.root = file.bench->getTestSpecification(false);
    CTestSpecificationSPtr first = std::make_shared<S>();
    first->setTestId("t1");
    first->getFunctionUnderTest(false)->setName("f");
    file.root->addDerivedTestSpec(-1, first);
    file.test = std::make_shared<S>();
    file.test->setTestId("t2");
    file.test->getFunctionUnderTest(false)->setName("f");
    file.root->addDerivedTestSpec(-1, file.test);
    return file;
}

CTestStubSPtr stubOf(const SFile &file)
{
    CTestBaseListSPtr stubs = file.test->getStubs(false);
    if (stubs->size() == 0) {
        CTestStubSPtr stub = std::make_shared<CTestStub>(file.test);
        stub->setFunctionName("g");
        stubs->add(-1, stub);
    }
    return CTestStub::cast(stubs->get(0));
}

CTestProfilerStatisticsSPtr areaOf(const SFile &file)
{
    CTestAnalyzerProfilerSPtr profiler = file.test->getAnalyzer(false)->getProfiler(false);
    CTestBaseListSPtr areas = profiler->getCodeAreas(false);
    if (areas->size() == 0) {
        CTestProfilerStatisticsSPtr area = std::make_shared<CTestProfilerStatistics>(profiler);
        area->setAreaName("f");
        areas->add(-1, area);
    }
    return CTestProfilerStatistics::cast(areas->get(0));
}

// A nested sequence at the end of a sequence section, as only C++ code can
// put one there: the reader of YAML text refuses it in a section of scalars.
void addNestedSequence(const CTestBaseSPtr &record, int section)
{
    auto nested = std::make_shared<CYAMLSequence>();
    nested->add(CYAMLScalar("x"));
    record->getYAMLObj(section, false)->getSequence().add(nested);
}

const char *const ONLY_SUBSET = "Only subset of all characters is allowed: letters, numbers, and symbols: _-./:";
const char *const BOTH_STACK_USAGES =
    "It is not allowed to have both old style sections and section 'stackUsageOptions' defined at the same "
    "time, because they define the same parameters. Please remove section 'stackUsageOptions' from 'env'.";
const char *const BOTH_INIT_FORMS =
    "It is not allowed to have both old style sections and section init sequence defined at the same time, "
    "because they define the same parameters. Please remove all old style tags from 'env': downloadOnInit, "
    "resetOnInit, runOnInit, stopFunction, deleteBreakpointsOnInit";

// What a script sets that the load of the saved file refuses, and how the
// script mends it.
struct SRow {
    const char *what;
    // False: only a whole test file holds it (the bench saves only).
    bool isInTest;
    std::function<void(SFile &)> spoil;
    const char *kind;
    const char *message;
    // The load's data items; the save adds "testId" and "place".
    std::vector<std::string> data;
    // Within t2; for a row outside the tests, the place in the file.
    const char *place;
    std::function<void(SFile &)> mend;
};

const SRow ROWS[] = {
    {"a test ID with a blank", true, [](SFile &f) { f.test->setTestId("t 2"); }, "IllegalArgumentException",
     ONLY_SUBSET,
     {"description=Test ID may not contain spaces and some symbols.", "invalidString=t 2", "forbiddenChar=' '"},
     "", [](SFile &f) { f.test->setTestId("t_2"); }},
    {"a tag with a colon", true, [](SFile &f) { f.test->setTags(StrVector{"fast", "x:y"}); },
     "IllegalArgumentException", ONLY_SUBSET,
     {"description=Test tags may not contain spaces and some symbols.", "invalidString=x:y", "forbiddenChar=':'"},
     "", [](SFile &f) { f.test->setTags(StrVector{"fast", "x-y"}); }},
    {"a base ID with a blank", true, [](SFile &f) { f.test->setBaseId("t 1"); }, "IllegalArgumentException",
     ONLY_SUBSET,
     {"description=Test base ID may not contain spaces and some symbols.", "invalidString=t 1",
      "forbiddenChar=' '"},
     "", [](SFile &f) { f.test->setBaseId("t1"); }},
    {"parameters in 'func' and in 'params'", true,
     [](SFile &f) {
         f.test->getFunctionUnderTest(false)->setPositionParameters({"1"});
         f.test->setTagValue(S::E_SECTION_PARAMS_PRIVATE, -1, "2");
     },
     "IOException", "Parameters may not be assigned in both the 'func' section and 'params' section.",
     {"func=f", "testSpec=t2"}, "", [](SFile &f) { f.test->setTagValue(S::E_SECTION_PARAMS_PRIVATE, "[]"); }},
    {"a tag that is a sequence", true,
     [](SFile &f) {
         f.test->setTags(StrVector{"fast"});
         addNestedSequence(f.test, S::E_SECTION_TAGS);
     },
     "ParserException", "Nested sequence not allowed in section: tags",
     {"section=tags", "expected=a sequence of scalars", "index=1"}, "",
     [](SFile &f) { f.test->setTags(StrVector{"fast", "x"}); }},
    {"a time-out that is no number", true, [](SFile &f) { f.test->setTagValue(S::E_SECTION_TIMEOUT, "soon"); },
     "IllegalArgumentException", "Integer expected: soon", {}, "",
     [](SFile &f) { f.test->setTestTimeout(100); }},
    {"'expect' beside 'assert'", true,
     [](SFile &f) {
         f.test->setExpectedResults({"r == 1"});
         f.test->setTagValue(S::E_SECTION_EXPECT, -1, "r == 2");
     },
     "IOException",
     "Sections 'expect' and 'assert' may not be defined in the same test case. Move expressions from section "
     "'expect' to section 'assert'.",
     {"testCaseId=t2", "function=f"}, "", [](SFile &f) { f.test->setTagValue(S::E_SECTION_EXPECT, "[]"); }},
    {"an assert expression that is a sequence", true,
     [](SFile &f) { addNestedSequence(f.test->getAssert(false), CTestAssert::E_SECTION_ASSERT_EXPRESSIONS); },
     "ParserException", "Nested sequence not allowed in section: expressions",
     {"section=expressions", "expected=a sequence of scalars", "index=0"}, "/assert",
     [](SFile &f) { f.test->getAssert(false)->setTagValue(CTestAssert::E_SECTION_ASSERT_EXPRESSIONS, "[r]"); }},
    {"a stub's old function beside its stubbed function", true,
     [](SFile &f) { stubOf(f)->setTagValue(CTestStub::E_SECTION_FUNC, "[g, rv]"); }, "IllegalArgumentException",
     "Invalid stub specification! Both new and old format tags found in stub!",
     {"func(old)=g, rv", "stubbedFunc(new)=g", "retValName(new)="}, "/stubs[0]",
     [](SFile &f) { stubOf(f)->setTagValue(CTestStub::E_SECTION_FUNC, "[]"); }},
    {"a stub's old function beside an empty stubbed function with a comment", true,
     [](SFile &f) {
         CTestStubSPtr stub = stubOf(f);
         stub->setFunctionName("");
         stub->setComment(CTestStub::E_SECTION_STUBBED_FUNC, CTestBase::KEY, CTestBase::NEW_LINE_COMMENT,
                          "# which\n");
         stub->setTagValue(CTestStub::E_SECTION_FUNC, "[g]");
     },
     "IllegalArgumentException", "Invalid stub specification! Both new and old format tags found in stub!",
     {"func(old)=g", "stubbedFunc(new)=", "retValName(new)="}, "/stubs[0]",
     [](SFile &f) {
         stubOf(f)->setComment(CTestStub::E_SECTION_STUBBED_FUNC, CTestBase::KEY, CTestBase::NEW_LINE_COMMENT,
                               "");
     }},
    {"a stub's old assignments beside its steps", true,
     [](SFile &f) {
         CTestStubSPtr stub = stubOf(f);
         CTestEvalAssignStepSPtr step = std::make_shared<CTestEvalAssignStep>(stub);
         step->setTagValue(CTestEvalAssignStep::E_SECTION_ASSIGN, "{a: 1}");
         stub->getAssignmentSteps(false)->add(-1, step);
         stub->setTagValue(CTestStub::E_SECTION_ASSIGN, "{b: 2}");
     },
     "IllegalStateException", "Section is already defined in this test specification: assign", {}, "/stubs[0]",
     [](SFile &f) { stubOf(f)->setTagValue(CTestStub::E_SECTION_ASSIGN, "{}"); }},
    {"a stub's old script beside two steps", true,
     [](SFile &f) {
         CTestStubSPtr stub = stubOf(f);
         for (const char *assignment : {"{a: 1}", "{a: 2}"}) {
             CTestEvalAssignStepSPtr step = std::make_shared<CTestEvalAssignStep>(stub);
             step->setTagValue(CTestEvalAssignStep::E_SECTION_ASSIGN, assignment);
             stub->getAssignmentSteps(false)->add(-1, step);
         }
         stub->setTagValue(CTestStub::E_SECTION_SCRIPT, "[s, [p]]");
     },
     "IllegalArgumentException",
     "It is not allowed to use old and new tags together. Please convert tag script to scriptFunc for function "
     "name and tag assignSteps for script function parameters.",
     {}, "/stubs[0]", [](SFile &f) { stubOf(f)->getAssignmentSteps(false)->remove(1); }},
    {"old profiler times beside the net time", true,
     [](SFile &f) {
         CTestProfilerStatisticsSPtr area = areaOf(f);
         area->setTagValue(CTestProfilerStatistics::E_SECTION_MIN_AREA_TIME, "[10]");
         area->getTime(CTestProfilerStatistics::E_SECTION_NET_TIME, false)
             ->setTagValue(CTestProfilerTime::E_SECTION_MAX_TIME, "[20]");
     },
     "IllegalStateException",
     "It is not allowed to mix deprecated profiler statistics items (minTime, maxTime, or totalTime) with new "
     "items (netTime). Please remove one of the items from test specification.",
     {"testSpec=t2"}, "/analyzer/profiler/codeAreas[0]",
     [](SFile &f) { areaOf(f)->setTagValue(CTestProfilerStatistics::E_SECTION_MIN_AREA_TIME, "[]"); }},
    {"an old trace section's open mode", true,
     [](SFile &f) {
         f.test->getTestBase(S::E_SECTION_TRACE, false)->setTagValue(CTestTrace::SECTION_OPEN_MODE, "x");
     },
     "ParserException", "Invalid open mode for analyzer document. Should be 'u', 'w', or 'a'.", {"openMode=x"},
     "/trace", [](SFile &f) {
         f.test->getTestBase(S::E_SECTION_TRACE, false)->setTagValue(CTestTrace::SECTION_OPEN_MODE, "w");
     }},
    {"old initialisation keys beside the init sequence", false,
     [](SFile &f) {
         CTestEnvironmentConfigSPtr env = f.bench->getTestEnvironmentConfig(false);
         env->setTagValue(CTestEnvironmentConfig::E_SECTION_IS_DOWNLOAD_ON_INIT, "true");
         CInitSequenceActionSPtr action = std::make_shared<CInitSequenceAction>(env);
         action->setAction(CInitSequenceAction::EIAReset);
         env->getTestBaseList(CTestEnvironmentConfig::E_SECTION_INIT_SEQUENCE, false)->add(-1, action);
     },
     "IllegalArgumentException", BOTH_INIT_FORMS, {}, "/env", [](SFile &f) {
         f.bench->getTestEnvironmentConfig(false)->setTagValue(CTestEnvironmentConfig::E_SECTION_IS_DOWNLOAD_ON_INIT,
                                                               "");
     }},
    {"the old stack-usage record beside the new list", false,
     [](SFile &f) {
         CTestEnvironmentConfigSPtr env = f.bench->getTestEnvironmentConfig(false);
         env->getStackUsageConfig(false)->setCoreId("core0");
         env->getTestBase(CTestEnvironmentConfig::E_SECTION_STACK_USAGE_DEPR, false)
             ->setTagValue(CStackUsageConfig::E_SECTION_CORE_ID, "core1");
     },
     "IllegalArgumentException", BOTH_STACK_USAGES, {}, "/env", [](SFile &f) {
         f.bench->getTestEnvironmentConfig(false)->removeValue(CTestEnvironmentConfig::E_SECTION_STACK_USAGE_DEPR);
     }},
    {"the old key of absolute link paths beside the new one", false,
     [](SFile &f) {
         CTestReportConfigSPtr report = f.bench->getTestReportConfig(false);
         report->setTagValue(CTestReportConfig::E_SECTION_IS_ABS_PATHS_FOR_LINK_TYPO, "true");
         report->setTagValue(CTestReportConfig::E_SECTION_IS_ABS_PATHS_FOR_LINK, "false");
     },
     "IllegalStateException", "Both deprecated and new tags are defined. Please remove the deprecated one!",
     {"deprecated=iaAbsPathForLinks", "replacement=isAbsPathForLinks"}, "/reportConfig", [](SFile &f) {
         f.bench->getTestReportConfig(false)->setTagValue(CTestReportConfig::E_SECTION_IS_ABS_PATHS_FOR_LINK_TYPO,
                                                          "");
     }},
    {"old test cases beside new ones", false,
     [](SFile &f) {
         CTestSpecificationSPtr old = std::make_shared<S>();
         old->setTestId("old");
         f.bench->getTestBaseList(CTestBench::E_SECTION_TESTS, false)->add(-1, old);
     },
     "IllegalStateException",
     "YSPEC test specification contains both old (tests) and new (testCases) tags for test specifications. "
     "Please use only the new one.",
     {}, "/", [](SFile &f) { f.bench->getTestBaseList(CTestBench::E_SECTION_TESTS, false)->clear(); }},
};

// A save of the file that the rows spoil, and the load that reads the saved
// file back (at the offset where an appended one starts).
struct SSave {
    const char *what;
    bool isBench;
    bool isAppend;
    const char *earlier;
};

const SSave SAVES[] = {
    {"test specification saved", false, false, "id: earlier\n"},
    {"test specification appended", false, true, "id: earlier\n"},
    {"test file saved", true, false, "testCases:\n  tests:\n  - id: earlier\n"},
    {"test file appended", true, true, "testCases:\n  tests:\n  - id: earlier\n"},
};

void save(const SSave &how, const SFile &file, const std::string &path)
{
    if (how.isBench)
        file.bench->save(path, how.isAppend);
    else
        file.root->save(path, how.isAppend);
}

// The test t2 as the saved file's load reads it.
CTestSpecificationSPtr loadedTest(const SSave &how, const std::string &path)
{
    const size_t offset = how.isAppend ? std::string(how.earlier).size() : 0;
    CTestSpecificationSPtr root = how.isBench ? CTestBench::load(path, offset)->getTestSpecification(true)
                                              : S::load(path, offset);
    return root->getDerivedTestSpec(1);
}

std::vector<std::string> withPlace(const SRow &row, const SSave &how, const SFile &file)
{
    std::vector<std::string> data = row.data;
    if (row.isInTest) {
        data.push_back("testId=" + file.test->getTestId());
        data.push_back("place=" + std::string(how.isBench ? "/testCases/tests[1]" : "/tests[1]") + row.place);
    } else {
        data.push_back(std::string("place=") + row.place);
    }
    return data;
}

// The message of the load's error as the reader words an exception of the
// save's class.
std::string readerWords(const std::string &kind)
{
    if (kind == "IOException")
        return "IO error";
    if (kind == "IllegalStateException")
        return "Illegal state";
    return "Illegal argument";
}

} // namespace

TEST(UnloadableSaves, EverySaveRefusesWhatItsLoadRefusesLeavingTheFile)
{
    for (const SRow &row : ROWS) {
        for (const SSave &how : SAVES) {
            if (!how.isBench && !row.isInTest)
                continue;
            SCOPED_TRACE(std::string(row.what) + ", " + how.what);
            CScratchFolder folder;
            const std::string path = folder.file("tests.yaml");
            writeFile(path, how.earlier);
            SFile file = makeFile();
            row.spoil(file);

            SFailure refused = failureOf([&] { save(how, file, path); });
            EXPECT_EQ(row.kind, refused.kind);
            EXPECT_EQ(row.message, refused.message);
            EXPECT_EQ(withPlace(row, how, file), refused.data);
            EXPECT_EQ(how.earlier, readFile(path));
            EXPECT_EQ(std::vector<std::string>{"tests.yaml"}, folder.names());

            // Mended, the same file is saved and loads; old forms that the
            // mended test still holds are converted.
            row.mend(file);
            std::string expected;
            std::string loaded;
            SFailure mended = failureOf([&] {
                save(how, file, path);
                expected = S::parseTestSpec(file.test->toString())->toString();
                loaded = loadedTest(how, path)->toString();
            });
            EXPECT_EQ("nothing thrown", mended.kind) << mended.message;
            EXPECT_EQ(expected, loaded);
        }
    }
}

// A pipe, and a terminal's device, with a reader that is there before the
// save opens it: the name to save to and the descriptor that the reader
// drains. The device's own side stays open with the test, as a terminal's
// does while its window lives.
struct SDirectTarget {
    std::string name;
    int in = -1;
    int held = -1;

    ~SDirectTarget()
    {
        for (const int fd : {in, held})
            if (fd >= 0)
                ::close(fd);
    }
};

struct SDirectKind {
    const char *what;
    std::function<void(const CScratchFolder &, SDirectTarget &)> make;
};

const SDirectKind DIRECT_KINDS[] = {
    {"pipe",
     [](const CScratchFolder &folder, SDirectTarget &target) {
         target.name = folder.file("pipe");
         ASSERT_EQ(0, ::mkfifo(target.name.c_str(), 0600));
         target.in = ::open(target.name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
         ASSERT_LE(0, target.in);
     }},
    {"terminal",
     [](const CScratchFolder &, SDirectTarget &target) {
         target.in = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
         ASSERT_LE(0, target.in);
         ASSERT_EQ(0, ::grantpt(target.in));
         ASSERT_EQ(0, ::unlockpt(target.in));
         ASSERT_EQ(0, ::fcntl(target.in, F_SETFL, O_NONBLOCK));
         target.name = ::ptsname(target.in);
         target.held = ::open(target.name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
         ASSERT_LE(0, target.held);
     }},
};

// A save to a device or a pipe, which takes the text as it comes, is refused
// before the first byte reaches it, however long the file: the refusal
// comes from a test written after more than the writer's buffer holds.
TEST(UnloadableSaves, ADeviceOrAPipeTakesNothingOfAFileThatItsLoadRefuses)
{
    testsupport::CDeadline deadline("saves to a pipe or a device with a reader", std::chrono::seconds(300));
    for (const SDirectKind &kind : DIRECT_KINDS) {
        for (const SSave &how : SAVES) {
            SCOPED_TRACE(std::string(kind.what) + ", " + how.what);
            CScratchFolder folder;
            SDirectTarget target;
            kind.make(folder, target);
            ASSERT_FALSE(HasFatalFailure());
            SFile file = makeFile();
            for (int k = 0; k < 3000; ++k) {
                CTestSpecificationSPtr filler = std::make_shared<S>();
                filler->setTestId("filler_" + std::to_string(k));
                filler->setDescription("words that fill the file before the test that its load refuses");
                file.root->addDerivedTestSpec(1, filler);
            }
            ASSERT_GT(file.bench->toString().size(), 128u * 1024u);
            ROWS[0].spoil(file);

            // The reader drains the target until the save is over.
            std::atomic<bool> isSaved(false);
            size_t received = 0;
            std::thread reader([&] {
                char buffer[4096];
                for (;;) {
                    const bool isLast = isSaved;
                    struct pollfd waiting = {target.in, POLLIN, 0};
                    ::poll(&waiting, 1, 10);
                    const ssize_t length = ::read(target.in, buffer, sizeof buffer);
                    if (length > 0)
                        received += static_cast<size_t>(length);
                    else if (isLast)
                        break;
                }
            });
            const SFailure refused = failureOf([&] { save(how, file, target.name); });
            isSaved = true;
            reader.join();
            EXPECT_EQ(ROWS[0].kind, refused.kind);
            EXPECT_EQ(ROWS[0].message, refused.message);
            EXPECT_EQ(0u, received);
        }
    }
}

// The same words as the load's: what the writer would have written, read
// back, fails with the save's message and data items in its cause.
TEST(UnloadableSaves, TheSaveSpeaksTheWordsOfTheLoad)
{
    for (const SRow &row : ROWS) {
        SCOPED_TRACE(row.what);
        CScratchFolder folder;
        const std::string path = folder.file("written.yaml");
        SFile file = makeFile();
        row.spoil(file);
        writeFile(path, file.bench->toString());
        SFailure loaded = failureOf([&] { CTestBench::load(path); });
        EXPECT_EQ("ParserException", loaded.kind);
        EXPECT_EQ(readerWords(row.kind), loaded.message);
        try {
            CTestBench::load(path);
        } catch (const IException &e) {
            EXPECT_NE(std::string::npos, e.getCause().find("__desc__: " + std::string(row.message) + "\n"));
            for (const std::string &item : row.data) {
                const size_t equals = item.find('=');
                const std::string written =
                    "__" + item.substr(0, equals) + "__: " + item.substr(equals + 1) + "\n";
                EXPECT_NE(std::string::npos, e.getCause().find(written)) << item;
            }
        }
    }
}

TEST(UnloadableSaves, ARootTestCaseWithDataIsRefusedByTheTestFileSaves)
{
    for (bool isAppend : {false, true}) {
        SCOPED_TRACE(isAppend);
        CScratchFolder folder;
        const std::string path = folder.file("tests.yaml");
        const std::string earlier = "testCases:\n  tests:\n  - id: earlier\n";
        writeFile(path, earlier);
        SFile file = makeFile();
        file.root->setTestId("r");

        SFailure refused = failureOf([&] { file.bench->save(path, isAppend); });
        EXPECT_EQ("IllegalArgumentException", refused.kind);
        EXPECT_EQ("Root test case must not contain other data than derived test cases! Most likely yspec file "
                  "has been edited manually.",
                  refused.message);
        EXPECT_EQ((std::vector<std::string>{"fileName=" + path, "testId=r", "place=/testCases"}), refused.data);
        EXPECT_EQ(earlier, readFile(path));
        EXPECT_EQ(std::vector<std::string>{"tests.yaml"}, folder.names());

        // The root test specification saved on its own is no test file's root.
        file.root->save(path, isAppend);
        EXPECT_EQ("r", S::load(path, isAppend ? earlier.size() : 0)->getTestId());
    }
}

// Empty values that serialize does not write, or that the reader stores
// none of, are not judged: a stub whose stubbed function and return value
// name are set empty without comments is read back with the old function
// alone, which the load converts; an old key that is empty keeps no comment;
// an empty list with a comment is read back as none.
TEST(UnloadableSaves, ValuesThatAreNotReadBackAreNotJudged)
{
    CScratchFolder folder;
    const std::string path = folder.file("tests.yaml");
    SFile file = makeFile();
    CTestStubSPtr stub = stubOf(file);
    stub->setFunctionName("");
    stub->setRetValName("");
    stub->setTagValue(CTestStub::E_SECTION_FUNC, "[g, rv]");
    CTestStubSPtr other = std::make_shared<CTestStub>(file.test);
    other->setFunctionName("h");
    other->setTagValue(CTestStub::E_SECTION_FUNC, "[]");
    other->setComment(CTestStub::E_SECTION_FUNC, CTestBase::KEY, CTestBase::NEW_LINE_COMMENT, "# old\n");
    file.test->getStubs(false)->add(-1, other);
    CTestEnvironmentConfigSPtr env = file.bench->getTestEnvironmentConfig(false);
    env->getTestBase(CTestEnvironmentConfig::E_SECTION_STACK_USAGE_DEPR, false)
        ->setTagValue(CStackUsageConfig::E_SECTION_CORE_ID, "core1");
    env->setComment(CTestEnvironmentConfig::E_SECTION_STACK_USAGE, CTestBase::KEY, CTestBase::NEW_LINE_COMMENT,
                    "# none\n");

    file.bench->save(path);
    CTestBenchSPtr loaded = CTestBench::load(path);
    CTestBaseListSPtr stubs = loaded->getTestSpecification(true)->getDerivedTestSpec(1)->getStubs(true);
    EXPECT_EQ("g", CTestStub::cast(stubs->get(0))->getFunctionName());
    EXPECT_EQ("rv", CTestStub::cast(stubs->get(0))->getRetValName());
    EXPECT_EQ("h", CTestStub::cast(stubs->get(1))->getFunctionName());
    EXPECT_EQ("core1", loaded->getTestEnvironmentConfig(true)->getStackUsageConfig(true)->getCoreId());
}

// The check walks no deeper than any file may nest: a tree far deeper is
// refused by the writer, which reaches the limit first, not by the stack.
TEST(UnloadableSaves, ATreeFarDeeperThanAnyFileIsRefusedByTheWriter)
{
    CScratchFolder folder;
    const std::string path = folder.file("deep.yaml");
    writeFile(path, "id: earlier\n");
    CTestSpecificationSPtr root = std::make_shared<S>();
    CTestSpecificationSPtr innermost = root;
    for (int level = 0; level < 100000; ++level) {
        CTestSpecificationSPtr derived = std::make_shared<S>();
        derived->setTestId("t");
        innermost->addDerivedTestSpec(-1, derived);
        innermost = derived;
    }
    innermost->setTestId("a b");
    SFailure refused = failureOf([&] { root->save(path); });
    EXPECT_EQ("IllegalStateException", refused.kind);
    EXPECT_EQ(CYAMLEmitter::MSG_NESTED_TOO_DEEP, refused.message);
    EXPECT_EQ("id: earlier\n", readFile(path));
}
