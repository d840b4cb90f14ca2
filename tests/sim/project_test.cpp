// The simulated build manager (DuvalinkProject): builds of the primary
// download list's sources with the compiler's counts, the up-to-date test,
// targets, options, the project file, the journal and planned failures.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../support/scratchfolder.h"
#include "simroot.h"

using velm::test::SimControl;
using velm::test::SimRoot;
using velm::test::TempFolder;
using velm::testsupport::readFile;

namespace {

// The unused local is deliberate: it gives the compiler one warning and no error, so a build of
// this source reads back as {stateIdle, 0, 1}.
const char GOOD[] = "int result;\nint main(void)\n{\n    int unused;\n    result = 1;\n    return 0;\n}\n";
// One syntax error and nothing to warn about, so the counts are {1, 0}. They differ from those of
// GOOD in both places, which lets a status tell which of the two texts was compiled last.
const char BROKEN[] = "int main(void)\n{\n    return 1 +;\n}\n";

// Moves a file's modification time by seconds, as a later edit would.
void touch(const std::string &path, int seconds)
{
    struct stat status;
    ASSERT_EQ(0, ::stat(path.c_str(), &status));
    // utimensat takes the access time first and the modification time second. Both are filled from
    // the file, so only the modification time shifts. A failing ASSERT_EQ leaves this helper but
    // not the test that called it.
    timespec times[2] = {status.st_atim, status.st_mtim};
    times[1].tv_sec += seconds;
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, 0));
}

// Gives each test a simulated instance of its own, with a workspace file in a temporary folder,
// and holds the two interfaces under test. The helpers turn the raw calls into values that
// EXPECT_EQ can compare. Relative names such as "saved.prj" end up in m_folder because the
// workspace lies there.
class ProjectFacetTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_pid = m_sim.createInstance((m_folder.path() + "/ws.xjrf").c_str()).processId;
        m_root.reset(new SimRoot(m_sim));
        ASSERT_EQ(S_OK, m_root->attachToProcess(m_pid));
        m_project = m_root->query<DuvalinkProject>(IID_DuvalinkProject);
        m_debug = m_root->query<DuvalinkDebug2>(IID_DuvalinkDebug2);
        ASSERT_NE(nullptr, m_project);
        ASSERT_NE(nullptr, m_debug);
    }
    void TearDown() override
    {
        // The interfaces are given back here because TearDown runs before the fixture's members
        // are destroyed, while m_root is still attached.
        m_project->Release();
        m_debug->Release();
    }

    // Writes the file and puts its absolute path on the primary download list, whose entries are
    // the project's sources. The returned path is the spelling that messages and the project file
    // use.
    std::string addSource(const std::string &name, const std::string &text)
    {
        const std::string path = m_folder.write(name, text);
        // Download takes a writable char pointer, so it gets a copy and the returned path stays as
        // it was. The size passed counts the terminating null.
        std::string buffer = path;
        EXPECT_EQ(S_OK, m_debug->Download(DuvalinkDebug2::daAddToList, &buffer[0],
                                          static_cast<DWORD>(buffer.size() + 1), nullptr, nullptr, 0));
        return path;
    }

    std::vector<DWORD> status()
    {
        // The nines are a value no test expects, so a field that GetStatus leaves unwritten shows
        // up as a mismatch instead of passing as zero.
        SProjectStatus record = {9, 9, 9};
        EXPECT_EQ(S_OK, m_project->GetStatus(0, &record));
        // The order is state, errors, warnings; callers that need only the error count take
        // element 1.
        return {record.m_dwState, record.m_dwNumErrors, record.m_dwNumWarnings};
    }

    // The parameters are swapped against Operation itself: param2 comes first here because most
    // operations need only that one. operation(ofCustom, "", "Clean") therefore calls
    // Operation(ofCustom, "Clean", "").
    HRESULT operation(DWORD flags, const char *param2 = nullptr, const char *param1 = nullptr)
    {
        return m_project->Operation(flags, param1, param2);
    }

    // An option request with a value in, or a 64-byte buffer out.
    HRESULT option(DWORD flags, const char *scope, const char *name, const std::string &value, std::string &out)
    {
        std::vector<char> buffer(64, '\0');
        // The zeroed buffer supplies the terminator, so a value may have up to 63 characters to
        // arrive terminated. One of exactly 64 fills the buffer without a null, and a longer one
        // would write past its end.
        std::copy(value.begin(), value.end(), buffer.begin());
        const HRESULT result = m_project->Option(flags, scope, name, buffer.data(), static_cast<DWORD>(buffer.size()));
        // The length is bounded by the buffer because an answer may come back without a
        // terminator. If the call writes nothing, out is simply the value that went in.
        out.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
        return result;
    }

    // Downloads the first file of the download list.
    HRESULT downloadList()
    {
        return m_debug->Download(DuvalinkDebug2::daDLFromList, nullptr, 0, nullptr, nullptr, 0);
    }

    std::string lastMessage()
    {
        char text[512] = "";
        (*m_root)->GetLastMessage(0, text, sizeof(text));
        return text;
    }

    TempFolder m_folder;
    // Members are destroyed in reverse order, so m_root goes before the SimControl it was made
    // from, and the folder with the sources goes last. Keep this order when adding members.
    SimControl m_sim;
    DWORD m_pid = 0;
    std::unique_ptr<SimRoot> m_root;
    DuvalinkProject *m_project = nullptr;
    DuvalinkDebug2 *m_debug = nullptr;
};

