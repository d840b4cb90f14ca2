// The project controller, its build options and the build status against
// the simulated build manager: the flag words and parameters sent, the
// recorded lines, the compiler's counts in the status, the option buffers
// and every failure text.
#include "controllers/cprojectcontroller.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "controllers/cloadercontroller.h"
#include "targetfixture.h"

namespace velm {
namespace test {
namespace {

// A clean program, with no warning and no error. Its counterpart below earns exactly one of each:
// the unused local in helper() is the warning, the missing argument and bracket in main() the one
// syntax error. The counts expected in the status depend on these two texts.
const char GOOD[] = "int result;\nint main(void)\n{\n    result = 3;\n    return 0;\n}\n";
const char WARNED_AND_BROKEN[] = "int helper(void)\n{\n    int unused;\n    return 1;\n}\n"
                                 "int main(void)\n{\n    return helper( ;\n}\n";

// The description of IOException and the like, with the exception's text.
template <class Exception>
std::string descriptionOf(const std::function<void()> &call, std::string *method = nullptr,
                          std::string *data = nullptr)
{
    // The wanted class is caught first and IException after it, so an exception of a sibling class
    // comes back as text. The caller's EXPECT_EQ then fails and prints what was really thrown,
    // instead of the exception ending the test. A call that throws nothing is reported as text for
    // the same reason. Exceptions outside IException pass through.
    try {
        call();
    } catch (const Exception &e) {
        // The outputs are optional and are written only when the wanted class was caught. A string
        // that is reused between calls keeps its old content otherwise, so check the returned
        // description first.
        if (method != nullptr) {
            *method = e.getMethod();
        }
        if (data != nullptr) {
            *data = e.getData();
        }
        return e.getDescription();
    } catch (const IException &e) {
        return "wrong class: " + e.toString();
    }
    return "no exception";
}

// Each test starts with app.c as a primary download file, an active recording, a new project
// controller and an empty journal. The order in SetUp() matters: recording starts before the
// controller is made, so that its creation line is there to be checked, and the journal is cleared
// last, so that calls made during the set-up are not counted.
class ProjectControllerTest : public TargetFixture {
protected:
    void SetUp() override
    {
        TargetFixture::SetUp();
        m_source = m_folder.write("app.c", GOOD);
        // The loader lives only until the end of SetUp(), yet the tests build and export the file
        // it added: the list is held behind the connection, not in this object.
        CLoaderController loader(m_connection);
        loader.addToDownloadList(CLoaderController::DLIST_PRIMARY, m_source, true, "");
        record();
        m_project = std::make_shared<CProjectController>(m_connection);
        m_sim.clearJournal();
    }

    // The controllers' lines recorded since the last call of this method.
    std::vector<std::string> recordedSince(size_t &seen)
    {
        // The whole recording is fetched each time, and 'seen' is an index into that unfiltered
        // list. Lines of other controllers, such as the loader's, are skipped but still counted.
        const std::vector<std::string> lines = recorded("");
        std::vector<std::string> fresh;
        for (size_t i = seen; i < lines.size(); ++i) {
            // The numbers 11 and 12 are the lengths of the two prefixes and must change with them.
            // The destructor's line starts with '# ', so it is searched for instead of being
            // compared at the start.
            if (lines[i].compare(0, 11, "projectCtrl") == 0 || lines[i].compare(0, 12, "buildOptions") == 0 ||
                lines[i].find("Dtor: ~CProjectController") != std::string::npos) {
                fresh.push_back(lines[i]);
            }
        }
        // Set to the full line count, not to the number of lines returned; otherwise lines passed
        // over now would be looked at again in the next call.
        seen = lines.size();
        return fresh;
    }

    // Moves the modification time two seconds ahead and leaves content and access time alone, so a
    // source looks changed by its time only. Two whole seconds remain visible even where times are
    // compared in seconds. A failed ASSERT leaves just this method, and the calling test goes on.
    void touch(const std::string &path)
    {
        struct stat status;
        ASSERT_EQ(0, ::stat(path.c_str(), &status));
        timespec times[2] = {status.st_atim, status.st_mtim};
        times[1].tv_sec += 2;
        ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, 0));
    }

