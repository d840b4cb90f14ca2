// List files of a download: the sources of one partition and the folders
// where its quoted headers are looked for, each named relative to the list
// file's folder, so that a tree of include/ and src/ builds unchanged.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/deadline.h"
#include "download.h"
#include "interrupt.h"
#include "target/cpu.h"
#include "target/program.h"

using namespace duvasim;
using namespace duvasim::target;

namespace listfile_test {
namespace {

// A temporary folder with the files a test writes into it.
class Folder {
public:
    Folder()
    {
        char name[] = "/tmp/velm_list_XXXXXX";
        m_strPath = std::string(mkdtemp(name)) + "/";
    }
    ~Folder() { std::filesystem::remove_all(m_strPath); }

    std::string path(const std::string &name) const { return m_strPath + name; }
    void write(const std::string &name, const std::string &text) const
    {
        std::filesystem::create_directories(std::filesystem::path(path(name)).parent_path());
        std::ofstream(path(name), std::ios::binary) << text;
    }

private:
    std::string m_strPath;
};

// Reads the list as a download reads it (the workspace elsewhere) and
// compiles it: "r=<value of long long r>" after main ran, else the message
// of the read or the first diagnostic.
std::string outcomeOf(const std::string &list)
{
    std::vector<PartitionInput> partitions(1);
    std::string message;
    if (!readPartition(list, "/nowhere/ws.xjrf", partitions[0], message)) {
        return message;
    }
    const CompileResult compiled = compile(partitions);
    if (!compiled.m_program) {
        return compiled.m_diagnostics.empty() ? "no program" : compiled.m_diagnostics.front().toString();
    }
    Memory memory;
    Cpu cpu(memory);
    cpu.load(*compiled.m_program);
    if (cpu.run(10000000) != Cpu::STOP_HALT) {
        return "stopped: " + cpu.fault().m_strText;
    }
    const Variable *r = compiled.m_program->findGlobal("r");
    uint32_t low = 0;
    uint32_t high = 0;
    if (r == nullptr || !cpu.readWord(r->m_dwAddress, low) || !cpu.readWord(r->m_dwAddress + 4, high)) {
        return "no r";
    }
    return "r=" + std::to_string(static_cast<long long>(static_cast<uint64_t>(high) << 32 | low));
}

// A firmware tree: fw/app.lst names its sources in src/ and its include
// folders; each header defines its own digit, so r shows which copy of a
// header each #include found.
class SplitTreeTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_tree.write("fw/include/board.h", "#ifndef BOARD_H\n#define BOARD_H\n#define BOARD 1\n#endif\n");
        m_tree.write("fw/src/local.h", "#define LOCAL 2\n");
        m_tree.write("fw/include/local.h", "#define LOCAL 9\n");
        m_tree.write("common/board.h", "#ifndef BOARD_H\n#define BOARD_H\n#define BOARD 9\n#endif\n");
        m_tree.write("common/chip.h", "#define CHIP 3\n");
        m_tree.write("fw/chip.h", "#define CHIP 9\n");
        m_tree.write("fw/config.h", "#ifndef CONFIG_H\n#define CONFIG_H\n#define CONFIG 4\n#endif\n");
        // A header of an include folder finds one beside the list too.
        m_tree.write("common/pins.h", "#include \"config.h\"\n#define PINS (CONFIG * 10)\n");
        m_tree.write("fw/src/main.c", "#include \"board.h\"\n#include \"local.h\"\n#include \"chip.h\"\n"
                                      "#include \"config.h\"\n#include \"pins.h\"\n#include \"board.h\"\n"
                                      "long long r;\nint twice(int);\n"
                                      "int main(void) { r = BOARD * 10000 + LOCAL * 1000 + CHIP * 100 + "
                                      "CONFIG * 10 + twice(PINS / 20); return 0; }\n");
        m_tree.write("fw/src/twice.c", "#include \"board.h\"\nint twice(int v) { return v * 2 * BOARD; }\n");
    }

    Folder m_tree;
};