TEST_F(ProjectFacetTest, BuildCountsErrorsAndWarningsAndMakeBuildsOnlyWhatChanged)
{
    const std::string source = addSource("app.c", GOOD);
    // A project that has not been built counts as out of date, which is answered with S_FALSE and
    // not with an error code.
    EXPECT_EQ(S_FALSE, operation(DuvalinkProject::ofIsUpToDate));
    EXPECT_EQ(S_OK, operation(DuvalinkProject::ofBuild | DuvalinkProject::ofSuppressPostLinkActions));
    EXPECT_EQ((std::vector<DWORD>{SProjectStatus::stateIdle, 0, 1}), status());
    EXPECT_EQ(S_OK, operation(DuvalinkProject::ofIsUpToDate));

    // Same time stamp: make sees nothing to do, though the text changed.
    struct stat before;
    // Putting the old time stamps back after the rewrite hides the change from make. If make
    // compiled anyway, BROKEN would turn the status into {stateIdleWError, 1, 0}; the unchanged
    // {stateIdle, 0, 1} shows that it did not.
    ASSERT_EQ(0, ::stat(source.c_str(), &before));
    m_folder.write("app.c", BROKEN);
    timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, source.c_str(), times, 0));
    EXPECT_EQ(S_OK, operation(DuvalinkProject::ofMake));
    EXPECT_EQ((std::vector<DWORD>{SProjectStatus::stateIdle, 0, 1}), status());

    touch(source, 2);
    EXPECT_EQ(S_FALSE, operation(DuvalinkProject::ofIsUpToDate));
    // Operation returns S_OK although the source does not compile: the return value says that the
    // build ran, and the errors are found only in the status.
    EXPECT_EQ(S_OK, operation(DuvalinkProject::ofMake));
    EXPECT_EQ((std::vector<DWORD>{SProjectStatus::stateIdleWError, 1, 0}), status());
    // A build with errors does not make the project up to date, so a later make tries again even
    // if no file changes in between.
    EXPECT_EQ(S_FALSE, operation(DuvalinkProject::ofIsUpToDate));
    m_folder.write("app.c", GOOD);
    EXPECT_EQ(S_OK, operation(DuvalinkProject::ofLink));
    EXPECT_EQ((std::vector<DWORD>{SProjectStatus::stateIdle, 0, 1}), status());
    EXPECT_EQ(S_OK, operation(DuvalinkProject::ofIsUpToDate));
}

TEST_F(ProjectFacetTest, CompileChecksOneFileWithoutLinking)
{
    addSource("app.c", GOOD);
    addSource("lib/util.c", "int twice(int x)\n{\n    int spare;\n    return x + x;\n}\n");
    // The source lies in lib/, yet its bare file name is enough to pick it. The single warning
    // comes from the unused 'spare'. A compile of both files would count the one in app.c as well
    // and give 2.
    EXPECT_EQ(S_OK, operation(DuvalinkProject::ofCompile, "util.c"));
    EXPECT_EQ((std::vector<DWORD>{SProjectStatus::stateIdle, 0, 1}), status());
    EXPECT_EQ(DUVALINK_E_FILE_NOT_FOUND, operation(DuvalinkProject::ofCompile, "other.c"));
    EXPECT_EQ("'other.c' is not a source file of the project.", lastMessage());
    EXPECT_EQ(S_OK, operation(DuvalinkProject::ofDependencies));
}

