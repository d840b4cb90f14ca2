// What the simulated IDE's readers do with a name that is no file to read: a
// folder, a FIFO, a device, a file past the reader's bound, nothing at all,
// and Ctrl-C while it reads. Every reader of the simulator's sources has a
// row in the table, each driven through the library's interfaces.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "duvalink.h"
#include "../support/fifoguard.h"
#include "../support/scratchfolder.h"
#include "files/filereader.h"
#include "pendinginterrupt.h"
#include "simroot.h"
#include "sourcescan.h"

namespace velm {
namespace test {
namespace filereaders {
namespace {

using solvane::DuvalinkEclipse;
using testsupport::readFile;
using testsupport::writeFile;

const DWORD URL = 0xF0;
const DWORD ANALYZER = DuvalinkIDE::dtAnalyzer;
const uint64_t TEXT_BOUND = duvasim::MAX_TEXT_FILE_BYTES;
const uint64_t DATA_BOUND = duvasim::MAX_DATA_FILE_BYTES;
const char MSG_INTERRUPTED[] = "Interrupted (Ctrl-C) before the end: nothing was changed.";
// A FIFO that a reader waits on holds the test this long before it is let go.
const auto FIFO_WAIT = std::chrono::seconds(10);

const char PROGRAM[] = "int counter;\n"
                       "// the line that shows the source was read\n"
                       "int main(void) { counter = 1; return 0; }\n";
const char MARKER[] = "the line that shows the source was read";

class TestBuffer : public IBuffer {
public:
    HRESULT QueryInterface(const IID &, void **) override { return E_NOINTERFACE; }
    DWORD AddRef() override { return 1; }
    DWORD Release() override { return 1; }
    void Resize(unsigned size) override { m_bytes.resize(size); }
    unsigned Size() override { return static_cast<unsigned>(m_bytes.size()); }
    BYTE *Data() override { return m_bytes.data(); }

private:
    std::vector<BYTE> m_bytes;
};

// An instance with a program, a coverage recording saved as a document, a
// code cache and a host folder, and the IDE's readers as a table.
class FileReadersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pid = m_sim.createInstance(m_folder.file("ide.xjrf").c_str()).processId;
        writeFile(m_program.file("prog.c"), PROGRAM);
        ASSERT_EQ("", m_sim.loadProgram(m_pid, m_program.file("prog.c"), PROGRAM));
        ASSERT_EQ(S_OK, m_root.attachToProcess(m_pid));
        m_ide = m_root.query<DuvalinkIDE3>(IID_DuvalinkIDE3);
        m_eclipse = m_root.query<DuvalinkEclipse>(solvane::IID_DuvalinkEclipse);
        m_debug = m_root.query<DuvalinkDebug2>(IID_DuvalinkDebug2);
        m_project = m_root.query<DuvalinkProject>(IID_DuvalinkProject);
        ASSERT_NE(nullptr, m_ide);
        ASSERT_NE(nullptr, m_eclipse);
        ASSERT_NE(nullptr, m_debug);
        ASSERT_NE(nullptr, m_project);
        ASSERT_TRUE(m_sim.setHostFolder(m_pid, m_folder.path()));
        void *cache = nullptr;
        ASSERT_EQ(S_OK, m_root->CreateObject(0, CLSID_CodeCache, IID_ICodeCache, &cache));
        m_cache = static_cast<ICodeCache *>(cache);