TEST_F(SplitTreeTest, HeadersAreFoundBesideTheFileThenInTheIncludeFoldersInOrderThenBesideTheList)
{
    m_tree.write("fw/app.lst", "src/main.c\n-I include\n  -I..\\common/  \r\n\nsrc/twice.c\n");
    EXPECT_EQ("r=12344", outcomeOf(m_tree.path("fw/app.lst")));

    // The folders' order decides between two headers of one name.
    m_tree.write("fw/app.lst", "src/main.c\n-I ../common\n-I include\nsrc/twice.c\n");
    EXPECT_EQ("r=92376", outcomeOf(m_tree.path("fw/app.lst")));
}

TEST_F(SplitTreeTest, AHeaderFoundNowhereNamesEveryPlaceLookedIn)
{
    m_tree.write("fw/src/lost.c", "#include \"lost.h\"\n");
    m_tree.write("fw/app.lst", "src/lost.c\n-I include\n-I " + m_tree.path("common") + "\n-I .\n");
    EXPECT_EQ(m_tree.path("fw/src/lost.c") + ":1:1: 'lost.h' file not found (looked for '" +
                  m_tree.path("fw/src/lost.h") + "' and '" + m_tree.path("fw/include/lost.h") + "' and '" +
                  m_tree.path("common/lost.h") + "' and '" + m_tree.path("fw/lost.h") + "')",
              outcomeOf(m_tree.path("fw/app.lst")));
}

TEST_F(SplitTreeTest, AListWithoutIncludeFoldersKeepsItsMeaning)
{
    // Only the list's own folder after the source's: include/board.h stays unseen.
    m_tree.write("fw/app.lst", "src/main.c\nsrc/twice.c\n");
    EXPECT_EQ(m_tree.path("fw/src/main.c") + ":1:1: 'board.h' file not found (looked for '" +
                  m_tree.path("fw/src/board.h") + "' and '" + m_tree.path("fw/board.h") + "')",
              outcomeOf(m_tree.path("fw/app.lst")));

    // A source whose name starts like an include line is named from the folder.
    m_tree.write("fw/-Iodd.c", "#include \"config.h\"\nlong long r;\nint main(void) { r = CONFIG; return 0; }\n");
    m_tree.write("fw/odd.lst", "./-Iodd.c\n");
    EXPECT_EQ("r=4", outcomeOf(m_tree.path("fw/odd.lst")));
    std::vector<std::string> sources;
    ASSERT_TRUE(sourcesNamedBy(m_tree.path("fw/odd.lst"), sources));
    EXPECT_EQ(std::vector<std::string>{m_tree.path("fw/./-Iodd.c")}, sources);
}

TEST_F(SplitTreeTest, TheSourcesOfAListAreItsOtherLines)
{
    m_tree.write("fw/app.lst", "-I include\nsrc/main.c\n-I ../nowhere\nsrc/twice.c\n");
    std::vector<std::string> sources;
    ASSERT_TRUE(sourcesNamedBy(m_tree.path("fw/app.lst"), sources));
    EXPECT_EQ((std::vector<std::string>{m_tree.path("fw/src/main.c"), m_tree.path("fw/src/twice.c")}), sources);
}

// A stop request that is set ends the read of a list and the compile, each
// before it changes anything; unset, it changes nothing.
TEST_F(SplitTreeTest, AStopRequestEndsTheReadAndTheCompile)
{
    m_tree.write("fw/app.lst", "src/main.c\n-I include\n-I ../common\nsrc/twice.c\n");
    volatile std::sig_atomic_t stop = 1;
    std::vector<PartitionInput> partitions(1);
    std::string message;
    EXPECT_FALSE(readPartition(m_tree.path("fw/app.lst"), "/nowhere/ws.xjrf", partitions[0], message, &stop));
    EXPECT_EQ(MSG_INTERRUPTED, message);
    EXPECT_TRUE(partitions[0].m_sources.empty());

    stop = 0;
    ASSERT_TRUE(readPartition(m_tree.path("fw/app.lst"), "/nowhere/ws.xjrf", partitions[0], message, &stop));
    ASSERT_EQ(2u, partitions[0].m_sources.size());
    stop = 1;
    const CompileResult compiled = compile(partitions, Layout(), &stop);
    EXPECT_TRUE(compiled.m_isInterrupted);
    EXPECT_EQ(nullptr, compiled.m_program);
    EXPECT_TRUE(compiled.m_diagnostics.empty());
    const CompileResult checked = checkSources(partitions, &stop);
    EXPECT_TRUE(checked.m_isInterrupted);
}