TEST_F(ProjectFacetTest, ASourceOfAListIsCompiledWithTheListsIncludeFolders)
{
    // The three files need different lookups: board.h is reached through the list's -I entry,
    // config.h lies beside the list itself, and main.c is in neither of those folders. Both paths
    // in app.lst are relative to fw/, the folder of the list.
    m_folder.write("fw/include/board.h", "#define PINS 4\n");
    m_folder.write("fw/config.h", "#define SLOTS 2\n");
    m_folder.write("fw/src/main.c", "#include \"board.h\"\n#include \"config.h\"\nint main(void)\n{\n"
                                    "    return PINS * SLOTS;\n}\n");
    addSource("fw/app.lst", "src/main.c\n-I include\n");
    EXPECT_EQ(S_OK, operation(DuvalinkProject::ofBuild | DuvalinkProject::ofSuppressPostLinkActions));
    EXPECT_EQ((std::vector<DWORD>{SProjectStatus::stateIdle, 0, 0}), status());
    // One file alone finds the headers where the build found them.
    EXPECT_EQ(S_OK, operation(DuvalinkProject::ofCompile, "main.c"));
    EXPECT_EQ((std::vector<DWORD>{SProjectStatus::stateIdle, 0, 0}), status());
}

// A vendor header that picks its code by the compiler, as compiler-
// abstraction headers do, and a source that needs a define of the board.
const char VENDOR_HEADER[] =
    "#if defined(__GNUC__)\n#define TOOLCHAIN 1\n#elif defined(__ICCARM__)\n#define TOOLCHAIN 2\n"
    "#else\n#error \"unknown compiler\"\n#endif\n";
// Both initialisers depend on the build's options: TOOLCHAIN on the branch the header takes,
// BOARD_REV on a define alone. Evaluating the two variables after a download thus shows which
// defines reached the compiler.
const char VENDOR_APP[] = "#include \"compiler.h\"\nint toolchain = TOOLCHAIN;\nint revision = BOARD_REV;\n"
                          "int main(void)\n{\n    return 0;\n}\n";