    std::string m_source;
    std::shared_ptr<CProjectController> m_project;
};

// The rows run in order against one project and build on each other: build() comes before
// isUpToDate(), the export writes the file that the import reads, and modifyProjectOption() adds
// the 'X=1' that both get rows read back. The set row then replaces the list, add appends 'C', and
// move needs that 'C' to be present. Take care when inserting or reordering rows.
TEST_F(ProjectControllerTest, EachOperationSendsItsFlagsAndRecordsItsLine)
{
    const std::string exported = m_folder.path() + "/app.prj";
    // An empty m_strArguments means that the operation named beside it must not be called. The
    // texts in m_recorded are written without their final semicolon, which the loop adds. In the
    // flag words a 'true' for build, make or link adds 0x10, as in 0x5 and 0x15. For
    // enumerateProjectOption(), 0x120007 is made of 0x100000 for the 'true', 0x20000 for the
    // enumeration and the index 7 in the low 16 bits.
    struct Case {
        const char *m_pszName;
        std::function<void(CProjectController &)> m_call;
        const char *m_pszOperation;
        std::string m_strArguments;
        std::vector<std::string> m_recorded;
    } cases[] = {
        {"build()", [](CProjectController &p) { p.build(); }, "DuvalinkProject::Operation", "0x5, NULL, NULL",
         {"projectCtrl.build(0)"}},
        {"build(true)", [](CProjectController &p) { p.build(true); }, "DuvalinkProject::Operation",
         "0x15, NULL, NULL", {"projectCtrl.build(1)"}},
        {"make()", [](CProjectController &p) { p.make(); }, "DuvalinkProject::Operation", "0x4, NULL, NULL",
         {"projectCtrl.make(0)"}},
        {"make(true)", [](CProjectController &p) { p.make(true); }, "DuvalinkProject::Operation",
         "0x14, NULL, NULL", {"projectCtrl.make(1)"}},
        {"link()", [](CProjectController &p) { p.link(); }, "DuvalinkProject::Operation", "0x3, NULL, NULL",
         {"projectCtrl.link(0)"}},
        {"link(true)", [](CProjectController &p) { p.link(true); }, "DuvalinkProject::Operation",
         "0x13, NULL, NULL", {"projectCtrl.link(1)"}},
        {"compile", [](CProjectController &p) { p.compile("app.c"); }, "DuvalinkProject::Operation",
         "0x2, NULL, \"app.c\"", {"projectCtrl.compile(\"app.c\")"}},
        {"dependencies", [](CProjectController &p) { p.dependencies(); }, "DuvalinkProject::Operation",
         "0x6, NULL, NULL", {"projectCtrl.dependencies()"}},
        {"isUpToDate", [](CProjectController &p) { EXPECT_TRUE(p.isUpToDate()); }, "DuvalinkProject::Operation",
         "0x7, NULL, NULL", {"projectCtrl.isUpToDate()"}},
        {"setTarget", [](CProjectController &p) { p.setTarget("Release"); }, "DuvalinkProject::Operation",
         "0x8, NULL, \"Release\"", {"projectCtrl.setTarget(\"Release\")"}},
        {"stop", [](CProjectController &p) { p.stop(); }, "DuvalinkProject::Operation", "0xF, NULL, NULL",
         {"projectCtrl.stop()"}},
        {"customOperation", [](CProjectController &p) { p.customOperation("Clean", "all"); },
         "DuvalinkProject::Operation", "0x1, \"Clean\", \"all\"", {"projectCtrl.customOperation(\"Clean\", \"all\")"}},
        {"exportProject", [&](CProjectController &p) { EXPECT_EQ(0, p.exportProject(exported)); },
         "DuvalinkProject::Operation", "0x9, NULL, \"" + exported + "\"",
         {"projectCtrl.exportProject(\"" + exported + "\")"}},
        {"importProject", [&](CProjectController &p) { EXPECT_EQ(0, p.importProject(exported)); },
         "DuvalinkProject::Operation", "0xA, NULL, \"" + exported + "\"",
         {"projectCtrl.importProject(\"" + exported + "\")"}},
        {"getStatus", [](CProjectController &p) { EXPECT_TRUE(p.getStatus().isIdle()); },
         "DuvalinkProject::GetStatus", "0x0, ptr", {"projectCtrl.getStatus()"}},
        {"getWarningMessage", [](CProjectController &p) { EXPECT_EQ("", p.getWarningMessage()); },
         "DuvalinkProject::Operation", "", {}},
        {"enumerateProjectOption",
         [](CProjectController &p) { EXPECT_EQ("", p.enumerateProjectOption("Debug", "Defines", 7, true)); },
         "DuvalinkProject::Option", "0x120007, \"Debug\", \"Defines\", ptr, 520",
         {"projectCtrl.enumerateProjectOption()"}},
        {"modifyProjectOption",
         [](CProjectController &p) {
             // The added value comes back as the result. The length sent is the full 520 here,
             // whatever the text's length, while the CBuildOptions rows below send the text's
             // length plus its terminator: 4 for 'A;B', 2 for 'C', and 0 with a NULL pointer for
             // remove().
             EXPECT_EQ("X=1", p.modifyProjectOption(DuvalinkProject::ofaAdd, 0, "Debug", "Defines", "X=1"));
         },
         "DuvalinkProject::Option", "0x40000, \"Debug\", \"Defines\", \"X=1\", 520",
         {"projectCtrl.modifyProjectOption()"}},
        {"options", [](CProjectController &p) { p.options(); }, "DuvalinkProject::Option", "",
         {"buildOptions = projectCtrl.options()"}},
        {"get", [](CProjectController &p) { EXPECT_EQ("X=1", p.options().get("Debug", "Defines")); },
         "DuvalinkProject::Option", "0x10000, \"Debug\", \"Defines\", ptr, 4100",
         {"buildOptions = projectCtrl.options()", "buildOptions.get(\"Debug\", \"Defines\")"}},
        {"get(index)", [](CProjectController &p) { EXPECT_EQ("X=1", p.options().get(0, "Debug", "Defines")); },
         "DuvalinkProject::Option", "0x20000, \"Debug\", \"Defines\", ptr, 4100",
         {"buildOptions = projectCtrl.options()", "buildOptions.get(0, \"Debug\", \"Defines\")"}},
        {"set", [](CProjectController &p) { p.options().set("Debug", "Defines", "A;B"); },
         "DuvalinkProject::Option", "0x30000, \"Debug\", \"Defines\", \"A;B\", 4",
         {"buildOptions = projectCtrl.options()", "buildOptions.set(\"Debug\", \"Defines\", \"A;B\")"}},
        {"add", [](CProjectController &p) { p.options().add("Debug", "Defines", "C"); },
         "DuvalinkProject::Option", "0x40000, \"Debug\", \"Defines\", \"C\", 2",
         {"buildOptions = projectCtrl.options()", "buildOptions.add(\"Debug\", \"Defines\", \"C\")"}},
        {"move", [](CProjectController &p) { p.options().move("Debug", "Defines", "C"); },
         "DuvalinkProject::Option", "0x60000, \"Debug\", \"Defines\", \"C\", 2",
         {"buildOptions = projectCtrl.options()", "buildOptions.move(\"Debug\", \"Defines\", \"C\")"}},
        {"remove", [](CProjectController &p) { p.options().remove("Debug", "Defines"); },
         "DuvalinkProject::Option", "0x50000, \"Debug\", \"Defines\", NULL, 0",
         {"buildOptions = projectCtrl.options()", "buildOptions.remove(\"Debug\", \"Defines\")"}},
    };
    size_t seen = 0;
    // This first call also moves 'seen' past the lines of the set-up, so each row afterwards sees
    // only its own. The creation line is compared without a semicolon, as is the destructor's line
    // at the end.
    EXPECT_EQ(std::vector<std::string>{"projectCtrl = vcFactory.getProjectCtrl()"}, recordedSince(seen));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        // Cleared for each row because many rows use the same operation, and calls() would
        // otherwise return the earlier rows' arguments as well.
        m_sim.clearJournal();
        c.m_call(*m_project);
        const std::vector<std::string> sent = calls(c.m_pszOperation);
        // The two cases are kept apart because a vector with one empty string is not an empty
        // vector: with no arguments expected, no call at all may have been sent.
        EXPECT_EQ(c.m_strArguments.empty() ? std::vector<std::string>() : std::vector<std::string>{c.m_strArguments},
                  sent);
        std::vector<std::string> lines;
        for (const std::string &line : c.m_recorded) {
            lines.push_back(line + ";");
        }
        EXPECT_EQ(lines, recordedSince(seen));
    }
    // Nothing else in the test holds the controller, so it is destroyed here, while the recording
    // can still be read. Left to the fixture, its destructor's line would come too late to be
    // checked.
    m_project.reset();
    EXPECT_EQ(std::vector<std::string>{"# Dtor: ~CProjectController"}, recordedSince(seen));
}