struct RefusedCase {
    const char *m_pszName;
    const char *m_pszList;
    const char *m_pszMessage;  // the folder and list as '{folder}' and '{list}'
};

const RefusedCase REFUSED_CASES[] = {
    {"MissingFolder", "src/main.c\n\n-I inc\n",
     "Can not find the include folder '{fw}inc' named in '{fw}app.lst' line 3."},
    {"FileNotFolder", "-I config.h\nsrc/main.c\n",
     "Can not find the include folder '{fw}config.h' named in '{fw}app.lst' line 1."},
    {"NoFolderNamed", "src/main.c\n-I include\n  -I  \n", "No folder after -I in '{fw}app.lst' line 3."},
    {"FolderBeforeAMissingSource", "-I include\n-I gone\nsrc/gone.c\n",
     "Can not find the include folder '{fw}gone' named in '{fw}app.lst' line 2."},
};

class RefusedIncludeFolderTest : public SplitTreeTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedIncludeFolderTest, NamesTheListFileAndLine)
{
    const RefusedCase &c = GetParam();
    m_tree.write("fw/app.lst", c.m_pszList);
    std::string expected = c.m_pszMessage;
    for (size_t at = expected.find("{fw}"); at != std::string::npos; at = expected.find("{fw}")) {
        expected.replace(at, 4, m_tree.path("fw/"));
    }
    EXPECT_EQ(expected, outcomeOf(m_tree.path("fw/app.lst")));
}

INSTANTIATE_TEST_SUITE_P(Lists, RefusedIncludeFolderTest, testing::ValuesIn(REFUSED_CASES),
                         [](const testing::TestParamInfo<RefusedCase> &info) { return std::string(info.param.m_pszName); });

// A list of 10 000 include folders and a source that includes 100 headers
// found in none of them: each header is looked for in every folder.
class ManyIncludeFoldersTest : public testing::Test {
protected:
    static constexpr int FOLDERS = 10000;
    static constexpr int HEADERS = 100;

    void SetUp() override
    {
        std::string list;
        std::filesystem::create_directories(m_tree.path("fw/inc"));
        for (int i = 0; i < FOLDERS; ++i) {
            ASSERT_EQ(0, mkdir(m_tree.path("fw/inc/d" + std::to_string(i)).c_str(), 0700));
            list += "-I inc/d" + std::to_string(i) + "\n";
        }
        std::string source;
        for (int i = 0; i < HEADERS; ++i) {
            m_tree.write("fw/h" + std::to_string(i) + ".h", "#define H" + std::to_string(i) + " " + std::to_string(i) + "\n");
            source += "#include \"h" + std::to_string(i) + ".h\"\n";
        }
        source += "long long r;\nint main(void) { r = H1 + H" + std::to_string(HEADERS - 1) + "; return 0; }\n";
        m_tree.write("fw/src/main.c", source);
        m_tree.write("fw/app.lst", list + "src/main.c\n");
    }

    Folder m_tree;
};

TEST_F(ManyIncludeFoldersTest, TheSearchForHeadersGrowsWithTheFoldersNotTheirSquare)
{
    // Each header is looked for in every folder: a search that compares each
    // place with every other takes hours here, a linear one under a minute
    // (two minutes on a loaded machine under the sanitizers). The bound only
    // ends the former, below the test program's own limit.
    const velm::testsupport::CDeadline deadline("The download of 10 000 include folders", std::chrono::seconds(540));
    EXPECT_EQ("r=" + std::to_string(1 + HEADERS - 1), outcomeOf(m_tree.path("fw/app.lst")));
}

}  // namespace
}  // namespace listfile_test