TEST_F(ProjectFacetTest, DefinesAndIncludePathsOfTheBuildReachEveryCompileOfItsSources)
{
    m_folder.write("vendor/compiler.h", VENDOR_HEADER);
    std::string app = addSource("app.c", VENDOR_APP);
    void *object = nullptr;
    ASSERT_EQ(S_OK, (*m_root)->CreateObject(0, CLSID_CodeCache, IID_ICodeCache, &object));
    // CreateObject hands over a reference through a void pointer. The deleter calls Release in
    // place of delete, so the reference is given back on each way out of the test, a failed ASSERT
    // included.
    const std::unique_ptr<ICodeCache, void (*)(ICodeCache *)> cache(static_cast<ICodeCache *>(object),
                                                                     [](ICodeCache *held) { held->Release(); });
    // Whether each compile of the project's sources compiles the program.
    const struct {
        // One entry for each way a source gets compiled. The table is run twice, first without the
        // options and then with them, so a path that ignores the project's options fails the
        // second pass. The entries that go through Operation must also look at the error count,
        // since S_OK alone does not mean that the code compiled.
        const char *m_pszName;
        std::function<bool()> m_compiles;
    } compiles[] = {
        // Make first: the project is out of date, so it builds.
        {"make", [&] { return operation(DuvalinkProject::ofMake) == S_OK && status()[1] == 0; }},
        {"build", [&] { return operation(DuvalinkProject::ofBuild) == S_OK && status()[1] == 0; }},
        {"compile", [&] { return operation(DuvalinkProject::ofCompile, "app.c") == S_OK && status()[1] == 0; }},
        {"download of the list", [&] { return downloadList() == S_OK; }},
        {"download of a file", [&] {
             return m_debug->Download(DuvalinkDebug2::daDownload, &app[0], static_cast<DWORD>(app.size() + 1), nullptr,
                                      nullptr, 0) == S_OK;
         }},
        {"code of a download",
         [&] { return m_debug->CodeCacheOp(0x400, cache.get(), 0, 0, app.c_str(), nullptr) == S_OK; }},
    };
    // Reads a variable of the downloaded program as text. The result of Evaluate is not checked:
    // if it writes nothing, the empty string fails the comparison at the caller.
    auto value = [&](const char *name) {
        char text[64] = "";
        m_debug->Evaluate(0, name, text, sizeof(text), nullptr, nullptr);
        return std::string(text);
    };
    std::string out;
    // Without options no entry can find compiler.h, so all have to fail. This shows that the later
    // successes come from the options and not from a built-in search path or define.
    for (const auto &each : compiles) {
        SCOPED_TRACE(each.m_pszName);
        EXPECT_FALSE(each.m_compiles());
    }
    // Debug is the target being built here, though no ofSetTarget has selected it. The relative
    // "vendor" is taken from the workspace folder, where the header was written.
    ASSERT_EQ(S_OK, option(DuvalinkProject::ofaSet, "Debug", "IncludePaths", "vendor", out));
    ASSERT_EQ(S_OK, option(DuvalinkProject::ofaSet, "Debug", "Defines", "__GNUC__;BOARD_REV=3", out));
    for (const auto &each : compiles) {
        SCOPED_TRACE(each.m_pszName);
        EXPECT_TRUE(each.m_compiles());
    }
    // __GNUC__ selects the first branch of the header, which gives 1, and BOARD_REV=3 comes
    // straight from the target's define.
    EXPECT_EQ("1", value("toolchain"));
    EXPECT_EQ("3", value("revision"));

    // A source's own entries come after its target's: its define of the
    // same name wins. Changed options make a build out of date.
    EXPECT_EQ(S_OK, operation(DuvalinkProject::ofIsUpToDate));
    ASSERT_EQ(S_OK, option(DuvalinkProject::ofaAdd, "app.c", "Defines", "BOARD_REV=7", out));
    // Now both compiler macros are defined. The header tests __GNUC__ first, so toolchain stays 1
    // until that define is removed from the target; then __ICCARM__, still held by app.c, takes
    // the second branch and gives 2.
    ASSERT_EQ(S_OK, option(DuvalinkProject::ofaAdd, "app.c", "Defines", "__ICCARM__", out));
    EXPECT_EQ(S_FALSE, operation(DuvalinkProject::ofIsUpToDate));
    ASSERT_EQ(S_OK, downloadList());
    EXPECT_EQ("1", value("toolchain"));
    EXPECT_EQ("7", value("revision"));
    ASSERT_EQ(S_OK, option(DuvalinkProject::ofaRmv, "Debug", "Defines", "__GNUC__", out));
    ASSERT_EQ(S_OK, downloadList());
    EXPECT_EQ("2", value("toolchain"));

    // The options of the target being built: Release has none.
    ASSERT_EQ(S_OK, operation(DuvalinkProject::ofSetTarget, "Release"));
    // Release lacks the include path, so the build stops at the missing header with a single
    // error, although BOARD_REV=7 and __ICCARM__ still belong to app.c. The message names the
    // source's own folder as the only place searched.
    EXPECT_EQ(S_OK, operation(DuvalinkProject::ofBuild));
    EXPECT_EQ((std::vector<DWORD>{SProjectStatus::stateIdleWError, 1, 0}), status());
    EXPECT_EQ(DUVALINK_E_ERROR, downloadList());
    EXPECT_EQ(app + ":1:1: 'compiler.h' file not found (looked for '" + m_folder.path() + "/compiler.h')",
              lastMessage());
}

TEST_F(ProjectFacetTest, ADefineThatIsNoMacroDefinitionFailsTheCompileNamingIt)
{
    const std::string app = addSource("app.c", "int value = VALUE;\nint main(void) { return 0; }\n");
    std::string out;
    // A null message marks a define that must compile. The others give the text expected after the
    // source's path; position 1:1 stands in because the fault is in an option and not on a line of
    // the file.
    const struct {
        const char *m_pszDefine;
        const char *m_pszMessage;
    } cases[] = {
        {"VALUE=4", nullptr},
        {"VALUE", nullptr},
        {"1X", ":1:1: the build's define '1X': macro names must be identifiers"},
        {"=4", ":1:1: the build's define '=4': macro names must be identifiers"},
        {"VALUE(=4", ":1:1: the build's define 'VALUE(=4': expected parameter name in the parameters of macro 'VALUE'"},
        {"defined=1", ":1:1: the build's define 'defined=1': 'defined' cannot be used as a macro name"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.m_pszDefine);
        // ofaSet replaces the whole list, so a bad define from one case does not reach the next.
        ASSERT_EQ(S_OK, option(DuvalinkProject::ofaSet, "Debug", "Defines", c.m_pszDefine, out));
        const HRESULT result = downloadList();
        if (c.m_pszMessage == nullptr) {
            EXPECT_EQ(S_OK, result);
        } else {
            // The same fault is reported in two ways: a download fails with DUVALINK_E_ERROR and a
            // message, while a build returns S_OK and counts one error in its status.
            EXPECT_EQ(DUVALINK_E_ERROR, result);
            EXPECT_EQ(app + c.m_pszMessage, lastMessage());
            EXPECT_EQ(S_OK, operation(DuvalinkProject::ofBuild));
            EXPECT_EQ((std::vector<DWORD>{SProjectStatus::stateIdleWError, 1, 0}), status());
        }
    }
}

