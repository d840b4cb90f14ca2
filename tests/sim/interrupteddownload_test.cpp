// Every call that reads and compiles a download feels Ctrl-C: for its time
// SIGINT ends it, it answers DUVALINK_E_ERROR having changed nothing, and the
// program's own SIGINT handler is back and gets the signal.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <functional>
#include <string>

#include "duvalink.h"
#include "interruptsender.h"
#include "simroot.h"

namespace velm {
namespace test {
namespace interrupteddownload_test {
namespace {

// A call that missed the signal reads and compiles for minutes; one that
// felt it ends well within this after it.
const long ENDS_WITHIN_MS = 10000;
const auto STUCK_AFTER = std::chrono::seconds(60);
const char MSG_INTERRUPTED[] = "Interrupted (Ctrl-C) before the end: nothing was changed.";

volatile sig_atomic_t handlerCalls = 0;

extern "C" void countInterruptOfDownload(int)
{
    handlerCalls = handlerCalls + 1;
}

class InterruptedDownloadTest : public ::testing::Test {
protected:
    // A list of many include folders and a source that includes a thousand
    // headers that only the list's folder holds, looked for last: without
    // Ctrl-C it looks in every folder for every header, four million places,
    // many seconds.
    static constexpr int FOLDERS = 4000;
    static constexpr int HEADERS = 1000;

    void SetUp() override
    {
        std::string list;
        for (int i = 0; i < FOLDERS; ++i) {
            list += "-I inc/" + std::to_string(i) + "\n";
            m_folder.write("inc/" + std::to_string(i) + "/.keep", "");
        }
        std::string source;
        for (int i = 0; i < HEADERS; ++i) {
            m_folder.write("h" + std::to_string(i) + ".h", "");
            source += "#include \"h" + std::to_string(i) + ".h\"\n";
        }
        m_folder.write("src/main.c", source + "int main(void) { return 0; }\n");
        m_strList = m_folder.write("slow.lst", list + "src/main.c\n");

        m_pid = m_sim.createInstance((m_folder.path() + "/ws.xjrf").c_str()).processId;
        // The program loaded before is the first entry of the download list.
        const char before[] = "int before = 5;\nint main(void) { return 0; }\n";
        m_folder.write("before.c", before);
        ASSERT_EQ("", m_sim.loadProgram(m_pid, "before.c", before));
        ASSERT_EQ(S_OK, m_root.attachToProcess(m_pid));
        m_debug = m_root.query<DuvalinkDebug2>(IID_DuvalinkDebug2);
        m_project = m_root.query<DuvalinkProject>(IID_DuvalinkProject);
        ASSERT_NE(nullptr, m_debug);
        ASSERT_NE(nullptr, m_project);
        std::string name = m_strList;
        SDownloadConfig record = {20, 0x100, 0, 0, 0, {0, 0, 0}};
        ASSERT_EQ(S_OK, m_debug->Download(DuvalinkDebug2::daAddToList, &name[0], static_cast<DWORD>(name.size() + 1),
                                          &record, nullptr, 0));
        void *cache = nullptr;
        ASSERT_EQ(S_OK, m_root->CreateObject(0, CLSID_CodeCache, IID_ICodeCache, &cache));
        m_cache = static_cast<ICodeCache *>(cache);

        struct sigaction counting = {};
        counting.sa_handler = countInterruptOfDownload;
        sigemptyset(&counting.sa_mask);
        sigaction(SIGINT, &counting, &m_saved);
        handlerCalls = 0;
    }
    void TearDown() override
    {
        sigaction(SIGINT, &m_saved, nullptr);
        if (m_cache != nullptr) {
            m_cache->Release();
        }
        if (m_project != nullptr) {
            m_project->Release();
        }
        if (m_debug != nullptr) {
            m_debug->Release();
        }
    }

    // The value of the program loaded before, as the IDE shows it.
    std::string before()
    {
        char text[512] = "";
        SValue value = {};
        SType type = {};
        m_debug->Evaluate(0, "before", text, sizeof(text), &value, &type);
        return text;
    }

    TempFolder m_folder;
    std::string m_strList;
    SimControl m_sim;
    SimRoot m_root{m_sim};
    DWORD m_pid = 0;
    DuvalinkDebug2 *m_debug = nullptr;
    DuvalinkProject *m_project = nullptr;
    ICodeCache *m_cache = nullptr;
    struct sigaction m_saved = {};
};

TEST_F(InterruptedDownloadTest, EveryCallThatCompilesADownloadEndsOnSigint)
{
    std::string name = m_strList;
    const DWORD size = static_cast<DWORD>(name.size() + 1);
    struct Case {
        const char *name;
        std::function<HRESULT()> call;
    };
    const Case cases[] = {
        {"RunControl download", [&] { return m_debug->RunControl(DuvalinkDebug::rDownload, 0, 0); }},
        {"RunControl download without code",
         [&] { return m_debug->RunControl(DuvalinkDebug::rDownloadNoCode, 0, 0); }},
        {"Download of a file",
         [&] { return m_debug->Download(DuvalinkDebug2::daDownload, &name[0], size, nullptr, nullptr, 0); }},
        {"Download of a list entry",
         [&] { return m_debug->Download(DuvalinkDebug2::daDLFromList | 1, nullptr, 0, nullptr, nullptr, 0); }},
        {"code cache of a download", [&] { return m_debug->CodeCacheOp(0x400, m_cache, 0, 0, name.c_str(), nullptr); }},
        {"code cache of differences", [&] { return m_debug->CodeCacheOp(0x500, m_cache, 0, 0, name.c_str(), nullptr); }},
        {"code cache of two downloads",
         [&] { return m_debug->CodeCacheOp(0x600, m_cache, 0, 0, name.c_str(), name.c_str()); }},
        {"project build", [&] { return m_project->Operation(DuvalinkProject::ofBuild, nullptr, nullptr); }},
        {"project make", [&] { return m_project->Operation(DuvalinkProject::ofMake, nullptr, nullptr); }},
        {"project compile", [&] { return m_project->Operation(DuvalinkProject::ofCompile, nullptr, "main.c"); }},
        // Finding a source of the project reads the list files.
        {"project option of a source", [&] {
             char value[64];
             return m_project->Option(DuvalinkProject::ofaGet, "main.c", "Defines", value, sizeof(value));
         }},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        struct sigaction previous = {};
        sigaction(SIGINT, nullptr, &previous);
        handlerCalls = 0;
        HRESULT result = S_OK;
        long elapsedMs = 0;
        {
            InterruptSender sender("interrupteddownload_test: the call", std::chrono::milliseconds(0), STUCK_AFTER,
                                   countInterruptOfDownload);
            result = each.call();
            elapsedMs = sender.done();
        }
        EXPECT_EQ(DUVALINK_E_ERROR, result);
        EXPECT_EQ(MSG_INTERRUPTED, m_root.lastMessage());
        EXPECT_GE(elapsedMs, 0);
        EXPECT_LT(elapsedMs, ENDS_WITHIN_MS);
        EXPECT_EQ(1, handlerCalls);
        struct sigaction now = {};
        sigaction(SIGINT, nullptr, &now);
        EXPECT_EQ(previous.sa_handler, now.sa_handler);
        EXPECT_EQ("5", before());
    }
}

}  // namespace
}  // namespace interrupteddownload_test
}  // namespace test
}  // namespace velm