// The four answers follow the project's state: nothing built yet, built, source newer than the
// build, and made again. The source's text stays the same throughout, so the third answer depends
// on the file time alone.
TEST_F(ProjectControllerTest, UpToDateAfterABuildAndNotAfterASourceChanged)
{
    EXPECT_FALSE(m_project->isUpToDate());
    m_project->build();
    EXPECT_TRUE(m_project->isUpToDate());
    touch(m_source);
    EXPECT_FALSE(m_project->isUpToDate());
    m_project->make();
    EXPECT_TRUE(m_project->isUpToDate());
}

// The warning in helper() has to be counted although the syntax error further down makes the build
// fail. A failed build also leaves the project out of date.
TEST_F(ProjectControllerTest, AnUnusedLocalAndASyntaxErrorEndIdleWithError)
{
    m_folder.write("app.c", WARNED_AND_BROKEN);
    m_project->build();
    const CBuildStatus status = m_project->getStatus();
    EXPECT_TRUE(status.isIdleWError());
    EXPECT_FALSE(status.isIdle());
    EXPECT_EQ(1u, status.getNumErrors());
    EXPECT_EQ(1u, status.getNumWarnings());
    EXPECT_FALSE(m_project->isUpToDate());

    // Compiling the repaired file alone is enough to end idle, and the warning count falls back
    // from 1 to 0: the counts belong to the latest run and do not add up.
    m_folder.write("app.c", GOOD);
    m_project->compile("app.c");
    EXPECT_TRUE(m_project->getStatus().isIdle());
    EXPECT_EQ(0u, m_project->getStatus().getNumWarnings());
}