TEST_F(ProjectFacetTest, TargetsStopCleanAndAnEmptyProject)
{
    // With no source there is nothing to compile, so the operation itself fails and the state is
    // stateConfigError with both counts 0. That differs from a build that ran and found errors.
    EXPECT_EQ(DUVALINK_E_ERROR, operation(DuvalinkProject::ofBuild));
    EXPECT_EQ((std::vector<DWORD>{SProjectStatus::stateConfigError, 0, 0}), status());
    addSource("app.c", GOOD);
    EXPECT_EQ(S_OK, operation(DuvalinkProject::ofBuild));
    EXPECT_EQ(S_OK, operation(DuvalinkProject::ofStop));
    // Each target keeps its own build result. Release is out of date although Debug was just
    // built, and switching back finds Debug still up to date without another build. The refused
    // "Profile" in between does not disturb this.
    EXPECT_EQ(S_OK, operation(DuvalinkProject::ofSetTarget, "Release"));
    EXPECT_EQ(S_FALSE, operation(DuvalinkProject::ofIsUpToDate));
    EXPECT_EQ(DUVALINK_E_BAD_ID, operation(DuvalinkProject::ofSetTarget, "Profile"));
    EXPECT_EQ(S_OK, operation(DuvalinkProject::ofSetTarget, "Debug"));
    EXPECT_EQ(S_OK, operation(DuvalinkProject::ofIsUpToDate));
    // The command name goes in param1. Clean drops the result of the current target's build, hence
    // S_FALSE from the next up-to-date test; an unknown command is refused with DUVALINK_E_BAD_ID.
    EXPECT_EQ(S_OK, operation(DuvalinkProject::ofCustom, "", "Clean"));
    EXPECT_EQ(S_FALSE, operation(DuvalinkProject::ofIsUpToDate));
    EXPECT_EQ(DUVALINK_E_BAD_ID, operation(DuvalinkProject::ofCustom, "", "Deploy"));
    // Neither an unknown operation number nor an unknown flag bit on a valid operation is
    // accepted; the extra bit is not silently ignored.
    EXPECT_EQ(E_INVALIDARG, operation(11));
    EXPECT_EQ(E_INVALIDARG, operation(DuvalinkProject::ofBuild | 0x100));
}

