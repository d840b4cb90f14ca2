// Texts that the controllers hand to the connection library, whatever the
// parameter's name or container (an argument, an element of a list, a field
// of a record), reach it only whole: one holding a NUL is refused with
// IllegalArgumentException before the library is called, where it would
// have acted on the text's first part ("victim.txt\0.other" on victim.txt).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "analyzers/canalyzerdoccontroller.h"
#include "analyzers/ccoveragecontroller2.h"
#include "controllers/cbreakpointcontroller.h"
#include "controllers/cdatacontroller.h"
#include "controllers/cdownloadconfiguration.h"
#include "controllers/cidecontroller.h"
#include "controllers/cloadercontroller.h"
#include "controllers/cmulticoreconnectionmgr.h"
#include "controllers/cprojectcontroller.h"
#include "controllers/ctulvscript.h"
#include "core/cconnectionconfig.h"
#include "core/ctextcrossing.h"
#include "core/iexception.h"
#include "covfixture.h"
#include "../support/exceptioncheck.h"

using namespace std::string_literals;
using namespace velm;
using namespace velm::test;
using velm::testsupport::dataItem;

namespace textcrossing_test {
namespace {

// The one NUL where it matters: at the start, inside, at the end.
const struct {
    const char *name;
    // A plain function pointer is enough because the lambdas below capture nothing. Their literals
    // need the s suffix: without it the text would end at its first NUL.
    std::string (*make)(const std::string &text);
} NUL_PLACES[] = {
    {"start", [](const std::string &text) { return "\0"s + text; }},
    {"middle", [](const std::string &text) { return text + "\0.other"s; }},
    {"end", [](const std::string &text) { return text + "\0"s; }},
};

const char PROGRAM[] =
    "int twice(int x)\n"
    "{\n"
    "    return x + x;\n"
    "}\n"
    "int main(void)\n"
    "{\n"
    "    return twice(3);\n"
    "}\n";

// The refusal that call raises; a failure of the test, and none, when it
// raises another exception or none.
std::unique_ptr<IllegalArgumentException> refusalOf(const std::function<void()> &call)
{
    // Returning normally counts as a failure too, as the line after the call is reached only when
    // nothing was thrown.
    try {
        call();
        ADD_FAILURE() << "no exception";
    } catch (const IllegalArgumentException &e) {
        // Copied, because the caught exception ends with its handler while the caller still reads
        // its description and data.
        return std::make_unique<IllegalArgumentException>(e);
    } catch (const std::exception &e) {
        // ADD_FAILURE does not leave the function, so the null return below is reached and callers
        // must test for it.
        ADD_FAILURE() << "another exception: " << e.what();
    }
    return nullptr;
}

class TextCrossingTest : public CoverageTest {
protected:
    // The full path of the file whose content must survive a refused name.
    std::string victim() const { return m_folder.path() + "/victim.txt"; }
};

TEST_F(TextCrossingTest, ATextHoldingANulNeverReachesTheLibrary)
{
    load(PROGRAM);
    const std::string other = m_folder.path() + "/other.trd";
    {
        // The block ends this controller's life once its results are saved, leaving other.trd on
        // disk as the proper first element for the merge case.
        CAnalyzerDocController saved(m_connection, CAnalyzerDocController::ANALYZER, other, "w");
        saved.setAnalysisType(0, CAnalyzerDocController::ECoverage);
        saved.start();
        runToEnd();
        saved.stop();
        ASSERT_TRUE(saved.waitUntilLoaded(3000, 10));
        saved.save();
    }
    // The name matters: the service call case below addresses this document as
    // "/Document/merged.trd".
    auto coverage = std::make_shared<CCoverageController2>(m_connection, "merged.trd", "w");
    auto document = std::make_shared<CAnalyzerDocController>(m_connection, CAnalyzerDocController::ANALYZER,
                                                             "doc.trd", "w");
    auto ide = std::make_shared<CIDEController>(m_connection);
    auto data = std::make_shared<CDataController>(m_connection);
    auto breakpoints = std::make_shared<CBreakpointController>(m_connection);
    auto loader = std::make_shared<CLoaderController>(m_connection);
    auto project = std::make_shared<CProjectController>(m_connection);
    auto tulv = std::make_shared<CTULVScript>(m_connection);
    const std::string dll = m_sim.folder();

    // Each refused call, the parameter it names, the message, and a mark of
    // the library call that must not have been made.
    const struct {
        // Used only in the trace, to tell which case failed.
        const char *call;
        // The name the exception must give in its "parameter" item. It is the name used by the
        // refusing code, so for a list or a record it names the list or the field.
        const char *parameter;
        const char *message;
        // Searched for as plain text in the simulator's journal; most marks include the opening
        // bracket, so that a longer method name does not match.
        const char *notSent;
        // Makes the call with the bad text in the place under test. The lambdas refer to the
        // controllers and paths above by reference, so the table must not outlive this function.
        std::function<void(const std::string &)> make;
    } calls[] = {
        {"merge, an element of the list", "fileNames", CTextCrossing::MSG_NUL_IN_PATH, "MergeCoverageResults",
         [&](const std::string &bad) { coverage->merge(StrVector{other, bad}); }},
        {"document save", "fileName", CTextCrossing::MSG_NUL_IN_TEXT, "DuvalinkIDE::Document(",
         [&](const std::string &bad) { document->saveAs(bad, true); }},
        {"option, a field of the record", "value", CTextCrossing::MSG_NUL_IN_TEXT, "DuvalinkIDE3::Option(",
         [&](const std::string &bad) { ide->setOption("/IDE/Debug.Symbols.Format.ANSI", bad); }},
        {"service call, a field of the record", "value", CTextCrossing::MSG_NUL_IN_TEXT, "DuvalinkIDE3::Option(",
         [&](const std::string &bad) { ide->serviceCall("/Document/merged.trd/MergeCoverageResults", bad); }},
        {"evaluate", "expression", CTextCrossing::MSG_NUL_IN_TEXT, "DuvalinkDebug::Evaluate(",
         [&](const std::string &bad) { data->evaluate(DuvalinkDebug::fMonitor, bad); }},
        {"line breakpoint", "fileName", CTextCrossing::MSG_NUL_IN_TEXT, "SetBreakpoint",
         [&](const std::string &bad) { breakpoints->setBP(3, bad); }},
        {"download list, a fixed buffer", "fileName", CTextCrossing::MSG_NUL_IN_TEXT, "DuvalinkDebug2::Download(",
         [&](const std::string &bad) {
             // The bad text is the file name here and the options stay empty; the next case swaps
             // this, with a proper file name and bad options, so that each parameter is seen to be
             // checked by itself.
             loader->addToDownloadList(CLoaderController::DLIST_TARGET, bad, false, "");
         }},
        {"download list, a buffer of the text's size", "options", CTextCrossing::MSG_NUL_IN_TEXT,
         "DuvalinkDebug2::Download(",
         [&](const std::string &bad) {
             CDownloadConfiguration config;
             loader->addToDownloadList(config, CLoaderController::DLIST_TARGET, "prog.c", bad);
         }},
        {"build option, a buffer of the text's size", "value", CTextCrossing::MSG_NUL_IN_TEXT,
         "DuvalinkProject::Option(",
         [&](const std::string &bad) { project->options().set("Compiler", "Defines", bad); }},
        {"project operation", "parameters", CTextCrossing::MSG_NUL_IN_TEXT, "DuvalinkProject::Operation(",
         [&](const std::string &bad) { project->customOperation("export", bad); }},
        {"script service, a field of the record", "param2", CTextCrossing::MSG_NUL_IN_TEXT,
         "DuvalinkIDE2::Service(",
         [&](const std::string &bad) { tulv->service(1, "a", bad, "", "", 0, 0, 0, 0, 0, 0); }},
        {"connection by workspace", "workspace", CTextCrossing::MSG_NUL_IN_TEXT, "Duvalink::Launch(",
         [&](const std::string &bad) { ConnectionMgr(dll).connectMRU(bad, "", "", false); }},
        {"launch, a field of the record", "workspace", CTextCrossing::MSG_NUL_IN_TEXT, "Duvalink::Launch(",
         [&](const std::string &bad) {
             // The workspace travels inside the configuration record here, whereas the case before
             // passes it as an argument; both must name the same parameter.
             CConnectionConfig config;
             config.workspace(bad);
             ConnectionMgr(dll).launch(Duvalink::lfStartNever, "", config);
         }},
        {"connection's library path", "libraryPath", CTextCrossing::MSG_NUL_IN_PATH, "Duvalink::Launch(",
         [&](const std::string &bad) { ConnectionMgr(bad).connectMRU("ws.xjrf", "", "", false); }},
    };
    for (const auto &call : calls) {
        // Each call meets the NUL in all three places, 14 calls by 3 places, because a check that
        // looked only inside the text could miss one at its very start or end.
        for (const auto &place : NUL_PLACES) {
            SCOPED_TRACE(std::string(call.call) + ", NUL at " + place.name);
            // For "middle" this gives "victim.txt", a NUL and ".other", of which a C function
            // would read only "victim.txt".
            const std::string bad = place.make("victim.txt");
            // The setup and the earlier rounds left calls in the journal, and one of those could
            // be mistaken for a call made by this round.
            m_sim.clearJournal();
            // Without a refusal the failure is already recorded and there is no exception to look
            // into, but the journal is still checked below.
            if (const auto e = refusalOf([&] { call.make(bad); })) {
                EXPECT_EQ(call.message, e->getDescription());
                EXPECT_EQ(call.parameter, dataItem(*e, "parameter"));
                // The exception carries the text in its visible form, so the expected value goes
                // through the same conversion.
                EXPECT_EQ(CTextCrossing::visible(bad), dataItem(*e, "text"));
            }
            const std::string journal = m_sim.journal();
            EXPECT_EQ(std::string::npos, journal.find(call.notSent)) << journal;
        }
    }
}

// The recording of connectPrimaryCore is named by the first element of its
// list: a NUL there would have replaced the file named before it.
TEST_F(TextCrossingTest, TheRecordingOfAPrimaryCoreIsNotOpenedUnderANameHoldingANul)
{
    // Known content, written once before the loop: if any round opened the file for writing, the
    // comparison at the end would show it.
    testsupport::writeFile(victim(), "kept");
    for (const auto &place : NUL_PLACES) {
        SCOPED_TRACE(place.name);
        // A new manager for each place, so that no round can find a core connected by an earlier
        // one.
        CMulticoreConnectionMgr cores;
        const auto e = refusalOf([&] {
            // The bad name starts from the victim's full path. With the NUL in the middle or at
            // the end, its first part is exactly that existing file.
            cores.connectPrimaryCore(StrVector{place.make(victim()), "rec"}, m_folder.path() + "/ws.xjrf", false, "",
                                     "primary", m_sim.folder());
        });
        if (e) {
            EXPECT_EQ(CTextCrossing::MSG_NUL_IN_PATH, e->getDescription());
            EXPECT_EQ("fileName", dataItem(*e, "parameter"));
        }
        // The refusal must come before the connection, not only before the recording is opened.
        EXPECT_FALSE(cores.isConnected("primary"));
    }
    EXPECT_EQ("kept", readFile(victim()));
}

// The recording shows the refused call with all of its text, so that a
// replay meets the same refusal instead of connecting to the first part.
TEST_F(TextCrossingTest, ARefusedConnectionIsRecordedWithAllOfItsText)
{
    const std::string script = m_folder.path() + "/refused.py";
    ConnectionMgr manager(m_sim.folder());
    manager.initLogger("refused", script, CLogger::PYTHON);
    // Two texts are bad in this call, the workspace and the id, and the record must hold both of
    // them whole.
    EXPECT_THROW(manager.connectMRU("ws.xjrf\0.other"s, "id\0"s, "", false), IllegalArgumentException);
    // The same check for the second way to connect, with the NUL at the very end, where cutting
    // the text would leave no trace of it.
    EXPECT_THROW(manager.connectMRUEx("ws.xjrf\0"s, true, "", "", false), IllegalArgumentException);
    // Read while the manager still exists, so the refused calls must already be in the script and
    // not wait for its closing.
    const std::string recorded = readFile(script);
    // The doubled backslash stands for one in the script, so it holds the four characters \x00,
    // which Python turns back into a NUL on replay. The bool argument of the call is not part of
    // the record.
    EXPECT_NE(std::string::npos, recorded.find("connectMRU(\"ws.xjrf\\x00.other\", \"id\\x00\", \"\")"))
        << recorded;
    // Of the four arguments after the workspace, the record shows a single empty text.
    EXPECT_NE(std::string::npos, recorded.find("connectMRUEx(\"ws.xjrf\\x00\", \"\")")) << recorded;
}

}  // namespace
}  // namespace textcrossing_test