        // A coverage recording of the program, saved, for the merge.
        ASSERT_EQ(S_OK, document(DuvalinkIDE::ffOpenOrNew | ANALYZER, m_program.file("cov.trd")));
        setOption(m_program.file("cov.trd"), "Trigger.Items[0].EnableCoverage", "1");
        ASSERT_EQ(S_OK, document(DuvalinkIDE::daStart, m_program.file("cov.trd")));
        ASSERT_EQ(S_OK, m_debug->RunControl(DuvalinkDebug::rResetAndRun | DuvalinkDebug::rWaitForStop, 0, 0));
        ASSERT_EQ(S_OK, document(DuvalinkIDE::daStop, m_program.file("cov.trd")));
        ASSERT_EQ(S_OK, document(DuvalinkIDE::ffSave, m_program.file("cov.trd"))) << m_root.lastMessage();
        m_strRecording = readFile(m_program.file("cov.trd"));
        // The documents merged into and exported, with their sources.
        ASSERT_EQ(S_OK, document(DuvalinkIDE::ffOpenOrNew | ANALYZER, m_program.file("merged.trd")));
        ASSERT_EQ(S_OK, document(DuvalinkIDE::ffOpenOrNew | ANALYZER, m_program.file("src.trd")));
        setOption(m_program.file("src.trd"), "Export.Domain", "Coverage");
        setOption(m_program.file("src.trd"), "Coverage.Export.Format", "GCOV");
    }
    void TearDown() override
    {
        for (IUnknown *held : std::initializer_list<IUnknown *>{m_ide, m_eclipse, m_debug, m_project, m_cache}) {
            if (held != nullptr) {
                held->Release();
            }
        }
    }

    HRESULT document(DWORD flags, const std::string &name, const char *text = nullptr)
    {
        return m_ide->Document(flags, name.c_str(), text, 0);
    }
    void setOption(const std::string &document, const std::string &option, const std::string &text)
    {
        char buffer[256];
        SOptionValue value = SimRoot::optionRecord(text.c_str(), buffer, sizeof(buffer));
        const std::string url = "/Document/" + document + "/" + option;
        ASSERT_EQ(S_OK, m_ide->Option(URL | DuvalinkIDE3::ofString, "", url.c_str(), &value))
            << url << ": " << m_root.lastMessage();
    }
    HRESULT mergeCoverage(const std::string &path)
    {
        char buffer[64];
        const std::string argument = "Path: \"" + path + "\"";
        SOptionValue value = SimRoot::optionRecord(argument.c_str(), buffer, sizeof(buffer));
        const std::string url = "/Document/" + m_program.file("merged.trd") + "/MergeCoverageResults";
        const HRESULT result = m_ide->Option(URL | DuvalinkIDE3::ofService, "", url.c_str(), &value);
        return result != S_OK ? result : std::string(buffer) == "Result: TRUE" ? S_OK : S_FALSE;
    }
    // The program compiled from the source at path.
    void loadProgramFrom(const std::string &path)
    {
        writeFile(path, PROGRAM);
        ASSERT_EQ("", m_sim.loadProgram(m_pid, path, PROGRAM));
    }
    // S_OK when the export shows the source's text, or any text of a
    // megabyte: then the IDE took what stood at the source's name.
    HRESULT exportSources()
    {
        const std::string exported = m_program.file("src.gcov");
        const HRESULT result = document(DuvalinkIDE::daExport, m_program.file("src.trd"), exported.c_str());
        if (result != S_OK) {
            return result;
        }
        const std::string text = readFile(exported);
        return text.find(MARKER) != std::string::npos || text.size() > (1u << 20) ? S_OK : S_FALSE;
    }
    HRESULT download(const std::string &path)
    {
        std::string name = path;
        return m_debug->Download(DuvalinkDebug2::daDownload, &name[0], static_cast<DWORD>(name.size() + 1), nullptr,
                                 nullptr, 0);
    }