TEST_F(ProjectFacetTest, OptionsByScope)
{
    const std::string source = addSource("app.c", GOOD);
    const std::string folder = m_folder.path() + "/";
    const DWORD get = DuvalinkProject::ofaGet;
    const DWORD enumerate = DuvalinkProject::ofaEnum;
    const DWORD set = DuvalinkProject::ofaSet;
    const DWORD add = DuvalinkProject::ofaAdd;
    const DWORD remove = DuvalinkProject::ofaRmv;
    const DWORD move = DuvalinkProject::ofaMov;
    const DWORD relative = DuvalinkProject::ofaRelativePaths;
    // The steps build on each other, so their order matters. The low bits of the flags are an
    // index: enumerate | 1 asks for the second entry, an index past the end gives S_FALSE, and
    // move | 5 in a list of two puts the entry last. "A=1;;B" is split at the semicolons without
    // the empty part, so entry 1 is B. Removing with an empty value clears a list or restores the
    // default, as Optimization going from "s" back to "2" shows.
    struct Step {
        DWORD m_dwFlags;
        const char *m_pszScope;
        const char *m_pszOption;
        // The last two steps probe the buffer's limit: 64 characters can be stored, but reading
        // them back needs 65 bytes with the terminator, so a 64-byte buffer gives DUVALINK_E_SIZE
        // and stays empty.
        std::string m_strValue;
        HRESULT m_hrResult;
        std::string m_strOut;  // for get and enum
    } steps[] = {
        {get, "Debug", "OutputFile", "", S_OK, folder + "Debug/app.elf"},
        {get | relative, "Debug", "OutputFile", "", S_OK, "Debug/app.elf"},
        {get, "Release", "Optimization", "", S_OK, "2"},
        {set, "Release", "Optimization", "s", S_OK, ""},
        {get, "Release", "Optimization", "", S_OK, "s"},
        {remove, "Release", "Optimization", "", S_OK, ""},
        {get, "Release", "Optimization", "", S_OK, "2"},
        {add, "Debug", "IncludePaths", "inc", S_OK, ""},
        {add, "Debug", "IncludePaths", "/opt/sdk/include", S_OK, ""},
        {add, "Debug", "IncludePaths", "", E_INVALIDARG, ""},
        {get | relative, "Debug", "IncludePaths", "", S_OK, "inc;/opt/sdk/include"},
        {enumerate | 1, "Debug", "IncludePaths", "", S_OK, "/opt/sdk/include"},
        {enumerate | relative, "Debug", "IncludePaths", "", S_OK, "inc"},
        {enumerate | 2, "Debug", "IncludePaths", "", S_FALSE, ""},
        {move, "Debug", "IncludePaths", "/opt/sdk/include", S_OK, ""},
        {get, "Debug", "IncludePaths", "", S_OK, "/opt/sdk/include;" + folder + "inc"},
        {move | 5, "Debug", "IncludePaths", "/opt/sdk/include", S_OK, ""},
        {enumerate | 1, "Debug", "IncludePaths", "", S_OK, "/opt/sdk/include"},
        {remove, "Debug", "IncludePaths", "inc", S_OK, ""},
        {remove, "Debug", "IncludePaths", "inc", DUVALINK_E_BAD_ID, ""},
        {get, "Debug", "IncludePaths", "", S_OK, "/opt/sdk/include"},
        {set, "app.c", "Defines", "A=1;;B", S_OK, ""},
        {enumerate | 1, source.c_str(), "Defines", "", S_OK, "B"},
        {get, "Release", "Defines", "", S_OK, ""},
        {remove, "app.c", "Defines", "", S_OK, ""},
        {enumerate, "app.c", "Defines", "", S_FALSE, ""},
        {enumerate, "Debug", "Optimization", "", DUVALINK_E_NOT_AVAILABLE, ""},
        {add, "Debug", "OutputFile", "x", DUVALINK_E_NOT_AVAILABLE, ""},
        {get, "app.c", "OutputFile", "", DUVALINK_E_BAD_ID, ""},
        {get, "Debug", "Warnings", "", DUVALINK_E_BAD_ID, ""},
        {get, "Profile", "Defines", "", DUVALINK_E_FILE_NOT_FOUND, ""},
        {get, "other.c", "Defines", "", DUVALINK_E_FILE_NOT_FOUND, ""},
        {get | 3, "Debug", "Defines", "", E_INVALIDARG, ""},
        {0x70000, "Debug", "Defines", "", E_INVALIDARG, ""},
        {set, "Debug", "PostLinkCommand", std::string(64, 'p'), S_OK, ""},
        {get, "Debug", "PostLinkCommand", "", DUVALINK_E_SIZE, ""},
    };
    // The codes tell failures apart: an unknown scope is DUVALINK_E_FILE_NOT_FOUND, an option the
    // scope does not have is DUVALINK_E_BAD_ID, and a list operation on a single-valued option is
    // DUVALINK_E_NOT_AVAILABLE.
    for (const Step &step : steps) {
        SCOPED_TRACE(std::to_string(step.m_dwFlags) + " " + step.m_pszScope + " " + step.m_pszOption);
        std::string out;
        EXPECT_EQ(step.m_hrResult, option(step.m_dwFlags, step.m_pszScope, step.m_pszOption, step.m_strValue, out));
        // This relies on the numeric order of the operation codes, with get and enumerate below
        // the changing ones. For the changing ones the buffer carries the value in, so it holds no
        // answer to compare.
        if ((step.m_dwFlags & DuvalinkProject::ofaMask) <= enumerate) {
            EXPECT_EQ(step.m_strOut, out);
        }
    }
    // A null scope or option name gets the same code as an unknown one.
    EXPECT_EQ(DUVALINK_E_FILE_NOT_FOUND, m_project->Option(get, nullptr, "Defines", nullptr, 0));
    EXPECT_EQ(DUVALINK_E_BAD_ID, m_project->Option(get, "Debug", nullptr, nullptr, 0));
}