// Each query is true for exactly one state value, 0 to 3. State 7 stands for a value that none of
// them knows, and there each query must answer false instead of falling back to idle or active.
TEST_F(ProjectControllerTest, EveryStateOfTheBuildStatus)
{
    struct Case {
        DWORD m_dwState;
        bool m_isIdle, m_isIdleWError, m_isConfigError, m_isActive;
    } cases[] = {
        {0, true, false, false, false},
        {1, false, true, false, false},
        {2, false, false, true, false},
        {3, false, false, false, true},
        {7, false, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_dwState);
        // The state is part of both counts, so each row has numbers of its own and a status left
        // from the previous row would show. For state 3 they are 43 errors and 0xFFFFFFF3
        // warnings. Warnings that high also reveal a count that is passed through a signed or
        // narrower type.
        ASSERT_TRUE(m_sim.setNextProjectStatus(m_ide.processId, c.m_dwState, 40 + c.m_dwState, 0xFFFFFFF0u + c.m_dwState));
        const CBuildStatus status = m_project->getStatus();
        EXPECT_EQ(c.m_isIdle, status.isIdle());
        EXPECT_EQ(c.m_isIdleWError, status.isIdleWError());
        EXPECT_EQ(c.m_isConfigError, status.isConfigError());
        EXPECT_EQ(c.m_isActive, status.isActive());
        EXPECT_EQ(40 + c.m_dwState, status.getNumErrors());
        EXPECT_EQ(0xFFFFFFF0u + c.m_dwState, status.getNumWarnings());
    }
    m_sim.failNext("DuvalinkProject::GetStatus", DUVALINK_E_BUSY);
    EXPECT_EQ("velm::CProjectController::getStatus failed!" + std::string(WrapperBase::TXT_DUVALINK_E_BUSY),
              descriptionOf<IOException>([&] { m_project->getStatus(); }));
}

