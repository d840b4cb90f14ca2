// CDuvalinkClient against the simulated library loaded from a temporary
// folder: finding and loading the library, finding or starting an IDE,
// attaching, the connection-loss notification, detaching and unloading,
// and every client error with its exact text.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>

#include "../support/simcontrol.h"
#include "core/cduvalinkclienteclipse.h"

using velm::test::ScopedEnv;
using velm::test::SimControl;
using velm::test::TempFolder;

namespace cduvalinkclient_test {
namespace {

const char WS_A[] = "C:\\ws\\a.xjrf";

// The application-data folder is computed once per process; the first use
// here points it at a private folder, and the log's path is then read back
// from the report, so that a test that ran earlier in the process does not
// matter.
std::string versionLogPath()
{
    // Static, so the folder outlives the test that first asks for it; later tests get the same
    // path from the report and write their logs there.
    static TempFolder appData;
    static bool isSet = false;
    if (!isSet) {
        // This has to come before the call to ProfileDir_GetMRUPath below, because the folder is
        // fixed at its first use in the process and a later change of the variable would have no
        // effect.
        velm::platform::setEnv("VELMORA_APPDATA", appData.path());
        isSet = true;
    }
    // Starts as an empty string because appendText adds to the text already there, and the parsing
    // below needs the report's own words at position 0.
    char report[CDuvalinkClient::APPEND_TEXT_SIZE] = "";
    char folder[MAX_PATH] = "";
    ProfileDir_GetMRUPath(nullptr, folder, MAX_PATH, CDuvalinkClient::appendText, report);
    const std::string text(report);
    const std::string prefix = "ProfileDir_GetMRUPath = ";
    // Cuts the path out of the report's first line. The prefix has 24 characters, so for a line
    // ending in "= /a/b" the newline stands at 28 and 28 - 24 = 4 characters are taken, "/a/b".
    // The report must begin with exactly this prefix.
    return text.substr(prefix.size(), text.find('\n') - prefix.size());
}

// Writes the version log (or removes it for a null text) for one test, at
// the path that the report names: the file the client reads.
class VersionLog {
public:
    // A null text and an absent log are the same case: the old file is removed first, whatever the
    // argument, so a log left by an earlier test can't be read by mistake. Removing a file that
    // does not exist is no error.
    explicit VersionLog(const char *contents) : m_strPath(versionLogPath())
    {
        std::filesystem::remove(m_strPath);
        if (contents != nullptr) {
            std::filesystem::create_directories(std::filesystem::path(m_strPath).parent_path());
            // Binary mode keeps the "\r\n" of the test texts as written. The unnamed stream is
            // destroyed at the end of this statement, which closes and flushes the file before the
            // client reads it.
            std::ofstream(m_strPath, std::ios::binary) << contents;
        }
    }
    ~VersionLog() { std::filesystem::remove(m_strPath); }

private:
    std::string m_strPath;
};

// Checks the code and hands back a copy of the text, so callers can compare both in one line. It
// uses EXPECT and not ASSERT because a fatal assertion can't be used in a function that returns a
// value.
std::string errorOf(const CDuvalinkClient &client, int expectedCode)
{
    // No test expects -1, so a getLastError that failed to write the code would be noticed.
    int code = -1;
    const std::string text = client.getLastError(&code);
    EXPECT_EQ(expectedCode, code);
    return text;
}

// Asks the system loader itself for the wording of its refusal, so the tests don't have to spell
// out a text that differs between systems. The path must be the very one the client will try,
// since the loader repeats it in the message.
std::string dlopenError(const std::string &path)
{
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle != nullptr) {
        // Gives back the reference taken by this probe, so it does not keep a library in memory.
        // "loaded" then makes the comparison in the calling test fail visibly.
        dlclose(handle);
        return "loaded";
    }
    return dlerror();
}

// Builds an attach target in which 0 stands for "not given": a process id with port 0 is tried by
// process id only, a port with process id 0 by port only, and with both set the port is the second
// attempt.
SLaunchParams targetOf(DWORD processId, WORD tcpPort)
{
    SLaunchParams target = SLaunchParams();
    target.m_dwProcessId = processId;
    target.m_wTCPPort = tcpPort;
    return target;
}

// The environment variables the client reads, unset for every test.
class ClientTest : public ::testing::Test {
protected:
    // The fixture is built anew for each test, so these members exist before the test body runs. A
    // ScopedEnv in the body is created after them and destroyed before them, which lets a test set
    // one of the variables for itself.
    ScopedEnv m_noPath{"DUVALINK_PATH"};
    ScopedEnv m_noPid{"DUVALINK_SHAREDMEM_PID"};
    ScopedEnv m_noPort{"DUVALINK_TCP_PORT"};
};

struct Counter {
    int m_nCalls = 0;
    void *m_pArgument = nullptr;
};

// Receives the pointer that was passed to attach next to this function and casts it without a
// check, so that pointer must be the address of a living Counter. The pointer is stored for the
// test to compare.
void countNotification(void *argument)
{
    Counter *counter = static_cast<Counter *>(argument);
    ++counter->m_nCalls;
    counter->m_pArgument = argument;
}

// Makes the protected hook visible as a count. The override does not call the base class, so the
// count is the hook's whole effect here.
class HookedClient : public CDuvalinkClientEclipse {
public:
    int m_nDisconnected = 0;

protected:
    void onDisconnected() override { ++m_nDisconnected; }
};

TEST_F(ClientTest, FindDllPathFollowsTheEnvironmentThenTheVersionLog)
{
    SimControl sim;
    TempFolder empty;
    const std::string simDll = sim.folder() + "/Duvalink.dll";
    const std::string simFolderSlash = sim.folder() + "/";
    // The second line names another folder, so the row that uses this log passes only if the
    // client takes the first line. The "\r\n" also checks that a carriage return after the version
    // does no harm.
    const std::string logTwoLines = "\"" + sim.folder() + "\" 9.12.288\r\n\"/elsewhere\" 9.11.1\r\n";
    const std::string logBackslash = "\"" + sim.folder() + "\\\" 9.12.288";
    const std::string log = versionLogPath();
    // A row with a null m_pszFound and m_nError 0 expects a search that finds nothing and also
    // leaves the earlier error as it was. The text in m_strError is compared only when m_nError is
    // not 0.
    struct Case {
        const char *m_pszName;
        const char *m_pszEnvPath;  // null: DUVALINK_PATH not set
        const char *m_pszLog;      // null: no version log
        const char *m_pszFound;    // null: nothing found
        int m_nError;
        std::string m_strError;
    } cases[] = {
        {"folder named by the environment", sim.folder().c_str(), nullptr, simDll.c_str(), 0, ""},
        {"folder with a trailing separator", simFolderSlash.c_str(), nullptr, simDll.c_str(), 0, ""},
        {"the library file itself", simDll.c_str(), nullptr, simDll.c_str(), 0, ""},
        {"folder without the library", empty.path().c_str(), nullptr, nullptr, 4,
         "E:4 " + empty.path() + "/Duvalink.dll file not found: errno:2\n"},
        {"an empty variable ends the search", "", nullptr, nullptr, 0, ""},
        {"no variable and no log", nullptr, nullptr, nullptr, 2,
         "E:2 ProfileDir_GetMRUPath = " + log + "\nProfileDir_GetMRUPath.Version Log Not Found\n\n"},
        {"a log line of ten characters", nullptr, "\"C:\\Corv\"", nullptr, 3,
         "E:3 ProfileDir_GetMRUPath = " + log + "\nProfileDir_GetMRUPath.No Entries\n\n"},
        {"a log line with one quote", nullptr, "\"C:\\Corvane\\bin 9.12.288\n", nullptr, 3,
         "E:3 ProfileDir_GetMRUPath = " + log + "\nProfileDir_GetMRUPath.No Entries\n\n"},
        {"the folder between the quotes of the first line", nullptr,
         logTwoLines.c_str(), simDll.c_str(), 0, ""},
        {"a log folder with a trailing backslash", nullptr, logBackslash.c_str(),
         simDll.c_str(), 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        // Held by pointer so that the variable is set only in rows that give a value, yet stays
        // set until the end of the iteration, past the search below.
        std::unique_ptr<ScopedEnv> env;
        if (c.m_pszEnvPath != nullptr) {
            env = std::make_unique<ScopedEnv>("DUVALINK_PATH", c.m_pszEnvPath);
        }
        VersionLog versionLog(c.m_pszLog);
        CDuvalinkClientEclipse client;
        // Plants an error to tell three outcomes apart: a find through the log must clear it, a
        // failed search with its own error must replace it, and a search that merely ends must
        // leave "E:99 earlier" standing.
        client.setError(99, "earlier");
        const char *found = client.findDllPath();
        if (c.m_pszFound != nullptr) {
            ASSERT_NE(nullptr, found);
            EXPECT_STREQ(c.m_pszFound, found);
            // Only a find through the version log is checked for a cleared error; for a find
            // through the variable the test asserts nothing about the error.
            if (c.m_pszEnvPath == nullptr) {
                EXPECT_EQ("", errorOf(client, 0));
            }
        } else {
            EXPECT_EQ(nullptr, found);
            if (c.m_nError != 0) {
                EXPECT_EQ(c.m_strError, errorOf(client, c.m_nError));
            } else {
                EXPECT_EQ("E:99 earlier\n", errorOf(client, 99));
            }
        }
        // Searching is separate from loading: whatever findDllPath returned, the client has no
        // library path of its own until a load succeeds.
        EXPECT_EQ(nullptr, client.getDllPath());
    }
}

TEST_F(ClientTest, OverlongPathsAreCutWithoutOverrunningTheBuffers)
{
    const std::string longFolder = "/tmp/" + std::string(400, 'x');
    ScopedEnv path("DUVALINK_PATH", longFolder);
    CDuvalinkClientEclipse client;
    EXPECT_EQ(nullptr, client.findDllPath());
    const std::string error = errorOf(client, 4);
    // Only the beginning is compared, because the 405 characters of the folder are cut somewhere
    // on the way into the message.
    EXPECT_EQ(0u, error.find("E:4 /tmp/xxxx"));
    EXPECT_LT(error.size(), static_cast<size_t>(CDuvalinkClient::ERROR_TEXT_SIZE));

    // A folder too long for the library's path is refused by name, whichever
    // way it comes, instead of being cut to a file nobody asked for.
    const std::string folder = "/tmp/" + std::string(MAX_PATH - 18, 'f');
    {
        ScopedEnv shorter("DUVALINK_PATH", folder);
        EXPECT_EQ(nullptr, client.findDllPath());
        EXPECT_EQ("E:4 " + folder + " file not found: errno:" + std::to_string(ENAMETOOLONG) + "\n",
                  errorOf(client, 4));
    }
    // Three ways to be too long: a folder that fits while its library path does not, a folder that
    // is too long already, and a full library path of exactly MAX_PATH characters. The message
    // must repeat each one uncut.
    for (const std::string &given : {folder, longFolder, folder + "/Duvalink.dll"}) {
        SCOPED_TRACE(given.size());
        const std::string refused =
            "E:6 Can not load Duvalink.dll: '" + given + "'\nSystemError: 'File name too long'\n";
        EXPECT_FALSE(client.load(given.c_str()));
        EXPECT_EQ(refused, errorOf(client, 6));
        // With a path given, connectMRU goes through the same loading step, so it has to stop
        // there with the same error.
        EXPECT_FALSE(client.connectMRU(0, WS_A, nullptr, nullptr, given.c_str()));
        EXPECT_EQ(refused, errorOf(client, 6));
    }

    char report[CDuvalinkClient::APPEND_TEXT_SIZE] = "";
    const std::string piece(1000, 'y');
    // Six pieces make 6000 characters, more than the report can hold. The text must then fill the
    // buffer up to its terminator and stop, so the pieces together have to stay longer than
    // APPEND_TEXT_SIZE if that constant grows.
    for (int i = 0; i < 6; ++i) {
        CDuvalinkClient::appendText(report, piece.c_str());
    }
    EXPECT_EQ(static_cast<size_t>(CDuvalinkClient::APPEND_TEXT_SIZE - 1), std::strlen(report));
}

// Pins how makeDllPath tells a folder from a file: a last part ending in ".dll", in upper or lower
// case, is replaced by the library's name, and anything else is a folder to which the name is
// added. So "bin.d" stays a folder, and "abc" needs no separator to count as one. Slash and
// backslash both separate.
TEST(MakeDllPathTest, GivesTheFolderAndTheLibraryNameAndIsIdempotent)
{
    struct Case {
        const char *m_pszGiven;
        const char *m_pszExpected;
    } cases[] = {
        {"/opt/corvane", "/opt/corvane/Duvalink.dll"},
        {"/opt/corvane/", "/opt/corvane/Duvalink.dll"},
        {"/opt/corvane/Duvalink.dll", "/opt/corvane/Duvalink.dll"},
        {"C:\\Corvane\\", "C:\\Corvane/Duvalink.dll"},
        {"C:\\Corvane\\other.DLL", "C:\\Corvane/Duvalink.dll"},
        {"C:\\Corvane/bin\\x.dll", "C:\\Corvane/bin/Duvalink.dll"},
        {"/opt/corvane/bin.d", "/opt/corvane/bin.d/Duvalink.dll"},
        {"abc", "abc/Duvalink.dll"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszGiven);
        // A writable buffer of full size is needed because makeDllPath rewrites the path in place
        // and may make it longer than the given text.
        char path[MAX_PATH];
        std::snprintf(path, sizeof(path), "%s", c.m_pszGiven);
        CDuvalinkClient::makeDllPath(path);
        EXPECT_STREQ(c.m_pszExpected, path);
        // The second call gets the first one's result. It must recognise its own library name and
        // not add it again.
        CDuvalinkClient::makeDllPath(path);
        EXPECT_STREQ(c.m_pszExpected, path);
    }

    // Fills the buffer to the last character, MAX_PATH - 1 plus the terminator, so nothing can be
    // added. The refusal must leave the length unchanged.
    char longPath[MAX_PATH];
    std::memset(longPath, 'z', sizeof(longPath) - 1);
    longPath[0] = '/';
    longPath[MAX_PATH - 1] = '\0';
    EXPECT_FALSE(CDuvalinkClient::makeDllPath(longPath));
    EXPECT_EQ(static_cast<size_t>(MAX_PATH - 1), std::strlen(longPath));

    // The library's path fits with a folder of up to MAX_PATH - 14 characters.
    const size_t longest = MAX_PATH - 1 - std::strlen("/Duvalink.dll");
    // The leading slash counts too: the first folder has exactly the longest permitted length and
    // the second has one character more, so the two lie on either side of the limit.
    for (const std::string &folder : {"/" + std::string(longest - 1, 'a'), "/" + std::string(longest, 'a')}) {
        // The limit depends on the folder alone, not on the form in which it is given. Even the
        // longest form, the larger folder with "/x.dll", has MAX_PATH - 7 characters, so the copy
        // below never cuts it.
        for (const std::string &given : {folder, folder + "/", folder + "/x.dll"}) {
            SCOPED_TRACE(given.size());
            char path[MAX_PATH];
            std::snprintf(path, sizeof(path), "%s", given.c_str());
            const bool fits = folder.size() <= longest;
            EXPECT_EQ(fits, CDuvalinkClient::makeDllPath(path));
            // A refused path must come back exactly as it was given, not half rewritten.
            EXPECT_EQ(fits ? folder + "/Duvalink.dll" : given, std::string(path));
        }
    }
}

// Loading alone has to provide the interfaces and the library's version; no IDE is running or
// attached in this test.
TEST_F(ClientTest, LoadObtainsEveryInterfaceAndTheLibraryInfo)
{
    SimControl sim;
    CDuvalinkClientEclipse client;
    ASSERT_TRUE(client.load(sim.folder().c_str()));
    EXPECT_STREQ((sim.folder() + "/Duvalink.dll").c_str(), client.getDllPath());
    EXPECT_EQ(CDuvalinkClient::STATE_LOADED, client.getLoadState());
    EXPECT_NE(nullptr, client.getDuvalink());
    EXPECT_NE(nullptr, client.getDuvalinkIDE());
    EXPECT_NE(nullptr, client.getDuvalinkIDE2());
    EXPECT_NE(nullptr, client.getDuvalinkIDE3());
    EXPECT_NE(nullptr, client.getDuvalinkProfiler());
    EXPECT_NE(nullptr, client.getDuvalinkProject());
    EXPECT_NE(nullptr, client.getDuvalinkDebug());
    EXPECT_NE(nullptr, client.getDuvalinkDebug2());
    EXPECT_NE(nullptr, client.getDuvalinkCoverage());
    EXPECT_NE(nullptr, client.getDuvalinkTest());
    EXPECT_NE(nullptr, client.getDuvalinkHIL());
    EXPECT_NE(nullptr, client.getDuvalinkUMI());
    EXPECT_NE(nullptr, client.getDuvalinkAnalyzer());
    EXPECT_NE(nullptr, client.getDuvalinkEclipse());
    ASSERT_TRUE(client.isDuvalinkInfoValid());
    EXPECT_EQ(8u, client.getDuvalinkInfo().m_dwSize);
    const DWORD version = client.getDuvalinkInfo().m_dwVersion;
    // The version is packed into one word: five bits for the major number from bit 27, five for
    // the minor from bit 22 and ten for the build from bit 12. 9.12.288 therefore gives 0x4B120000
    // in these fields; the lower twelve bits are not checked.
    EXPECT_EQ(9u, version >> 27);
    EXPECT_EQ(12u, (version >> 22) & 0x1F);
    EXPECT_EQ(288u, (version >> 12) & 0x3FF);
    EXPECT_FALSE(client.isConnected(true));

    // A client that is already loaded answers true without looking at the new path, so a caller
    // can't switch libraries this way. The path reported afterwards is still the first one.
    EXPECT_TRUE(client.load("/nowhere"));
    EXPECT_STREQ((sim.folder() + "/Duvalink.dll").c_str(), client.getDllPath());
}

TEST_F(ClientTest, LoadFailuresReportTheirCauseAndLeaveNothingLoaded)
{
    SimControl sim;
    TempFolder notALibrary;
    const std::string fake = notALibrary.write("Duvalink.dll", "this is not a shared object\n");
    TempFolder missing;
    const std::string noFile = missing.path() + "/sub/Duvalink.dll";
    const std::string noExport = std::string(VELM_BIN_DIR) + "/noexport";
    // The rows follow the steps of a load in order: opening the file (6), finding the entry point
    // (7), creating the root object (8) and asking it for its interface (9). Each failure must
    // undo the steps before it.
    struct Case {
        const char *m_pszName;
        std::string m_strPath;
        const char *m_pszPlanned;  // a planned failure of the simulator, or null
        HRESULT m_hrPlanned;
        int m_nError;
        std::string m_strError;
    } cases[] = {
        {"not a library", notALibrary.path(), nullptr, S_OK, 6,
         "E:6 Can not load Duvalink.dll: '" + fake + "'\nSystemError: '" + dlopenError(fake) + "'\n"},
        {"no file", noFile, nullptr, S_OK, 6,
         "E:6 Can not load Duvalink.dll: '" + noFile + "'\nSystemError: '" + dlopenError(noFile) + "'\n"},
        {"entry point missing", noExport, nullptr, S_OK, 7, "E:7 Duvalink.dll entry point not found\n"},
        {"root object not created", sim.folder(), "Duvalink_CreateObject", E_FAIL, 8,
         "E:8 Can not create Duvalink object\n"},
        {"root interface not given", sim.folder(), "Duvalink::QueryInterface", E_NOINTERFACE, 9,
         "E:9 Can not obtain Duvalink interface\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        if (c.m_pszPlanned != nullptr) {
            // The failure is planned before the load because the named call happens inside it.
            sim.failNext(c.m_pszPlanned, c.m_hrPlanned);
        }
        CDuvalinkClientEclipse client;
        EXPECT_FALSE(client.load(c.m_strPath.c_str()));
        EXPECT_EQ(c.m_strError, errorOf(client, c.m_nError));
        EXPECT_EQ(CDuvalinkClient::STATE_NOT_LOADED, client.getLoadState());
        EXPECT_EQ(nullptr, client.getDllPath());
        EXPECT_EQ(nullptr, client.getDuvalink());
        EXPECT_EQ(nullptr, client.getDuvalinkIDE3());
    }
    // After all the failures a new client must load normally, which shows that none of them left
    // the library or the simulator in a state that blocks the next load.
    CDuvalinkClientEclipse client;
    EXPECT_TRUE(client.load(sim.folder().c_str()));
}

TEST_F(ClientTest, ConnectMRUStartsOrFindsTheIDEAndAttaches)
{
    SimControl sim;
    const SimControl::InstanceIds existing = sim.createInstance(WS_A, "one");
    // The rows build on each other and must stay in this order. The first finds the instance
    // created above, the second starts another one, whose process id is 4 higher, and the third
    // finds the first again, so the count stays at 2.
    struct Case {
        const char *m_pszName;
        int m_nOptions;
        const char *m_pszWorkspace;
        const char *m_pszId;
        std::string m_strLaunch;
        DWORD m_dwAttachedPid;
        int m_nInstances;
    } cases[] = {
        {"finds the running instance", 0, WS_A, "one",
         "Duvalink::Launch(0x1081, {host=NULL, id=\"one\", workspace=\"C:\\ws\\a.xjrf\", cmdLine=NULL, udp=0, tcp=0, "
         "pid=0, enumerator=NULL})",
         existing.processId, 1},
        {"starts a missing one hidden", 2, "C:\\ws\\b.xjrf", nullptr,
         "Duvalink::Launch(0x1381, {host=NULL, id=NULL, workspace=\"C:\\ws\\b.xjrf\", cmdLine=NULL, udp=0, tcp=0, "
         "pid=0, enumerator=NULL})",
         existing.processId + 4, 2},
        {"option 0 without the variables launches too", 1, WS_A, nullptr,
         "Duvalink::Launch(0x1081, {host=NULL, id=NULL, workspace=\"C:\\ws\\a.xjrf\", cmdLine=NULL, udp=0, tcp=0, "
         "pid=0, enumerator=NULL})",
         existing.processId, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        // Drops what came before, including the Detach that the previous row's client recorded
        // when it was destroyed at the end of its iteration.
        sim.clearJournal();
        CDuvalinkClientEclipse client;
        ASSERT_TRUE(client.connectMRU(c.m_nOptions, c.m_pszWorkspace, c.m_pszId, nullptr, sim.folder().c_str()));
        EXPECT_TRUE(client.isConnected(true));
        EXPECT_EQ("", errorOf(client, 0));
        EXPECT_EQ(0x11102u, client.getServerVersion());
        EXPECT_EQ(c.m_nInstances, sim.instanceCount());
        // The process id in the Attach line must be the one that Launch returned, which ties the
        // two steps together. Attaching records only Attach lines, as the fallback test shows, so
        // the closing GetInfo belongs to the isConnected(true) above.
        EXPECT_EQ(c.m_strLaunch + "\nDuvalink::Attach(NULL, 0, {leading=0x0, client=0x11102, usePid=1, pid=" +
                      std::to_string(c.m_dwAttachedPid) + "})\nDuvalinkIDE3::GetInfo(544, 0x1)\n",
                  sim.journal());
    }
}

TEST_F(ClientTest, ConnectMRUFindsTheLibraryWhenNoPathIsGiven)
{
    SimControl sim;
    ScopedEnv path("DUVALINK_PATH", sim.folder());
    CDuvalinkClientEclipse client;
    // With every argument null the client has to find the library through the variable and still
    // start an IDE, hence the one instance counted below.
    ASSERT_TRUE(client.connectMRU(0, nullptr, nullptr, nullptr, nullptr));
    EXPECT_STREQ((sim.folder() + "/Duvalink.dll").c_str(), client.getDllPath());
    EXPECT_EQ(1, sim.instanceCount());
}

TEST_F(ClientTest, ConnectMRUTakesTheIDEFromTheEnvironment)
{
    SimControl sim;
    const SimControl::InstanceIds first = sim.createInstance(WS_A);
    const SimControl::InstanceIds second = sim.createInstance("C:\\ws\\b.xjrf");
    // The two instances have process ids 4100 and 4104 and ports 5800 and 5801. The second row
    // deliberately names the first instance by process id and the other by port, so the journal
    // shows which variable was used. Blanks around the number are accepted.
    struct Case {
        const char *m_pszName;
        const char *m_pszPid;
        const char *m_pszPort;
        std::string m_strAttach;
    } cases[] = {
        {"process id", "4104", nullptr, "Duvalink::Attach(NULL, 0, {leading=0x0, client=0x11102, usePid=1, pid=4104})"},
        {"process id wins over the port", " 4100 ", "5801",
         "Duvalink::Attach(NULL, 0, {leading=0x0, client=0x11102, usePid=1, pid=4100})"},
        {"TCP port", nullptr, "5801", "Duvalink::Attach(NULL, 5801, {leading=0x0, client=0x11102, usePid=0, pid=0})"},
    };
    // The table spells out the simulator's numbers as text. These checks stop the test at once if
    // the numbering changes, instead of letting the rows fail in a confusing way.
    ASSERT_EQ(4104u, second.processId);
    ASSERT_EQ(5800, first.tcpPort);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        std::unique_ptr<ScopedEnv> pid;
        std::unique_ptr<ScopedEnv> port;
        if (c.m_pszPid != nullptr) {
            pid = std::make_unique<ScopedEnv>("DUVALINK_SHAREDMEM_PID", c.m_pszPid);
        }
        if (c.m_pszPort != nullptr) {
            port = std::make_unique<ScopedEnv>("DUVALINK_TCP_PORT", c.m_pszPort);
        }
        sim.clearJournal();
        CDuvalinkClientEclipse client;
        // Option 1 takes the IDE from the environment. The workspace must then play no part: the
        // journal holds an Attach and no Launch, and no third instance appears.
        ASSERT_TRUE(client.connectMRU(1, "ignored.xjrf", nullptr, nullptr, sim.folder().c_str()));
        EXPECT_EQ(c.m_strAttach + "\n", sim.journal());
        EXPECT_EQ(2, sim.instanceCount());
    }
}

TEST_F(ClientTest, ConnectMRURefusesEnvironmentValuesThatAreNoNumbers)
{
    SimControl sim;
    sim.createInstance(WS_A);
    // An instance with process id 4100 is running, so "-4100" and "4100x" would reach it if the
    // sign or the trailing letter were ignored. 70000 is a valid positive number but above 65535;
    // cut to 16 bits it would become port 4464.
    struct Case {
        const char *m_pszVariable;
        const char *m_pszValue;
        const char *m_pszError;
    } cases[] = {
        {"DUVALINK_SHAREDMEM_PID", "abc",
         "E:13 Can not attach to Corvane: DUVALINK_SHAREDMEM_PID is not a positive number: 'abc'\n"},
        {"DUVALINK_SHAREDMEM_PID", "",
         "E:13 Can not attach to Corvane: DUVALINK_SHAREDMEM_PID is not a positive number: ''\n"},
        {"DUVALINK_SHAREDMEM_PID", "0",
         "E:13 Can not attach to Corvane: DUVALINK_SHAREDMEM_PID is not a positive number: '0'\n"},
        {"DUVALINK_SHAREDMEM_PID", "-4100",
         "E:13 Can not attach to Corvane: DUVALINK_SHAREDMEM_PID is not a positive number: '-4100'\n"},
        {"DUVALINK_SHAREDMEM_PID", "4100x",
         "E:13 Can not attach to Corvane: DUVALINK_SHAREDMEM_PID is not a positive number: '4100x'\n"},
        {"DUVALINK_TCP_PORT", "port",
         "E:13 Can not attach to Corvane: DUVALINK_TCP_PORT is not a positive number: 'port'\n"},
        {"DUVALINK_TCP_PORT", "70000",
         "E:13 Can not attach to Corvane: DUVALINK_TCP_PORT is not a TCP port: '70000'\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.m_pszVariable) + "=" + c.m_pszValue);
        ScopedEnv variable(c.m_pszVariable, c.m_pszValue);
        sim.clearJournal();
        CDuvalinkClientEclipse client;
        EXPECT_FALSE(client.connectMRU(1, nullptr, nullptr, nullptr, sim.folder().c_str()));
        EXPECT_EQ(c.m_pszError, errorOf(client, 13));
        // A bad value is reported before anything is launched or attached. There is no falling
        // back to a launch, which could open an IDE other than the one the user meant.
        EXPECT_EQ("", sim.journal());
        EXPECT_EQ(nullptr, client.getDllPath());
    }
}

TEST_F(ClientTest, ConnectMRUFailuresUnloadTheLibrary)
{
    SimControl sim;
    struct Case {
        const char *m_pszName;
        const char *m_pszPlanned;
        HRESULT m_hrPlanned;
        const char *m_pszMessage;
        int m_nError;
        const char *m_pszError;
    } cases[] = {
        {"launch failed", "Duvalink::Launch", DUVALINK_E_TIMEOUT, "", 10,
         "E:10 Can not launch Corvane: ID:id7 Workspace:C:\\ws\\a.xjrf Host:NULL PID:0 TCP:0\n"},
        // Success without naming a process or a port leaves nothing to attach to.
        {"launch gave neither process id nor port", "Duvalink::Launch", S_FALSE, "", 10,
         "E:10 Can not launch Corvane: ID:id7 Workspace:C:\\ws\\a.xjrf Host:NULL PID:0 TCP:0\n"},
        {"attach refused by process id and by port", "Duvalink::Attach", DUVALINK_E_VERSION_CONFLICT,
         "client too old", 13,
         "E:13 Can not attach to Corvane: IP:NULL TCP:5800, Result:80040001:client too old\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        // The attach row expects port 5800, the first that the simulator hands out, so a row must
        // not inherit instances from the one before.
        sim.reset();
        // Twice: a refused attach by process id is tried again by port.
        sim.failNext(c.m_pszPlanned, c.m_hrPlanned, c.m_pszMessage);
        sim.failNext(c.m_pszPlanned, c.m_hrPlanned, c.m_pszMessage);
        CDuvalinkClientEclipse client;
        EXPECT_FALSE(client.connectMRU(0, WS_A, "id7", nullptr, sim.folder().c_str()));
        // For the refused attach the text names the port and not the process id, because the error
        // kept is that of the last attempt.
        EXPECT_EQ(c.m_pszError, errorOf(client, c.m_nError));
        // connectMRU loaded the library itself, so when a later step fails it must unload it
        // again; the caller gets either a connected client or an unloaded one.
        EXPECT_EQ(CDuvalinkClient::STATE_NOT_LOADED, client.getLoadState());
        EXPECT_EQ(nullptr, client.getDuvalink());
        EXPECT_FALSE(client.isConnected(true));
    }
}

TEST_F(ClientTest, AttachReportsWhyItWasRefused)
{
    SimControl sim;
    const SimControl::InstanceIds ide = sim.createInstance(WS_A);
    // Without a library both ways of attaching must stop with error 12 before touching any
    // interface pointer.
    CDuvalinkClientEclipse unloaded;
    const SLaunchParams byPid = targetOf(ide.processId, 0);
    EXPECT_FALSE(unloaded.attach(&byPid, nullptr, nullptr));
    EXPECT_EQ("E:12 Duvalink interface not available\n", errorOf(unloaded, 12));
    EXPECT_FALSE(unloaded.attachTCP(nullptr, ide.tcpPort, 0, nullptr, nullptr));
    EXPECT_EQ("E:12 Duvalink interface not available\n", errorOf(unloaded, 12));

    // With both a process id and a port, the error describes the attempt by port, which came
    // second. With neither, attach returns false but sets no error, so callers can't rely on a
    // text being there after every failure.
    struct Case {
        const char *m_pszName;
        DWORD m_dwPid;
        WORD m_wPort;
        const char *m_pszError;
    } cases[] = {
        {"unknown process id", 999, 0,
         "E:13 Can not attach to Corvane: Server PID:999, Result:80040000:No Corvane process with PID 999.\n"},
        {"unknown port", 0, 6001,
         "E:13 Can not attach to Corvane: IP:NULL TCP:6001, Result:80040000:Corvane is not reachable at NULL:6001.\n"},
        {"unknown process id and port", 999, 6001,
         "E:13 Can not attach to Corvane: IP:NULL TCP:6001, Result:80040000:Corvane is not reachable at NULL:6001.\n"},
        {"neither", 0, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        CDuvalinkClientEclipse client;
        ASSERT_TRUE(client.load(sim.folder().c_str()));
        const SLaunchParams target = targetOf(c.m_dwPid, c.m_wPort);
        EXPECT_FALSE(client.attach(&target, nullptr, nullptr));
        int code = 0;
        EXPECT_STREQ(c.m_pszError, client.getLastError(&code));
    }

    CDuvalinkClientEclipse client;
    ASSERT_TRUE(client.load(sim.folder().c_str()));
    EXPECT_FALSE(client.attachTCP("10.0.0.9", ide.tcpPort, 0, nullptr, nullptr));
    EXPECT_EQ("E:13 Can not attach to Corvane: IP:10.0.0.9 TCP:5800, Result:80040000:Corvane is not reachable at "
              "10.0.0.9:5800.\n",
              errorOf(client, 13));
    // The same client has just been refused. A successful attach must clear that error, as the
    // next check shows.
    EXPECT_TRUE(client.attachTCP("localhost", ide.tcpPort, 0, nullptr, nullptr));
    EXPECT_EQ("", errorOf(client, 0));
}

TEST_F(ClientTest, AttachTCPPassesItsLeadingWord)
{
    SimControl sim;
    const SimControl::InstanceIds ide = sim.createInstance(WS_A);
    CDuvalinkClientEclipse client;
    ASSERT_TRUE(client.load(sim.folder().c_str()));
    sim.clearJournal();
    // The word is an arbitrary pattern that has to arrive in the Attach data unchanged; attaches
    // through the other methods show 0 in that place.
    EXPECT_TRUE(client.attachTCP("localhost", ide.tcpPort, 0x5A000003, nullptr, nullptr));
    EXPECT_EQ("Duvalink::Attach(\"localhost\", 5800, {leading=0x5A000003, client=0x11102, usePid=0, pid=0})\n",
              sim.journal());
}

TEST_F(ClientTest, AttachFallsBackFromProcessIdToPort)
{
    SimControl sim;
    const SimControl::InstanceIds ide = sim.createInstance(WS_A);
    // The constructor's argument becomes part of the client version sent with each attach: 4 turns
    // the usual 0x11102 into 0x11106 in the journal below.
    CDuvalinkClientEclipse client(4);
    ASSERT_TRUE(client.load(sim.folder().c_str()));
    sim.clearJournal();
    // No instance has this process id, so the first attempt must fail and the port has to bring
    // the connection. The failed attempt must leave no error behind.
    const SLaunchParams target = targetOf(12345, ide.tcpPort);
    EXPECT_TRUE(client.attach(&target, nullptr, nullptr));
    EXPECT_EQ("", errorOf(client, 0));
    EXPECT_EQ("Duvalink::Attach(NULL, 0, {leading=0x0, client=0x11106, usePid=1, pid=12345})\n"
              "Duvalink::Attach(NULL, 5800, {leading=0x0, client=0x11106, usePid=0, pid=0})\n",
              sim.journal());
}

TEST_F(ClientTest, LostConnectionReachesTheNotificationOnlyInsideACall)
{
    SimControl sim;
    const SimControl::InstanceIds ide = sim.createInstance(WS_A);
    CDuvalinkClientEclipse client;
    ASSERT_TRUE(client.load(sim.folder().c_str()));
    // Both pointers have to be fetched between load and attach, because attaching changes what the
    // getters return. They are the reference for the comparisons after the loss.
    Duvalink *realRoot = client.getDuvalink();
    DuvalinkDebug2 *realDebug2 = client.getDuvalinkDebug2();
    Counter counter;
    const SLaunchParams target = targetOf(ide.processId, 0);
    ASSERT_TRUE(client.attach(&target, countNotification, &counter));
    EXPECT_NE(realRoot, client.getDuvalink());

    sim.loseConnection();
    // With false the client only tells what it last knew, so it still answers true and nobody is
    // notified. With true, further down, it calls the library, notices the loss and runs the
    // notification before returning.
    EXPECT_TRUE(client.isConnected(false));
    EXPECT_EQ(0, counter.m_nCalls);
    EXPECT_FALSE(client.isConnected(true));
    EXPECT_EQ(1, counter.m_nCalls);
    EXPECT_EQ(&counter, counter.m_pArgument);
    EXPECT_EQ(realRoot, client.getDuvalink());
    // After the loss the DuvalinkDebug getter gives the library's own object again, while the
    // DuvalinkDebug2 getter does not return the pointer it gave before the attach. The cast is
    // needed because a base class pointer may differ in address from the derived one.
    EXPECT_EQ(static_cast<DuvalinkDebug *>(realDebug2), client.getDuvalinkDebug());
    EXPECT_NE(realDebug2, client.getDuvalinkDebug2());
    // Losing the connection does not end the IDE, so the same loaded client can attach to it again
    // without another load.
    EXPECT_TRUE(sim.hasInstance(ide.processId));

    EXPECT_TRUE(client.attach(&target, countNotification, &counter));
    EXPECT_TRUE(client.isConnected(true));
}

TEST_F(ClientTest, LostConnectionWithoutNotificationCallsTheHook)
{
    SimControl sim;
    const SimControl::InstanceIds ide = sim.createInstance(WS_A);
    HookedClient client;
    ASSERT_TRUE(client.load(sim.folder().c_str()));
    const SLaunchParams target = targetOf(ide.processId, 0);
    // Without a notification function the loss must go to the virtual onDisconnected instead,
    // exactly once.
    ASSERT_TRUE(client.attach(&target, nullptr, nullptr));
    sim.loseConnection(ide.processId);
    EXPECT_FALSE(client.isConnected(true));
    EXPECT_EQ(1, client.m_nDisconnected);
}

TEST_F(ClientTest, DetachClosesTheIDEWhenAskedAndUnloadsWhenAsked)
{
    SimControl sim;
    CDuvalinkClientEclipse client;
    ASSERT_TRUE(client.connectMRU(0, WS_A, nullptr, nullptr, sim.folder().c_str()));
    // The first instance in a fresh simulator gets process id 4100; the check below confirms it
    // before the test relies on it.
    const DWORD pid = 4100;
    ASSERT_TRUE(sim.hasInstance(pid));

    // No flags and no unloading: the IDE keeps running and the library stays loaded, which is why
    // the attach that follows needs no new load.
    client.detach(0, false);
    EXPECT_FALSE(client.isConnected(true));
    EXPECT_TRUE(sim.hasInstance(pid));
    EXPECT_NE(nullptr, client.getDllPath());

    const SLaunchParams target = targetOf(pid, 0);
    ASSERT_TRUE(client.attach(&target, nullptr, nullptr));
    sim.clearJournal();
    client.detach(Duvalink::dfCloseServerUnconditional | Duvalink::dfCloseAutoSaveAll, true);
    // Both flags must reach the library combined in one call, 0x12.
    EXPECT_EQ("Duvalink::Detach(0x12)\n", sim.journal());
    EXPECT_FALSE(sim.hasInstance(pid));
    EXPECT_EQ(nullptr, client.getDllPath());
    EXPECT_EQ(CDuvalinkClient::STATE_NOT_LOADED, client.getLoadState());
    // Once the library is unloaded, its objects must no longer be handed out, so the getters have
    // to return null and not their old pointers.
    EXPECT_EQ(nullptr, client.getDuvalink());
    EXPECT_EQ(nullptr, client.getDuvalinkIDE3());
    EXPECT_EQ(nullptr, client.getDuvalinkTest());
    EXPECT_EQ(nullptr, client.getDuvalinkEclipse());

    // Detaching with unloading returns the client to its starting state: it can load again and
    // start a new IDE, the old one having been closed.
    ASSERT_TRUE(client.connectMRU(0, WS_A, nullptr, nullptr, sim.folder().c_str()));
    EXPECT_TRUE(client.isConnected(true));
}

TEST_F(ClientTest, DestroyingAnAttachedClientDetachesIt)
{
    SimControl sim;
    const SimControl::InstanceIds ide = sim.createInstance(WS_A);
    {
        // The inner block ends the client's life before the journal is read; the Detach it expects
        // is recorded by the destructor. With flags 0 the IDE is left running.
        CDuvalinkClientEclipse client;
        ASSERT_TRUE(client.connectMRU(0, WS_A, nullptr, nullptr, sim.folder().c_str()));
        sim.clearJournal();
    }
    EXPECT_EQ("Duvalink::Detach(0x0)\n", sim.journal());
    EXPECT_TRUE(sim.hasInstance(ide.processId));
}

TEST_F(ClientTest, LongLibraryTextsAreCutToTheirBuffers)
{
    SimControl sim;
    const SimControl::InstanceIds ide = sim.createInstance(WS_A);
    // One planned refusal is enough because the target below has no port, so there is no second
    // attempt. Of the 400 characters 255 are kept, a buffer of 256 with its terminator.
    sim.failNext("Duvalink::Attach", DUVALINK_E_VERSION_CONFLICT, std::string(400, 'm'));
    CDuvalinkClientEclipse client;
    ASSERT_TRUE(client.load(sim.folder().c_str()));
    const SLaunchParams target = targetOf(ide.processId, 0);
    EXPECT_FALSE(client.attach(&target, nullptr, nullptr));
    EXPECT_EQ("E:13 Can not attach to Corvane: Server PID:4100, Result:80040001:" + std::string(255, 'm') + "\n",
              errorOf(client, 13));
}

TEST_F(ClientTest, ARefusedSecondAttachKeepsTheConnectionThatIsUp)
{
    SimControl sim;
    const SimControl::InstanceIds ide = sim.createInstance(WS_A);
    const SimControl::InstanceIds other = sim.createInstance("C:\\ws\\b.xjrf");
    Counter counter;
    CDuvalinkClientEclipse client;
    ASSERT_TRUE(client.load(sim.folder().c_str()));
    const SLaunchParams target = targetOf(ide.processId, 0);
    ASSERT_TRUE(client.attach(&target, countNotification, &counter));

    const SLaunchParams byPid = targetOf(other.processId, 0);
    // Both ways of attaching are tried against the other instance, each with a null notification,
    // which must not displace the one registered by the first attach.
    const std::function<bool()> secondAttaches[] = {
        [&] { return client.attach(&byPid, nullptr, nullptr); },
        [&] { return client.attachTCP(nullptr, other.tcpPort, 0, nullptr, nullptr); },
    };
    for (const auto &secondAttach : secondAttaches) {
        // The library refuses, the client reports it and stays attached.
        EXPECT_TRUE(secondAttach());
        EXPECT_EQ(0u, errorOf(client, 13).find("E:13 Can not attach to Corvane: "));
        EXPECT_EQ(0x11102u, client.getServerVersion());
        SStackUsage usage = SStackUsage();
        // Plans a recognisable result for one debug call. Getting exactly that result back shows
        // that calls through the client still reach the library after the refusal.
        sim.failNext("DuvalinkDebug2::StackUsage", DUVALINK_E_TIMEOUT);
        EXPECT_EQ(DUVALINK_E_TIMEOUT, client.getDuvalinkDebug2()->StackUsage(5, &usage));
    }

    // The notification of the first attach still reaches its receiver.
    sim.loseConnection();
    EXPECT_FALSE(client.isConnected(true));
    EXPECT_EQ(1, counter.m_nCalls);
}

}  // namespace
}  // namespace cduvalinkclient_test