TEST_F(ProjectFacetTest, RelativePathsNeedAWorkspaceFolder)
{
    // The fixture's instance has its workspace file in m_folder, so this case needs a simulator
    // instance of its own.
    SimControl sim;
    const DWORD pid = sim.createInstance("").processId;
    SimRoot root(sim);
    ASSERT_EQ(S_OK, root.attachToProcess(pid));
    DuvalinkProject *project = root.query<DuvalinkProject>(IID_DuvalinkProject);
    char buffer[64];
    EXPECT_EQ(DUVALINK_E_ERROR,
              project->Option(DuvalinkProject::ofaGet | DuvalinkProject::ofaRelativePaths, "Debug", "OutputFile",
                              buffer, sizeof(buffer)));
    // Only the request for relative paths fails; an option that is no path can still be read from
    // the same instance.
    EXPECT_EQ(S_OK, project->Option(DuvalinkProject::ofaGet, "Debug", "Optimization", buffer, sizeof(buffer)));
    EXPECT_STREQ("0", buffer);
    project->Release();
}

TEST_F(ProjectFacetTest, AFaultyAnswerFillsTheBufferUnterminated)
{
    char buffer[8];
    m_sim.fillNextTextBuffer();
    // The call still reports S_OK, so the return value gives a caller no hint that the terminator
    // is missing.
    EXPECT_EQ(S_OK, m_project->Option(DuvalinkProject::ofaGet, "Debug", "Optimization", buffer, sizeof(buffer)));
    // The value "0" is followed by seven filler characters up to the last byte. The string is
    // built with an explicit size because reading up to a null would run past the array.
    EXPECT_EQ("0#######", std::string(buffer, sizeof(buffer)));
}

TEST_F(ProjectFacetTest, ExportAndImportKeepSourcesTargetAndOptions)
{
    const std::string app = addSource("app.c", GOOD);
    const std::string lib = addSource("lib.c", "int twice(int x) { return x + x; }\n");
    std::string out;
    // The tab inside the value is the point here: tabs separate the fields of the project file, so
    // the export has to write it as a backslash and a 't' to keep the line in one piece.
    ASSERT_EQ(S_OK, option(DuvalinkProject::ofaAdd, "lib.c", "Defines", "FAST\tMODE", out));
    ASSERT_EQ(S_OK, option(DuvalinkProject::ofaSet, "Release", "Optimization", "3", out));
    ASSERT_EQ(S_OK, operation(DuvalinkProject::ofSetTarget, "Release"));
    ASSERT_EQ(S_OK, operation(DuvalinkProject::ofExport, "saved.prj"));
    const std::string saved = m_folder.path() + "/saved.prj";
    // Sources keep the order of the download list. Only options that were set are written:
    // Release's Optimization is there, the defaults of Debug are not.
    EXPECT_EQ("[CorvaneSimulatorProject 1]\ntarget\tRelease\nsource\t" + app + "\nsource\t" + lib +
                  "\nitem\t" + lib + "\tDefines\tFAST\\tMODE\noption\tRelease\tOptimization\t3\n",
              readFile(saved));

    // The copy names a source that is gone: it comes in without it.
    std::string text = readFile(saved);
    // The path of lib.c occurs twice, in its source line and in its item line. The first
    // replacement takes the former, so rfind then finds the latter, and the define now belongs to
    // the missing file.
    text.replace(text.find(lib), lib.size(), m_folder.path() + "/gone.c");
    text.replace(text.rfind(lib), lib.size(), m_folder.path() + "/gone.c");
    // lib.c is added back under a relative name and without an item line, so the imported project
    // has two sources again, but lib.c has no define of its own.
    m_folder.write("copy.prj", text + "source\tlib.c\n");
    // Moves away from Release, so that the import has to bring the target back from the file.
    ASSERT_EQ(S_OK, operation(DuvalinkProject::ofSetTarget, "Debug"));
    EXPECT_EQ(DUVALINK_S_MSG_WARN, operation(DuvalinkProject::ofImport, (m_folder.path() + "/copy.prj").c_str()));
    EXPECT_EQ("Source file not found: '" + m_folder.path() + "/gone.c'.", lastMessage());
    EXPECT_EQ(S_OK, option(DuvalinkProject::ofaGet, "Release", "Optimization", "", out));
    EXPECT_EQ("3", out);
    // The define went with the missing source and is not left over from the lib.c that was in the
    // project before the import.
    EXPECT_EQ(S_OK, option(DuvalinkProject::ofaGet, "lib.c", "Defines", "", out));
    EXPECT_EQ("", out);
    // The import made Release current: this build brings that target up to date, while Debug,
    // which this test has not built, is still out of date.
    EXPECT_EQ(S_OK, operation(DuvalinkProject::ofBuild));
    EXPECT_EQ(S_OK, operation(DuvalinkProject::ofIsUpToDate));
    EXPECT_EQ(S_OK, operation(DuvalinkProject::ofSetTarget, "Debug"));
    EXPECT_EQ(S_FALSE, operation(DuvalinkProject::ofIsUpToDate));

    // Exporting a project whose source is gone writes it with a warning.
    ::unlink(app.c_str());
    EXPECT_EQ(DUVALINK_S_MSG_WARN, operation(DuvalinkProject::ofExport, "again.prj"));
    EXPECT_EQ("Source file not found: '" + app + "'.", lastMessage());
    EXPECT_NE(std::string::npos, readFile(m_folder.path() + "/again.prj").find("source\t" + app + "\n"));

    // A first line in the right format is not enough: the unknown keyword "sources" makes the
    // import fail as a whole, and so does a file without that first line.
    m_folder.write("bad.prj", "[CorvaneSimulatorProject 1]\nsources\tx.c\n");
    EXPECT_EQ(DUVALINK_E_ERROR, operation(DuvalinkProject::ofImport, "bad.prj"));
    m_folder.write("plain.txt", "hello\n");
    EXPECT_EQ(DUVALINK_E_ERROR, operation(DuvalinkProject::ofImport, "plain.txt"));
    EXPECT_EQ(DUVALINK_E_FILE_NOT_FOUND, operation(DuvalinkProject::ofImport, "none.prj"));
    EXPECT_EQ(DUVALINK_E_ERROR, operation(DuvalinkProject::ofExport, "no/folder/x.prj"));
}