// The value buffer has 520 characters including the terminator, so 519 is the longest value
// accepted and must come back unabridged. One character more is refused before anything is sent.
TEST_F(ProjectControllerTest, OptionValueLengthsAndIndexes)
{
    const std::string longest(519, 'v');
    m_project->modifyProjectOption(DuvalinkProject::ofaSet, 0, "Debug", "PostLinkCommand", longest);
    EXPECT_EQ(longest, m_project->modifyProjectOption(DuvalinkProject::ofaGet, 0, "Debug", "PostLinkCommand", ""));
    // Cleared after the two accepted calls, so that the empty list of calls below proves that the
    // oversized value never reached the build manager.
    m_sim.clearJournal();
    std::string data;
    EXPECT_EQ("Length of 'value' exceeds internal buffer size.",
              descriptionOf<IllegalArgumentException>(
                  [&] { m_project->modifyProjectOption(DuvalinkProject::ofaSet, 0, "Debug", "PostLinkCommand",
                                                       longest + "w"); },
                  nullptr, &data));
    // The line break is part of the text searched for and pins the end of the number: a length of
    // 5200 would not match.
    EXPECT_NE(std::string::npos, data.find("__valueLen__: 520\n"));
    EXPECT_NE(std::string::npos, data.find("__value__: " + longest + "w"));
    EXPECT_TRUE(calls("DuvalinkProject::Option").empty());

    m_project->options().set("Debug", "Defines", "A;B");
    // The index shares a word with the operation and has its low 16 bits. So 65535 is the last one
    // possible and gives 0x20000 + 0xFFFF = 0x2FFFF, while 65536 would run into the operation's
    // bits. Both 65536 and -1 have to be refused, and the exception's data shows the index as it
    // was passed, sign included.
    struct Case {
        int m_nIndex;
        const char *m_pszSent;  // null: refused before the call
        std::string m_strIndex;
    } cases[] = {
        {1, "0x20001, \"Debug\", \"Defines\", ptr, 520", ""},
        {65535, "0x2FFFF, \"Debug\", \"Defines\", ptr, 520", ""},
        {65536, nullptr, "65536"},
        {-1, nullptr, "-1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_nIndex);
        m_sim.clearJournal();
        if (c.m_pszSent != nullptr) {
            // The list is 'A;B', so index 1 is 'B'. Index 65535 is valid to send but far past the
            // end, which gives an empty text and no exception.
            EXPECT_EQ(c.m_nIndex == 1 ? "B" : "", m_project->enumerateProjectOption("Debug", "Defines", c.m_nIndex, false));
            EXPECT_EQ(std::vector<std::string>{c.m_pszSent}, calls("DuvalinkProject::Option"));
        } else {
            EXPECT_EQ("Index value out of bounds!",
                      descriptionOf<IndexOutOfBoundsException>(
                          [&] { m_project->enumerateProjectOption("Debug", "Defines", c.m_nIndex, false); }, nullptr,
                          &data));
            EXPECT_NE(std::string::npos, data.find("__index__: " + c.m_strIndex + "\n"));
            EXPECT_TRUE(calls("DuvalinkProject::Option").empty());
        }
    }
}

// The two ways to read an entry differ past the end of a list. With two entries, index 2 makes
// CBuildOptions::get() throw an IllegalStateException, while enumerateProjectOption() returns an
// empty text. Callers that loop until the end have to know which one they use.
TEST_F(ProjectControllerTest, GetByIndexPastTheEndAndAboveSixteenBits)
{
    CBuildOptions &options = m_project->options();
    options.set("Debug", "Defines", "A;B");
    EXPECT_EQ("B", options.get(1, "Debug", "Defines"));
    EXPECT_EQ("Index out out of range.", descriptionOf<IllegalStateException>([&] { options.get(2, "Debug", "Defines"); }));
    EXPECT_EQ("", m_project->enumerateProjectOption("Debug", "Defines", 2, false));

    m_sim.clearJournal();
    std::string data;
    EXPECT_EQ("Index value out of bounds!",
              descriptionOf<IndexOutOfBoundsException>([&] { options.get(0x10000, "Debug", "Defines"); }, nullptr,
                                                       &data));
    // 0x10000 is one above the largest 16-bit index and is reported in decimal. As above, the
    // refusal comes before any call, and the option read afterwards is unchanged.
    EXPECT_NE(std::string::npos, data.find("__index__: 65536\n"));
    EXPECT_TRUE(calls("DuvalinkProject::Option").empty());
    EXPECT_EQ("A;B", options.get("Debug", "Defines"));
}

// A description has up to four parts: the method, a sentence chosen by the error code, the text of
// that code, and after ' / ' the build manager's own message. An unknown option and a missing list
// entry share one code and therefore one sentence. Codes without a sentence of their own, such as
// E_INVALIDARG in the last row, get the general 'operation failed' text.
TEST_F(ProjectControllerTest, EachRowOfTheBuildOptionErrorTable)
{
    CBuildOptions &options = m_project->options();
    struct Case {
        const char *m_pszName;
        std::function<void()> m_call;
        std::string m_strDescription;
    } cases[] = {
        {"unknown option", [&] { options.get("Debug", "Colour"); },
         std::string("velm::CBuildOptions::get: Invalid option specified by the 'value' parameter.") +
             WrapperBase::TXT_DUVALINK_E_BAD_ID + " / 'Colour' is no option of 'Debug'."},
        {"unknown scope", [&] { options.set("Profile", "Defines", "X"); },
         std::string("velm::CBuildOptions::set: The pszScope does not identify a valid option.") +
             WrapperBase::TXT_DUVALINK_E_FILE_NOT_FOUND +
             " / 'Profile' is neither a build target nor a source file of the project."},
        {"text option as a list", [&] { options.add("Debug", "Optimization", "1"); },
         std::string("velm::CBuildOptions::add: Requested operation is not available.") +
             WrapperBase::TXT_DUVALINK_E_NOT_AVAILABLE +
             " / 'Optimization' is no list: it has no entries to enumerate, add or move."},
        {"configuration",
         [&] {
             // The other rows provoke their error with real arguments. This one has to be
             // injected, since remove() with these arguments succeeds on a working build manager.
             m_sim.failNext("DuvalinkProject::Option", DUVALINK_E_ERROR, "No build manager.");
             options.remove("Debug", "Defines");
         },
         std::string("velm::CBuildOptions::remove: The current build manager configuration is not valid for this "
                     "operation.") +
             WrapperBase::TXT_DUVALINK_E_ERROR + " / No build manager."},
        {"any other", [&] { options.move("Debug", "Defines", "absent"); },
         std::string("velm::CBuildOptions::move: Invalid option specified by the 'value' parameter.") +
             WrapperBase::TXT_DUVALINK_E_BAD_ID + " / 'absent' is no entry of 'Defines'."},
        {"other code", [&] { options.add("Debug", "Defines", ""); },
         std::string("velm::CBuildOptions::add: Build manager option operation failed!") + WrapperBase::TXT_E_INVALIDARG +
             " / An entry of 'Defines' can not be empty."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        // Declared inside the loop so that a row with the wrong exception can not pass with the
        // method name of the row before.
        std::string method;
        EXPECT_EQ(c.m_strDescription, descriptionOf<IOException>(c.m_call, &method));
        // The exception names the shared helper whichever operation failed. The operation itself
        // appears only at the start of the description.
        EXPECT_EQ("velm::CBuildOptions::throwException", method);
    }
}

// S_FALSE is a success code to the SUCCEEDED macro, yet build() and its kind must throw on it. The
// rows therefore mix success codes, warnings and plain errors; a controller that tested with
// SUCCEEDED would let the S_FALSE rows pass silently.
TEST_F(ProjectControllerTest, BuildTypeOperationsThrowOnEveryAnswerButZero)
{
    struct Case {
        const char *m_pszName;
        HRESULT m_hrAnswer;
        std::function<void(CProjectController &)> m_call;
        std::string m_strFailure;
        std::string m_strCode;
    } cases[] = {
        {"build S_FALSE", S_FALSE, [](CProjectController &p) { p.build(); }, "velm::CProjectController::build failed!",
         WrapperBase::TXT_S_FALSE},
        {"make warning", DUVALINK_S_MSG_WARN, [](CProjectController &p) { p.make(); },
         "velm::CProjectController::make failed!", WrapperBase::TXT_DUVALINK_S_MSG_WARN},
        {"link busy", DUVALINK_E_BUSY, [](CProjectController &p) { p.link(true); },
         "velm::CProjectController::link failed!", WrapperBase::TXT_DUVALINK_E_BUSY},
        {"compile", S_FALSE, [](CProjectController &p) { p.compile("a b.c"); },
         "velm::CProjectController::compile failed for file: 'a b.c'.", WrapperBase::TXT_S_FALSE},
        {"dependencies", DUVALINK_S_MSG_FAIL, [](CProjectController &p) { p.dependencies(); },
         "velm::CProjectController::dependencies failed!", WrapperBase::TXT_DUVALINK_S_MSG_FAIL},
        {"setTarget", S_FALSE, [](CProjectController &p) { p.setTarget("Debug"); },
         "velm::CProjectController::setTarget failed!", WrapperBase::TXT_S_FALSE},
        {"stop", E_FAIL, [](CProjectController &p) { p.stop(); }, "velm::CProjectController::stop failed!",
         WrapperBase::TXT_E_FAIL},
        {"customOperation", S_FALSE, [](CProjectController &p) { p.customOperation("Clean", "x y"); },
         "velm::CProjectController::customOperation failed for operation: 'Clean', parameters: 'x y'",
         WrapperBase::TXT_S_FALSE},
        {"isUpToDate", DUVALINK_S_MSG_WARN, [](CProjectController &p) { p.isUpToDate(); },
         "velm::CProjectController::isUpToDate failed!", WrapperBase::TXT_DUVALINK_S_MSG_WARN},
        {"importProject", E_FAIL, [](CProjectController &p) { p.importProject("x.prj"); },
         "velm::CProjectController::importProject failed!", WrapperBase::TXT_E_FAIL},
        {"modifyProjectOption", DUVALINK_S_MSG_WARN,
         [](CProjectController &p) { p.modifyProjectOption(DuvalinkProject::ofaGet, 0, "Debug", "Defines", ""); },
         "velm::CProjectController::modifyProjectOption failed!", WrapperBase::TXT_DUVALINK_S_MSG_WARN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        const bool isOption = std::string(c.m_pszName) == "modifyProjectOption";
        // Both the injected answer and the last message carry an empty text, so the expected
        // description ends with the code's text and has no ' / ' part.
        m_sim.failNext(isOption ? "DuvalinkProject::Option" : "DuvalinkProject::Operation", c.m_hrAnswer, "");
        m_sim.setLastMessage(DUVALINK_S_MSG_FAIL, "");
        EXPECT_EQ(c.m_strFailure + c.m_strCode, descriptionOf<IOException>([&] { c.m_call(*m_project); }));
        // Thrown as from the operation the script called.
        m_sim.failNext(isOption ? "DuvalinkProject::Option" : "DuvalinkProject::Operation", c.m_hrAnswer, "");
        try {
            c.m_call(*m_project);
            // Without this line a call that throws nothing would go through the try block and
            // count as a pass.
            ADD_FAILURE() << "no exception";
        } catch (const IOException &e) {
            // The method is the failure text up to its first blank:
            // 'velm::CProjectController::compile failed for file: ...' gives
            // 'velm::CProjectController::compile'. A new row's text must keep that form.
            EXPECT_EQ(c.m_strFailure.substr(0, c.m_strFailure.find(' ')), e.getMethod());
        }
    }
    // Here the failure is not injected but comes from an operation name that the project does not
    // have. The build manager's message is appended, and empty parameters still show their quotes.
    EXPECT_EQ("velm::CProjectController::customOperation failed for operation: 'Deploy', parameters: ''" +
                  std::string(WrapperBase::TXT_DUVALINK_E_BAD_ID) + " / Unknown custom operation 'Deploy'.",
              descriptionOf<IOException>([&] { m_project->customOperation("Deploy", ""); }));
}

TEST_F(ProjectControllerTest, ImportAndExportWarningsAreKept)
{
    // The file must exist while it is added and is deleted straight afterwards. That leaves the
    // project with a source that can not be found, which the export reports by -1 and a warning,
    // not by an exception.
    const std::string gone = m_folder.write("gone.c", GOOD);
    CLoaderController loader(m_connection);
    loader.addToDownloadList(CLoaderController::DLIST_PRIMARY, gone, true, "");
    ::unlink(gone.c_str());
    const std::string first = m_folder.path() + "/first.prj";
    EXPECT_EQ(-1, m_project->exportProject(first));
    const std::string exportWarning = "Warning in function velm::CProjectController::exportProject!" +
                                      std::string(WrapperBase::TXT_DUVALINK_S_MSG_WARN) +
                                      " / Source file not found: '" + gone + "'.";
    EXPECT_EQ(exportWarning, m_project->getWarningMessage());

    // The file exported above still names the missing source, so the import warns too. It does not
    // take that source into the project: the next export returns 0 and the build ends idle.
    EXPECT_EQ(-1, m_project->importProject(first));
    EXPECT_EQ("Warning in function velm::CProjectController::importProject!" +
                  std::string(WrapperBase::TXT_DUVALINK_S_MSG_WARN) + " / Source file not found: '" + gone + "'.",
              m_project->getWarningMessage());
    const std::string second = m_folder.path() + "/second.prj";
    EXPECT_EQ(0, m_project->exportProject(second));
    EXPECT_EQ(0, m_project->importProject(second));
    // Two successful operations lie between, and the import's warning is still there. A success
    // does not clear the message, so it is the return value that tells whether the latest call
    // warned.
    EXPECT_NE(std::string::npos, m_project->getWarningMessage().find("importProject!"));
    m_project->build();
    EXPECT_TRUE(m_project->getStatus().isIdle());

    // Unlike build() and the others, exportProject() answers this code with -1 and a stored
    // warning. With no message text given, the warning stops after the code's text.
    m_sim.failNext("DuvalinkProject::Operation", DUVALINK_S_MSG_FAIL, "");
    m_sim.setLastMessage(DUVALINK_S_MSG_FAIL, "");
    EXPECT_EQ(-1, m_project->exportProject(second));
    EXPECT_EQ("Warning in function velm::CProjectController::exportProject!" +
                  std::string(WrapperBase::TXT_DUVALINK_S_MSG_FAIL),
              m_project->getWarningMessage());
    EXPECT_EQ("velm::CProjectController::importProject failed!" + std::string(WrapperBase::TXT_DUVALINK_E_FILE_NOT_FOUND) +
                  " / Can not read the project file '" + m_folder.path() + "/none.prj'.",
              descriptionOf<IOException>([&] { m_project->importProject(m_folder.path() + "/none.prj"); }));
    // The import that threw has left the stored warning alone; the one from the export before it
    // is still returned.
    EXPECT_NE(std::string::npos, m_project->getWarningMessage().find("exportProject!"));
}

// The simulator fills the rest of the text buffer with '#' and leaves no terminator, so the reader
// has to stop at the size it announced. With 'run' in front, 4097 fill characters make 4100 for
// the build options, and 517 make 520 for modifyProjectOption(). The filling is asked for again
// before each read.
TEST_F(ProjectControllerTest, TextsAreReadOnlyUpToTheEndOfTheIDEsBuffer)
{
    m_project->options().set("Debug", "PostLinkCommand", "run");
    m_sim.fillNextTextBuffer();
    EXPECT_EQ("run" + std::string(4097, '#'), m_project->options().get("Debug", "PostLinkCommand"));
    m_sim.fillNextTextBuffer();
    EXPECT_EQ("run" + std::string(517, '#'),
              m_project->modifyProjectOption(DuvalinkProject::ofaGet, 0, "Debug", "PostLinkCommand", ""));
    m_project->options().add("Debug", "Defines", "ONE");
    m_sim.fillNextTextBuffer();
    EXPECT_EQ("ONE" + std::string(4097, '#'), m_project->options().get(0, "Debug", "Defines"));
}

// A warning must not hold up the download, unlike an error. That the new program really ran is
// seen from the global: this source stores 7, the one from the set-up 3.
TEST_F(ProjectControllerTest, AProgramWithWarningsOnlyDownloadsAndRuns)
{
    m_folder.write("app.c", "int result;\nint main(void)\n{\n    int spare;\n    result = 7;\n    return 0;\n}\n");
    CLoaderController loader(m_connection);
    EXPECT_EQ(0, loader.download());
    DuvalinkDebug *debug = m_connection->getClient()->getDuvalinkDebug();
    ASSERT_EQ(S_OK, debug->RunControl(DuvalinkDebug::rRun, 0, 0));
    SCPUStatus status = SCPUStatus();
    ASSERT_EQ(S_OK, debug->GetStatus(0, &status));
    EXPECT_EQ(7u, global("result"));
    m_project->build();
    EXPECT_EQ(1u, m_project->getStatus().getNumWarnings());
}

// A list file is opened on import and the sources named in it are checked one by one: 'app.c'
// exists and gives no warning, 'sub/gone.c' is reported with the folder's path in front.
TEST_F(ProjectControllerTest, ImportWarnsOfEachMissingSourceThatAListFileNames)
{
    const std::string complete = m_folder.write("complete.lst", "app.c\n");
    const std::string broken = m_folder.write("broken.lst", "app.c\nsub/gone.c\n");
    // The least a project file needs here: the heading line, then one 'source' line with a tab
    // before the path. Each import below appends its own list file to it.
    const std::string header = "[CorvaneSimulatorProject 1]\nsource\t";
    EXPECT_EQ(0, m_project->importProject(m_folder.write("complete.prj", header + complete + "\n")));
    EXPECT_EQ("", m_project->getWarningMessage());

    EXPECT_EQ(-1, m_project->importProject(m_folder.write("broken.prj", header + broken + "\n")));
    EXPECT_EQ("Warning in function velm::CProjectController::importProject!" +
                  std::string(WrapperBase::TXT_DUVALINK_S_MSG_WARN) + " / Source file not found: '" + m_folder.path() +
                  "/sub/gone.c'.",
              m_project->getWarningMessage());
    // The list stays the project's download file, as the project names it.
    CLoaderController loader(m_connection);
    const CLoaderController::DownloadListVector &files = loader.getDownloadList(CLoaderController::DLIST_PRIMARY, true);
    // One entry shows two things: the list file is not replaced by the sources it names, and the
    // import has replaced the earlier download list instead of adding to it.
    ASSERT_EQ(1u, files.size());
    EXPECT_EQ(broken, files[0].fileName);
}

}  // namespace

}  // namespace test
}  // namespace velm