    struct Reader {
        // Where the reader hands its file to the reading door: the source
        // file below duvalink/sim and the function.
        const char *m_pszSite;
        const char *m_pszName;
        uint64_t m_qwBound;
        // Writes what the reader takes at path, before a shape replaces it.
        std::function<void(FileReadersTest &, const std::string &)> m_prepare;
        // S_OK when the IDE took what stands at path.
        std::function<HRESULT(FileReadersTest &, const std::string &)> m_read;
        // Whether the IDE's message gives the reason of a refusal.
        bool m_isReasonShown;
    };
    // The merge needs the program its recording was made on: the rows that
    // load another one come last.
    static const std::vector<Reader> &readers()
    {
        static const std::vector<Reader> all = {
            // A workspace's name ends with its extension: the link of that
            // name leads to what stands at path.
            {"idefacets.cpp:workspace", "workspace open", TEXT_BOUND,
             [](FileReadersTest &, const std::string &path) {
                 writeFile(path, "[CorvaneSimulatorWorkspace 1]\n");
                 const std::string workspace = path + ".xjrf";
                 ::unlink(workspace.c_str());
                 ASSERT_EQ(0, ::symlink(path.c_str(), workspace.c_str()));
             },
             [](FileReadersTest &t, const std::string &path) {
                 return t.m_ide->Workspace(DuvalinkIDE::ffOpen, (path + ".xjrf").c_str());
             },
             true},
            {"analyzers/documents.cpp:open", "document open", DATA_BOUND,
             [](FileReadersTest &, const std::string &path) {
                 writeFile(path, "[CorvaneSimulatorDocument 1]\nType=Analyzer\n");
             },
             [](FileReadersTest &t, const std::string &path) {
                 const HRESULT result = t.document(DuvalinkIDE::ffOpen | ANALYZER, path);
                 if (result == S_OK) {
                     t.document(DuvalinkIDE::ffCloseDiscard, path);
                 }
                 return result;
             },
             true},
            {"analyzers/documents.cpp:mergeCoverage", "coverage merge", DATA_BOUND,
             [](FileReadersTest &t, const std::string &path) { writeFile(path, t.m_strRecording); },
             [](FileReadersTest &t, const std::string &path) { return t.mergeCoverage(path); }, true},
            {"projectfacet.cpp:importProject", "project import", TEXT_BOUND,
             [](FileReadersTest &, const std::string &path) {
                 writeFile(path, "[CorvaneSimulatorProject 1]\ntarget\tRelease\n");
             },
             [](FileReadersTest &t, const std::string &path) {
                 return t.m_project->Operation(DuvalinkProject::ofImport, nullptr, path.c_str());
             },
             true},
            {"codecachefiles.cpp:read", "code-cache load", DATA_BOUND,
             [](FileReadersTest &, const std::string &path) { writeFile(path, "S107000001020304EE\n"); },
             [](FileReadersTest &t, const std::string &path) {
                 return t.m_cache->Load(lFormatAuto | lAllowOverlap, path.c_str(), 0);
             },
             false},
            {"eclipse/remotefiles.cpp:readHostFile", "remote file read", DATA_BOUND,
             [](FileReadersTest &, const std::string &path) { writeFile(path, "on the host"); },
             [](FileReadersTest &t, const std::string &path) {
                 TestBuffer buffer;
                 DWORD param1 = 0;
                 DWORD param2 = 0;
                 return t.m_eclipse->RemoteFileOperation(DuvalinkEclipse::rfoRead, path.c_str(), &param1, &param2,
                                                         &buffer);
             },
             false},
            {"analyzers/coverage.cpp:sourceText", "coverage export of the sources", TEXT_BOUND,
             [](FileReadersTest &t, const std::string &path) { t.loadProgramFrom(path); },
             [](FileReadersTest &t, const std::string &) { return t.exportSources(); }, false},
            {"target/sourcefile.cpp:readSourceFile", "download", TEXT_BOUND,
             [](FileReadersTest &, const std::string &path) { writeFile(path, PROGRAM); },
             [](FileReadersTest &t, const std::string &path) { return t.download(path); }, true},
        };
        return all;
    }

    // Removes whatever stands at path.
    static void clear(const std::string &path)
    {
        ::unlink(path.c_str());
        ::rmdir(path.c_str());
    }