TEST_F(ProjectFacetTest, TheControlExportSetsTheNextStatusOnce)
{
    ASSERT_TRUE(m_sim.setNextProjectStatus(m_pid, SProjectStatus::stateActive, 2, 5));
    EXPECT_EQ((std::vector<DWORD>{SProjectStatus::stateActive, 2, 5}), status());
    // The planned status is used up by one call; the second shows the real state of a project that
    // has not been built.
    EXPECT_EQ((std::vector<DWORD>{SProjectStatus::stateIdle, 0, 0}), status());
    // The process id must belong to a simulated instance, otherwise nothing is planned and the
    // call returns false.
    EXPECT_FALSE(m_sim.setNextProjectStatus(1, SProjectStatus::stateActive, 0, 0));
    EXPECT_EQ(E_INVALIDARG, m_project->GetStatus(1, nullptr));
}

TEST_F(ProjectFacetTest, CallsAreJournalledAndPlannedFailuresHit)
{
    // Drops whatever the set-up recorded, so the comparison below can cover the complete journal.
    m_sim.clearJournal();
    char buffer[16];
    operation(DuvalinkProject::ofBuild | DuvalinkProject::ofSuppressPostLinkActions);
    // Option takes a writable buffer even for ofaSet, hence the cast. The size 2 is the letter and
    // its terminator.
    m_project->Option(DuvalinkProject::ofaSet, "Debug", "Defines", const_cast<char *>("X"), 2);
    m_project->Option(DuvalinkProject::ofaGet, "Debug", "Defines", buffer, sizeof(buffer));
    SProjectStatus record;
    m_project->GetStatus(0, &record);
    EXPECT_EQ(E_NOTIMPL, m_project->GetInfo(0, nullptr));
    // The combined flags appear as one number, 0x15. Text passed in is quoted, while an output
    // buffer is written as "ptr", so the journal does not depend on addresses. Calls that fail are
    // recorded too: the build has no source and GetInfo returns E_NOTIMPL.
    EXPECT_EQ("DuvalinkProject::Operation(0x15, NULL, NULL)\n"
              "DuvalinkProject::Option(0x30000, \"Debug\", \"Defines\", \"X\", 2)\n"
              "DuvalinkProject::Option(0x10000, \"Debug\", \"Defines\", ptr, 16)\n"
              "DuvalinkProject::GetStatus(0x0, ptr)\n"
              "DuvalinkProject::GetInfo(0, NULL)\n",
              m_sim.journal());

    // The planned failure hits one call and supplies its message. The same request then succeeds
    // and still returns "X", the value set earlier.
    m_sim.failNext("DuvalinkProject::Option", DUVALINK_E_ERROR, "busy configuring");
    EXPECT_EQ(DUVALINK_E_ERROR, m_project->Option(DuvalinkProject::ofaGet, "Debug", "Defines", buffer, sizeof(buffer)));
    EXPECT_EQ("busy configuring", lastMessage());
    EXPECT_EQ(S_OK, m_project->Option(DuvalinkProject::ofaGet, "Debug", "Defines", buffer, sizeof(buffer)));
    EXPECT_STREQ("X", buffer);
}

}  // namespace
