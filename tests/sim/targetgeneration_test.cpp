// The target's generation that the test interface reports (GetInfo item
// infoTargetGeneration): every reset of the target and every program given
// to it, by whatever way, begins a new one and names itself; running,
// stepping, stopping, writing memory and test cases do not. A test run
// compares it with the one it began on. Resets and downloads pass through
// the instance's doors (Instance::resetTarget, Instance::loadProgram): a
// scan of the simulator's sources fails on a target reset or loaded past them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "duvalink.h"
#include "simroot.h"
#include "sourcescan.h"

namespace velm {
namespace test {
namespace {

const char PROGRAM[] =
    "int count;\n"
    "int twice(int a)\n"
    "{\n"
    "    return 2 * a;\n"
    "}\n"
    "int main(void)\n"
    "{\n"
    "    while (count < 1000000) {\n"
    "        count = count + 1;\n"
    "    }\n"
    "    return 0;\n"
    "}\n";

struct SGeneration {
    DWORD m_dwValue;
    std::string m_strChange;
};

struct SChange {
    const char *name;
    std::function<HRESULT()> change;
    // What the generation's text then names; empty: no new generation.
    const char *named;
};

class TargetGenerationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = m_folder.write("gen.c", PROGRAM);
        m_pid = m_sim.createInstance((m_folder.path() + "/ws.xjrf").c_str()).processId;
        ASSERT_EQ(S_OK, m_root.attachToProcess(m_pid));
        m_test = m_root.query<DuvalinkTest>(IID_DuvalinkTest);
        m_debug = m_root.query<DuvalinkDebug2>(IID_DuvalinkDebug2);
        m_ide = m_root.query<DuvalinkIDE3>(IID_DuvalinkIDE3);
        ASSERT_NE(nullptr, m_test);
        ASSERT_NE(nullptr, m_debug);
        ASSERT_NE(nullptr, m_ide);
        std::string name = m_path;
        SDownloadConfig config = {sizeof(SDownloadConfig), 0x100, 0, 0, 0, {0, 0, 0}};
        ASSERT_EQ(S_OK, m_debug->Download(DuvalinkDebug2::daAddToList, &name[0], static_cast<DWORD>(name.size() + 1),
                                          &config, nullptr, 0));
    }
    void TearDown() override
    {
        for (IUnknown *each : {static_cast<IUnknown *>(m_test), static_cast<IUnknown *>(m_debug),
                               static_cast<IUnknown *>(m_ide)}) {
            if (each != nullptr) {
                each->Release();
            }
        }
    }

    SGeneration generation()
    {
        SGeneration answer = {0xFFFF, "unwritten"};
        char text[64] = "unwritten";
        EXPECT_EQ(S_OK, m_test->GetInfo(DuvalinkTest::infoTargetGeneration, &answer.m_dwValue, text, sizeof(text)));
        answer.m_strChange = text;
        return answer;
    }

    HRESULT scriptReset()
    {
        TULVService::STULV_IN request;
        std::memset(&request, 0, sizeof(request));
        request.m_byFunction = TULVService::STULV_IN::fAPIReset;
        TULVService::STULV_OUT answer;
        return m_ide->Service(DuvalinkIDE2::sfiIDE, TULVService::SERVICE_TULV, sizeof(request), &request,
                              sizeof(answer), &answer, nullptr);
    }

    // Every way to reset the target or give it a program, and what a client
    // does to it besides.
    std::vector<SChange> changes()
    {
        return {
            {"a reset", [this] { return m_debug->RunControl(DuvalinkDebug::rReset, 0, 0); }, "reset"},
            {"a download", [this] { return m_debug->RunControl(DuvalinkDebug::rDownload, 0, 0); }, "download"},
            {"a reset and run",
             [this] {
                 const HRESULT result = m_debug->RunControl(DuvalinkDebug::rResetAndRun, 0, 0);
                 m_debug->RunControl(DuvalinkDebug::rStop, 0, 0);
                 return result;
             },
             "reset"},
            {"a download of the symbols only",
             [this] { return m_debug->RunControl(DuvalinkDebug::rDownloadNoCode, 0, 0); }, "download"},
            {"the script service's reset", [this] { return scriptReset(); }, "reset"},
            {"a download of a named file",
             [this] {
                 std::string name = m_path;
                 return m_debug->Download(DuvalinkDebug2::daDownload, &name[0], static_cast<DWORD>(name.size() + 1),
                                          nullptr, nullptr, 0);
             },
             "download"},
            {"a run and a stop",
             [this] {
                 const HRESULT result = m_debug->RunControl(DuvalinkDebug::rRun, 0, 0);
                 m_debug->RunControl(DuvalinkDebug::rStop, 0, 0);
                 return result;
             },
             ""},
            {"a step", [this] { return m_debug->RunControl(DuvalinkDebug::rStepInst, 0, 0); }, ""},
            {"a write to memory",
             [this] {
                 const BYTE zero[4] = {0, 0, 0, 0};
                 BYTE area = 0;
                 ADDRESS_64 address = 0;
                 DWORD size = 0;
                 SType type = {0, 0};
                 m_debug->GetAddress(0, "count", &area, &address, &size, &type);
                 return m_debug->WriteMemory(0, area, address, 4, zero, 1, nullptr);
             },
             ""},
            {"a test case run to its end", [this] { return runTestCase(); }, ""},
            {"the test interface's reset", [this] { return m_test->Control(DuvalinkTest::controlReset, 0); }, ""},
        };
    }