    testsupport::CScratchFolder m_folder;
    testsupport::CScratchFolder m_program{"velm_program_"};
    SimControl m_sim;
    SimRoot m_root{m_sim};
    DWORD m_pid = 0;
    DuvalinkIDE3 *m_ide = nullptr;
    DuvalinkEclipse *m_eclipse = nullptr;
    DuvalinkDebug2 *m_debug = nullptr;
    DuvalinkProject *m_project = nullptr;
    ICodeCache *m_cache = nullptr;
    std::string m_strRecording;
};

// The sites in the sources where a file is handed to the reading door.
std::set<std::string> readerSites()
{
    std::set<std::string> sites;
    for (const sourcescan::SourceFile &source : sourcescan::sourcesBelow(VELM_SOURCE_DIR "/duvalink/sim")) {
        if (source.m_strPath.rfind("files/", 0) == 0) {
            continue;
        }
        for (const sourcescan::Call &use : sourcescan::uses(source.m_strCode, {"readFile"})) {
            sites.insert(source.m_strPath + ":" + use.m_strFunction);
        }
    }
    return sites;
}

// A new reader without a row fails here; so does a row whose reader went.
TEST_F(FileReadersTest, EveryReaderOfTheSourcesHasARow)
{
    std::set<std::string> rows;
    for (const Reader &reader : readers()) {
        rows.insert(reader.m_pszSite);
    }
    EXPECT_EQ(readerSites(), rows);
}

// Each reader takes its file, and refuses every other shape at the name
// without waiting for a FIFO's writer, without reading a device's endless
// bytes and without holding a file past its bound; Ctrl-C ends its read,
// and the program's own handler gets the signal after the call.
TEST_F(FileReadersTest, EveryReaderTakesOnlyARegularFileWithinItsBound)
{
    // A source's name, as a download takes it.
    const std::string path = m_folder.file("read.c");
    struct Shape {
        const char *m_pszName;
        // Replaces the prepared file; empty for the file itself.
        std::function<void(const Reader &)> m_make;
        // In the IDE's message when the reader shows its reason.
        std::function<std::string(const Reader &)> m_reason;
        bool m_isInterrupted;
    };
    const Shape shapes[] = {
        {"the file itself", nullptr, nullptr, false},
        {"nothing of that name", [&](const Reader &) { clear(path); }, nullptr, false},
        {"a folder",
         [&](const Reader &) {
             clear(path);
             ASSERT_EQ(0, ::mkdir(path.c_str(), 0700));
         },
         [](const Reader &) { return std::string("it is a folder"); }, false},
        {"a FIFO without a writer",
         [&](const Reader &) {
             clear(path);
             ASSERT_EQ(0, ::mkfifo(path.c_str(), 0600));
         },
         [](const Reader &) { return std::string("it is not a regular file"); }, false},
        {"a link to a device",
         [&](const Reader &) {
             clear(path);
             ASSERT_EQ(0, ::symlink("/dev/zero", path.c_str()));
         },
         [](const Reader &) { return std::string("it is not a regular file"); }, false},
        {"a file past the reader's bound",
         [&](const Reader &reader) {
             ASSERT_EQ(0, ::truncate(path.c_str(), static_cast<off_t>(reader.m_qwBound + 1)));
         },
         [](const Reader &reader) { return duvasim::tooLargeProblem(reader.m_qwBound); }, false},
        {"Ctrl-C while it reads", [](const Reader &) {}, [](const Reader &) { return std::string(MSG_INTERRUPTED); },
         true},
    };
    for (const Reader &reader : readers()) {
        for (const Shape &shape : shapes) {
            SCOPED_TRACE(std::string(reader.m_pszName) + ", " + shape.m_pszName);
            clear(path);
            reader.m_prepare(*this, path);
            if (shape.m_make) {
                shape.m_make(reader);
            }
            HRESULT result = S_OK;
            {
                testsupport::FifoGuard guard(path, FIFO_WAIT);
                if (shape.m_isInterrupted) {
                    PendingInterrupt interrupt;
                    result = reader.m_read(*this, path);
                    EXPECT_EQ(1, interrupt.release());
                } else {
                    result = reader.m_read(*this, path);
                }
                EXPECT_FALSE(guard.done()) << "the reader waited for a writer";
            }
            if (!shape.m_make) {
                EXPECT_EQ(S_OK, result) << m_root.lastMessage();
                continue;
            }
            EXPECT_NE(S_OK, result);
            if (reader.m_isReasonShown && shape.m_reason) {
                EXPECT_NE(std::string::npos, m_root.lastMessage().find(shape.m_reason(reader))) << m_root.lastMessage();
            }
        }
    }
    clear(path);
}

}  // namespace
}  // namespace filereaders
}  // namespace test
}  // namespace velm
