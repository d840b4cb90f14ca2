// Objects that a recording makes by a line of their own (test cases, stubs,
// system tests) are named apart while they live: a second live object that
// would get the name of the first gets one of its own, so that a line
// recorded on the first after the second was made still names the first.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controllers/csystemtestcontroller.h"
#include "controllers/ctestcasecontroller.h"
#include "controllers/cteststubcontroller.h"
#include "targetfixture.h"

namespace velm {
namespace test {
namespace {

// reads calls both sensor and twice, so a single test case for it can hold two different stubs at
// once, and both of them ask for the same plain name.
const char NAMES_PROGRAM[] =
    "int sensor(int id) { return id * 100; }\n"
    "int twice(int a) { return 2 * a; }\n"
    "int reads(int id) { return sensor(id) + twice(id); }\n"
    "int main(void) { return reads(1); }\n";

// The objects a row makes, kept alive until the row ends.
struct SMade {
    // These are shared pointers, so an object lives at least as long as its entry here. Members go
    // in reverse order of declaration: the system tests are released first, then the stubs, then
    // the test cases.
    std::vector<CTestCaseControllerSPtr> m_cases;
    std::vector<CTestStubControllerSPtr> m_stubs;
    std::vector<std::shared_ptr<CSystemTestController>> m_systemTests;
};

// Adds to the target fixture only the reader that turns a recording into the list of lines that
// the tests compare.
class RecordedNamesTest : public TargetFixture {
protected:
    // The lines of the recording that run (no comments), from the first
    // after the recording's own prelude.
    std::vector<std::string> runningLines(const std::string &path)
    {
        // A file that can not be opened gives an empty list. Each expected list has lines, so a
        // recording that was never written fails the comparison instead of passing it.
        std::vector<std::string> found;
        std::ifstream file(path);
        std::string line;
        while (std::getline(file, line)) {
            // Both comment signs are tested whatever the language, so one reader serves Python and
            // Java. On an empty line compare() takes the zero characters there are and reports a
            // difference; it does not throw.
            const bool isComment = line.compare(0, 1, "#") == 0 || line.compare(0, 2, "//") == 0;
            // Lines that start with "from " are dropped wherever they stand, not just at the top.
            // An expected list must therefore never hold such a line, as it could not be found.
            if (!isComment && !line.empty() && line.compare(0, 5, "from ") != 0) {
                found.push_back(line);
            }
        }
        // The lines keep their order and their repeats, so a name that is used again shows up as
        // two equal lines.
        return found;
    }
};

// Runs each row once per language. The calls of a row make objects that compete for a name, and
// the recording must give the later ones a numbered name while lines on the earlier ones keep the
// plain name.
TEST_F(RecordedNamesTest, eachLiveObjectIsRecordedUnderANameOfItsOwn)
{
    // One scenario: the calls to record, and the exact lines expected from them in each language.
    // A new row needs both lists, since the loop below runs it in both languages.
    struct Row {
        const char *name;
        // An object whose name must stay taken has to be put into the SMade, or be held by
        // something in it. One held only by a local of the lambda is gone when the lambda returns.
        std::function<void(ConnectionMgrSPtr, SMade &)> calls;
        std::vector<std::string> python;
        std::vector<std::string> java;
    };
    // The number is added from the second live object on: testStub, then testStub_2, then
    // testStub_3. The first never gets a number, because its line is already written when the
    // second is made.
    const Row rows[] = {
        {"stubs made by a test case",
         [](ConnectionMgrSPtr connection, SMade &made) {
             // The stubs are reached through m_cases[0] because the lambda keeps no pointer of its
             // own; the entry must be there before the stubs are made.
             made.m_cases.push_back(std::make_shared<CTestCaseController>(connection, "reads", "rv"));
             made.m_stubs.push_back(made.m_cases[0]->createStub("sensor"));
             made.m_stubs.push_back(made.m_cases[0]->createStub("twice"));
             // The first stub is used only now, after the second was made. If the second had taken
             // over the name testStub, this line would be replayed on the stub of twice.
             made.m_stubs[0]->createParameter(0, "a1");
             made.m_stubs[1]->createReturnValue("r2");
         },
         {"testCaseCtrl_reads = velmora.connect.CTestCaseController(connectionMgr, \"reads\", \"rv\")",
          "testStub = testCaseCtrl_reads.createStub(\"sensor\")", "testStub_2 = testCaseCtrl_reads.createStub(\"twice\")",
          "testStub.createParameter(0, \"a1\");", "testStub_2.createReturnValue(\"r2\");"},
         {"CTestCaseController testCaseCtrl_reads = new CTestCaseController(connectionMgr, \"reads\", \"rv\");",
          "CTestStubController testStub = testCaseCtrl_reads.createStub(\"sensor\");",
          "CTestStubController testStub_2 = testCaseCtrl_reads.createStub(\"twice\");",
          "testStub.createParameter(0, \"a1\");", "testStub_2.createReturnValue(\"r2\");"}},
        {"stubs held by the test case alone",
         [](ConnectionMgrSPtr connection, SMade &made) {
             // Here the pointers that createStub returns are dropped, so nothing in m_stubs keeps
             // the stubs. The expected testStub_2 shows that the name of the first is still taken,
             // which makes the test case the one that holds it.
             made.m_cases.push_back(std::make_shared<CTestCaseController>(connection, "reads", "rv"));
             made.m_cases[0]->createStub("sensor");
             made.m_cases[0]->createStub("twice")->createReturnValue("r2");
         },
         {"testCaseCtrl_reads = velmora.connect.CTestCaseController(connectionMgr, \"reads\", \"rv\")",
          "testStub = testCaseCtrl_reads.createStub(\"sensor\")", "testStub_2 = testCaseCtrl_reads.createStub(\"twice\")",
          "testStub_2.createReturnValue(\"r2\");"},
         {"CTestCaseController testCaseCtrl_reads = new CTestCaseController(connectionMgr, \"reads\", \"rv\");",
          "CTestStubController testStub = testCaseCtrl_reads.createStub(\"sensor\");",
          "CTestStubController testStub_2 = testCaseCtrl_reads.createStub(\"twice\");",
          "testStub_2.createReturnValue(\"r2\");"}},
        {"two test cases of one function",
         [](ConnectionMgrSPtr connection, SMade &made) {
             // The name is built from the function, not from the name of the return value: "rv"
             // and "other" both lead to testCaseCtrl_reads, so the second becomes
             // testCaseCtrl_reads_2.
             made.m_cases.push_back(std::make_shared<CTestCaseController>(connection, "reads", "rv"));
             made.m_cases.push_back(std::make_shared<CTestCaseController>(connection, "reads", "other"));
             // One call on each, the older first, shows that either object is still reached by its
             // own name after both exist.
             made.m_cases[0]->createParameter(0, "id");
             made.m_cases[1]->init();
         },
         {"testCaseCtrl_reads = velmora.connect.CTestCaseController(connectionMgr, \"reads\", \"rv\")",
          "testCaseCtrl_reads_2 = velmora.connect.CTestCaseController(connectionMgr, \"reads\", \"other\")",
          "testCaseCtrl_reads.createParameter(0, \"id\");", "testCaseCtrl_reads_2.init();"},
         {"CTestCaseController testCaseCtrl_reads = new CTestCaseController(connectionMgr, \"reads\", \"rv\");",
          "CTestCaseController testCaseCtrl_reads_2 = new CTestCaseController(connectionMgr, \"reads\", \"other\");",
          "testCaseCtrl_reads.createParameter(0, \"id\");", "testCaseCtrl_reads_2.init();"}},
        {"two test cases for one handle",
         [](ConnectionMgrSPtr connection, SMade &made) {
             // The number is put behind the whole name, which already ends in the handle. So
             // testCaseCtrl_forHandle_1_2 is the second object for handle 1, and has nothing to do
             // with a handle 2 or 12.
             made.m_cases.push_back(std::make_shared<CTestCaseController>(connection, 1));
             made.m_cases.push_back(std::make_shared<CTestCaseController>(connection, 1));
             made.m_cases[0]->createStub("sensor");
         },
         {"testCaseCtrl_forHandle_1 = velmora.connect.CTestCaseController(connectionMgr, 1)",
          "testCaseCtrl_forHandle_1_2 = velmora.connect.CTestCaseController(connectionMgr, 1)",
          "testStub = testCaseCtrl_forHandle_1.createStub(\"sensor\")"},
         {"CTestCaseController testCaseCtrl_forHandle_1 = new CTestCaseController(connectionMgr, 1);",
          "CTestCaseController testCaseCtrl_forHandle_1_2 = new CTestCaseController(connectionMgr, 1);",
          "CTestStubController testStub = testCaseCtrl_forHandle_1.createStub(\"sensor\");"}},
        {"stubs made by the connection-only constructor",
         [](ConnectionMgrSPtr connection, SMade &made) {
             // A stub from createStub and stubs from the constructor share the plain name
             // testStub, so they are counted together: the one of twice is testStub, the two made
             // directly are testStub_2 and testStub_3.
             made.m_cases.push_back(std::make_shared<CTestCaseController>(connection, "reads", "rv"));
             made.m_stubs.push_back(made.m_cases[0]->createStub("twice"));
             made.m_stubs.push_back(std::make_shared<CTestStubController>(connection));
             made.m_stubs.push_back(std::make_shared<CTestStubController>(connection));
             // m_stubs[1] is the first of the two directly made stubs, hence testStub_2 in the
             // expected line. The enum value is recorded as its number, 0.
             made.m_stubs[1]->create(DuvalinkTest::sfeAutoBreakpoints, "sensor");
         },
         {"testCaseCtrl_reads = velmora.connect.CTestCaseController(connectionMgr, \"reads\", \"rv\")",
          "testStub = testCaseCtrl_reads.createStub(\"twice\")",
          "testStub_2 = velmora.connect.CTestStubController(connectionMgr)",
          "testStub_3 = velmora.connect.CTestStubController(connectionMgr)", "testStub_2.create(0, \"sensor\");"},
         {"CTestCaseController testCaseCtrl_reads = new CTestCaseController(connectionMgr, \"reads\", \"rv\");",
          "CTestStubController testStub = testCaseCtrl_reads.createStub(\"twice\");",
          "CTestStubController testStub_2 = new CTestStubController(connectionMgr);",
          "CTestStubController testStub_3 = new CTestStubController(connectionMgr);",
          "testStub_2.create(0, \"sensor\");"}},
        {"stubs made by the creating constructor",
         [](ConnectionMgrSPtr connection, SMade &made) {
             // This constructor is given the function, so the name carries it: testStub_sensor
             // rather than testStub. Two stubs for the same function are needed to make the names
             // meet.
             made.m_stubs.push_back(std::make_shared<CTestStubController>(connection, "sensor"));
             made.m_stubs.push_back(std::make_shared<CTestStubController>(connection, "sensor"));
             made.m_stubs[0]->createReturnValue("r");
         },
         {"testStub_sensor = velmora.connect.CTestStubController(connectionMgr, \"sensor\")",
          "testStub_sensor_2 = velmora.connect.CTestStubController(connectionMgr, \"sensor\")",
          "testStub_sensor.createReturnValue(\"r\");"},
         {"CTestStubController testStub_sensor = new CTestStubController(connectionMgr, \"sensor\");",
          "CTestStubController testStub_sensor_2 = new CTestStubController(connectionMgr, \"sensor\");",
          "testStub_sensor.createReturnValue(\"r\");"}},
        {"system tests",
         [](ConnectionMgrSPtr connection, SMade &made) {
             // Each system test records two lines, first an inner test case for handle 0 and then
             // the system test itself. The second one therefore needs two numbered names,
             // testCaseCtrl_forHandle_0_2 and queltCtrl_2.
             made.m_systemTests.push_back(std::make_shared<CSystemTestController>(connection));
             made.m_systemTests.push_back(std::make_shared<CSystemTestController>(connection));
             made.m_systemTests[0]->initPersistentVars();
             // The stub is recorded on the inner test case of the second system test, not on
             // queltCtrl_2. With the plain name in that line, a replay would make the stub on the
             // first one.
             made.m_systemTests[1]->createStub("sensor");
         },
         {"testCaseCtrl_forHandle_0 = velmora.connect.CTestCaseController(connectionMgr, 0)",
          "queltCtrl = velmora.connect.CSystemTestController(connectionMgr)",
          "testCaseCtrl_forHandle_0_2 = velmora.connect.CTestCaseController(connectionMgr, 0)",
          "queltCtrl_2 = velmora.connect.CSystemTestController(connectionMgr)", "queltCtrl.initPersistentVars();",
          "testStub = testCaseCtrl_forHandle_0_2.createStub(\"sensor\")"},
         {"CTestCaseController testCaseCtrl_forHandle_0 = new CTestCaseController(connectionMgr, 0);",
          "CSystemTestController queltCtrl = new CSystemTestController(connectionMgr);",
          "CTestCaseController testCaseCtrl_forHandle_0_2 = new CTestCaseController(connectionMgr, 0);",
          "CSystemTestController queltCtrl_2 = new CSystemTestController(connectionMgr);",
          "queltCtrl.initPersistentVars();", "CTestStubController testStub = testCaseCtrl_forHandle_0_2.createStub(\"sensor\");"}},
        {"a name whose object went",
         [](ConnectionMgrSPtr connection, SMade &) {
             // The SMade is left unused on purpose of the scenario: the test case dies at the end
             // of each pass, so the second pass finds the plain names free and gets no number.
             for (const char *function : {"sensor", "twice"}) {
                 CTestCaseControllerSPtr testCase = std::make_shared<CTestCaseController>(connection, "reads", "rv");
                 // In Java the second pass is expected as a plain assignment without the type,
                 // since Java refuses to declare the same variable twice in one scope. Python has
                 // no declarations, so its two passes differ only in the function.
                 testCase->createStub(function)->createReturnValue("r");
             }
         },
         {"testCaseCtrl_reads = velmora.connect.CTestCaseController(connectionMgr, \"reads\", \"rv\")",
          "testStub = testCaseCtrl_reads.createStub(\"sensor\")", "testStub.createReturnValue(\"r\");",
          "testCaseCtrl_reads = velmora.connect.CTestCaseController(connectionMgr, \"reads\", \"rv\")",
          "testStub = testCaseCtrl_reads.createStub(\"twice\")", "testStub.createReturnValue(\"r\");"},
         {"CTestCaseController testCaseCtrl_reads = new CTestCaseController(connectionMgr, \"reads\", \"rv\");",
          "CTestStubController testStub = testCaseCtrl_reads.createStub(\"sensor\");",
          "testStub.createReturnValue(\"r\");",
          "testCaseCtrl_reads = new CTestCaseController(connectionMgr, \"reads\", \"rv\");",
          "testStub = testCaseCtrl_reads.createStub(\"twice\");", "testStub.createReturnValue(\"r\");"}},
    };
    // The program is loaded once, and all rows run on the same connection. They stay independent
    // only because each run frees its objects before the next begins.
    load(NAMES_PROGRAM);
    // Counts over rows and languages together, so each run writes a file of its own: names1.rec
    // and names2.rec for the first row, names3.rec and names4.rec for the second.
    int recordings = 0;
    for (const Row &row : rows) {
        for (const CLogger::LogFileLanguage language : {CLogger::PYTHON, CLogger::JAVA}) {
            SCOPED_TRACE(std::string(row.name) + (language == CLogger::PYTHON ? " in Python" : " in Java"));
            const std::string path =
                m_folder.path() + "/names" + std::to_string(++recordings) + ".rec";
            m_connection->initLogger("names", path, language);
            {
                // The block ends the objects while the recording is still open, which frees their
                // names for the next run. Without it a later run would start with numbered names
                // and miss its expected lines.
                SMade made;
                row.calls(m_connection, made);
            }
            // Closed before the file is read, as an open recording might still lack its last
            // lines.
            m_connection->getLogger()->closeLog("");
            // Compares whole lists, so an extra line, a lacking one or a changed order fails as
            // well as a wrong name.
            EXPECT_EQ(language == CLogger::PYTHON ? row.python : row.java, runningLines(path));
        }
    }
}

// Covers the other way to name a stub of a test case: testStub_sensor instead of testStub. The
// version set below is the last one before the change, 230 against 231.
TEST_F(RecordedNamesTest, aStubOfAnIDEWithoutStubFlagsIsNamedApartToo)
{
    // Before 9.12.231 a test case names a stub after its function.
    m_sim.setIDEVersion(9, 12, 230);
    load(NAMES_PROGRAM);
    const std::string path = m_folder.path() + "/names.rec";
    m_connection->initLogger("names", path, CLogger::PYTHON);
    {
        // Both test cases are for the same function, and below each stubs the same function. The
        // stubs belong to different test cases and still may not share a name, since names are
        // variables of the one recorded script.
        CTestCaseControllerSPtr first = std::make_shared<CTestCaseController>(m_connection, "reads", "rv");
        CTestCaseControllerSPtr second = std::make_shared<CTestCaseController>(m_connection, "reads", "rv");
        CTestStubControllerSPtr firstStub = first->createStub("sensor");
        CTestStubControllerSPtr secondStub = second->createStub("sensor");
        // The calls come after both stubs exist, and the parameter names a1 and a2 tell in the
        // expected lines which stub each call was meant for.
        firstStub->createParameter(0, "a1");
        secondStub->createParameter(0, "a2");
    }
    m_connection->getLogger()->closeLog("");
    const std::vector<std::string> expected = {
        "testCaseCtrl_reads = velmora.connect.CTestCaseController(connectionMgr, \"reads\", \"rv\")",
        "testCaseCtrl_reads_2 = velmora.connect.CTestCaseController(connectionMgr, \"reads\", \"rv\")",
        "testStub_sensor = testCaseCtrl_reads.createStub(\"sensor\")",
        "testStub_sensor_2 = testCaseCtrl_reads_2.createStub(\"sensor\")",
        "testStub_sensor.createParameter(0, \"a1\");",
        "testStub_sensor_2.createParameter(0, \"a2\");",
    };
    EXPECT_EQ(expected, runningLines(path));
}

}  // namespace
}  // namespace test
}  // namespace velm
