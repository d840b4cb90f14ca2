#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

const std::string TOOL = VELM_BIN_DIR "/yaml-events";

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string readAll(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream out;
    out << file.rdbuf();
    return out.str();
}

class YamlEventsToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        struct stat info;
        if (::stat(TOOL.c_str(), &info) != 0)
            GTEST_SKIP() << TOOL << " not built";
        char pattern[] = "/tmp/yaml_events_testXXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(pattern));
        m_strDir = pattern;
    }
    void TearDown() override
    {
        for (const char *name : {"in.yaml", "out.txt", "err.txt"})
            std::remove((m_strDir + "/" + name).c_str());
        if (!m_strDir.empty())
            ::rmdir(m_strDir.c_str());
    }

    ToolRun run(const std::string &input, const std::string &options)
    {
        std::ofstream(m_strDir + "/in.yaml", std::ios::binary) << input;
        std::string command = TOOL + " " + options + " " + m_strDir + "/in.yaml >" + m_strDir +
                              "/out.txt 2>" + m_strDir + "/err.txt";
        ToolRun result;
        int status = std::system(command.c_str());
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = readAll(m_strDir + "/out.txt");
        result.err = readAll(m_strDir + "/err.txt");
        return result;
    }

    std::string m_strDir;
};

} // namespace

TEST_F(YamlEventsToolTest, PrintsSuiteNotationForAcceptedInput)
{
    ToolRun result = run("a: [1, 'x']\n", "");
    EXPECT_EQ(0, result.exitCode);
    EXPECT_EQ("+STR\n+DOC\n+MAP\n=VAL :a\n+SEQ []\n=VAL :1\n=VAL 'x\n-SEQ\n-MAP\n-DOC\n-STR\n",
              result.out);
    EXPECT_EQ("", result.err);
}

TEST_F(YamlEventsToolTest, PrintsCommentsOnLinesOfTheirOwn)
{
    ToolRun result = run("# top\na: 1  # one\nb: 2\n", "--comments");
    EXPECT_EQ(0, result.exitCode);
    EXPECT_EQ("+STR\n+DOC\n#NL  # top\\n\n+MAP\n=VAL :a\n=VAL :1\n=VAL :b\n#EOL   # one\\n\n"
              "=VAL :2\n-MAP\n-DOC\n-STR\n",
              result.out);
}

TEST_F(YamlEventsToolTest, RejectedInputExitsWithOneAndTheError)
{
    ToolRun result = run("a: [1\n", "");
    EXPECT_EQ(1, result.exitCode);
    EXPECT_EQ("+STR\n+DOC\n+MAP\n=VAL :a\n+SEQ []\n=VAL :1\n", result.out);
    EXPECT_EQ("did not find expected ',' or ']' at line 2 column 1, while parsing a flow sequence "
              "at line 1 column 4\n",
              result.err);
}