    // The answer of an evaluation, or "refused: " and the IDE's text.
    std::string evaluated(const char *expression)
    {
        char text[256] = "";
        if (m_test->EvaluateExpression(0, expression, text, sizeof(text)) != S_OK) {
            return "refused: " + m_root.lastMessage();
        }
        return text;
    }
    std::string modified(const char *variable, const char *value)
    {
        char text[256] = "";
        if (m_test->ModifyExpression(0, variable, text, sizeof(text), value) != S_OK) {
            return "refused: " + m_root.lastMessage();
        }
        return text;
    }

    HRESULT runTestCase()
    {
        DWORD handle = 0;
        DWORD state = 0;
        if (m_test->CreateTestCase(&handle, "twice") != S_OK || m_test->CreateParameter(handle, 0, "a", "4") != S_OK ||
            m_test->Control(DuvalinkTest::controlTestCaseInit, handle) != S_OK ||
            m_test->Control(DuvalinkTest::controlTestCaseRun, handle) != S_OK ||
            m_test->GetStatus(DuvalinkTest::sfTestCase, handle, &state) != S_OK || state != DuvalinkTest::stateEnded) {
            return E_FAIL;
        }
        return m_test->DestroyTestCase(handle);
    }

    TempFolder m_folder;
    SimControl m_sim;
    SimRoot m_root{m_sim};
    std::string m_path;
    DWORD m_pid = 0;
    DuvalinkTest *m_test = nullptr;
    DuvalinkDebug2 *m_debug = nullptr;
    DuvalinkIDE3 *m_ide = nullptr;
};

TEST_F(TargetGenerationTest, EveryResetAndDownloadBeginsAGenerationAndNothingElse)
{
    EXPECT_EQ(0u, generation().m_dwValue);
    EXPECT_EQ("", generation().m_strChange);
    ASSERT_EQ("", m_sim.loadProgram(m_pid, m_path, PROGRAM));
    EXPECT_EQ(1u, generation().m_dwValue);
    EXPECT_EQ("download", generation().m_strChange);

    std::string last = "download";
    for (const SChange &each : changes()) {
        SCOPED_TRACE(each.name);
        const DWORD before = generation().m_dwValue;
        ASSERT_EQ(S_OK, each.change()) << m_root.lastMessage();
        const bool isNew = *each.named != '\0';
        EXPECT_EQ(before + (isNew ? 1 : 0), generation().m_dwValue);
        last = isNew ? each.named : last;
        EXPECT_EQ(last, generation().m_strChange);
    }
}

// A reset drops the persistent variables as a download does: a test that
// reads or writes one afterwards is refused naming it, never given what the
// reset left in its storage as a value no test wrote. After a reset (the test
// interface's too) the name stays known as deleted, so the runner's deletion
// of it answers 0; after a download it belonged to the program before.
TEST_F(TargetGenerationTest, EveryResetAndDownloadDropsThePersistentVariables)
{
    ASSERT_EQ("", m_sim.loadProgram(m_pid, m_path, PROGRAM));
    const std::string undeclared = "refused: Column 1: 'kept' undeclared";
    for (const SChange &each : changes()) {
        SCOPED_TRACE(each.name);
        DWORD handle = 0;
        ASSERT_EQ(S_OK, m_test->CreateVariableEx(DuvalinkTest::cvePersistentVariable, &handle, "kept", "int"));
        ASSERT_EQ(S_OK, m_test->Control(DuvalinkTest::controlPersistentVariablesInit, 0));
        ASSERT_EQ("0", evaluated("kept"));
        ASSERT_EQ("41", modified("kept", "41"));

        ASSERT_EQ(S_OK, each.change()) << m_root.lastMessage();
        const std::string named = each.named;
        const bool isDropped = !named.empty() || std::string(each.name) == "the test interface's reset";
        DWORD count = 0xFFFF;
        char list[256] = "";
        ASSERT_EQ(S_OK, m_test->GetInfo(DuvalinkTest::infoPersistentVariables, &count, list, sizeof(list)));
        if (!isDropped) {
            EXPECT_EQ("41", evaluated("kept"));
            EXPECT_EQ(1u, count);
        } else {
            EXPECT_EQ(undeclared, evaluated("kept"));
            EXPECT_EQ(undeclared, evaluated("kept + 1"));
            EXPECT_EQ(undeclared, modified("kept", "5"));
            EXPECT_EQ(0u, count) << list;
            const HRESULT deleted = m_test->DeleteVariableEx(DuvalinkTest::dvePersistentVariable, "kept");
            if (named == "download") {
                EXPECT_NE(S_OK, deleted);
                EXPECT_EQ("No persistent variable is named 'kept'.", m_root.lastMessage());
            } else {
                EXPECT_EQ(S_OK, deleted) << m_root.lastMessage();
            }
        }
        ASSERT_EQ(S_OK, m_test->Control(DuvalinkTest::controlPersistentVariablesClean, 0));
    }
}

// A reset of the target or a program given to it, past the instance's
// doors, in one source's code: "name at line n".
std::vector<std::string> restartsPastTheDoors(const std::string &code)
{
    static const std::set<std::string> RESTARTS = {"reset", "load", "loadSymbols"};
    const std::vector<sourcescan::Token> all = sourcescan::tokens(code);
    // The names that hold a target: "target", and those declared of its type.
    std::set<std::string> targets = {"target", "m_target"};
    for (size_t i = 0; i + 1 < all.size(); ++i) {
        if (all[i].m_strText != "Target") {
            continue;
        }
        size_t k = i + 1;
        while (k < all.size() && (all[k].m_strText == "&" || all[k].m_strText == "*" || all[k].m_strText == ">")) {
            ++k;
        }
        if (k < all.size() && all[k].m_isName) {
            targets.insert(all[k].m_strText);
        }
    }
    std::vector<std::string> found;
    for (size_t i = 2; i + 1 < all.size(); ++i) {
        const std::string &name = all[i].m_strText;
        const std::string &access = all[i - 1].m_strText;
        if (RESTARTS.count(name) == 0 || all[i + 1].m_strText != "(" || (access != "." && access != "->")) {
            continue;
        }
        const bool isNamedTarget = all[i - 2].m_isName && targets.count(all[i - 2].m_strText) != 0;
        const bool isTargetCall = i >= 4 && all[i - 2].m_strText == ")" && all[i - 3].m_strText == "(" &&
                                  targets.count(all[i - 4].m_strText) != 0;
        if (isNamedTarget || isTargetCall) {
            found.push_back(name + " at line " + std::to_string(sourcescan::lineOf(code, all[i].m_offset)));
        }
    }
    return found;
}

// The scan itself over the shapes such a call and its look-alikes take.
TEST(TargetGenerationScanTest, TheScanFindsEveryRestartAndNoLookAlike)
{
    const struct {
        const char *m_pszName;
        const char *m_pszCode;
        std::vector<std::string> m_found;
    } cases[] = {
        {"a reset of a target variable", "target.reset();", {"reset at line 1"}},
        {"a load through the instance", "instance.target().load(program);", {"load at line 1"}},
        {"symbols through a pointer", "instance->target()->loadSymbols(p);", {"loadSymbols at line 1"}},
        {"a target by another name",
         "target::Target &machine = instance.target();\nmachine.reset();",
         {"reset at line 2"}},
        {"a shared target", "std::shared_ptr<target::Target> shared;\nshared->load(p);", {"load at line 2"}},
        {"the instance's member", "m_target->reset();", {"reset at line 1"}},
        {"the doors themselves", "instance.resetTarget(); instance.loadProgram(p, true);", {}},
        {"a smart pointer's reset", "m_instances.reset(); document.reset(1);", {}},
        {"the CPU's load", "cpu.load(program); target.cpu().load(program);", {}},
        {"names in comments and texts", "// target.reset();\nconst char *t = \"target.load(p)\";", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        EXPECT_EQ(c.m_found, restartsPastTheDoors(sourcescan::stripped(c.m_pszCode)));
    }
}

TEST(TargetGenerationScanTest, EveryResetAndDownloadOfTheSimulatorPassesTheDoors)
{
    const std::vector<sourcescan::SourceFile> sources = sourcescan::sourcesBelow(VELM_SOURCE_DIR "/duvalink/sim");
    ASSERT_FALSE(sources.empty());
    bool hasDoors = false;
    for (const sourcescan::SourceFile &source : sources) {
        // The doors, and the target that they drive.
        if (source.m_strPath == "instance.cpp" || source.m_strPath.compare(0, 7, "target/") == 0) {
            hasDoors = hasDoors || source.m_strPath == "instance.cpp";
            continue;
        }
        SCOPED_TRACE(source.m_strPath);
        EXPECT_EQ(std::vector<std::string>(), restartsPastTheDoors(source.m_strCode));
    }
    EXPECT_TRUE(hasDoors);
}

}  // namespace
}  // namespace test
}  // namespace velm
