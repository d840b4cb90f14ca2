// A text that a script sets comes back from every written form as it was
// set, carriage returns included: toString, a saved test specification or
// test file, and a test kept in a C comment.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../support/scratchfolder.h"
#include "results/csourcecodefile.h"
#include "results/ctestbench.h"
#include "testspec/ctestspecification.h"

using namespace velm;
using velm::testsupport::CScratchFolder;
using velm::testsupport::writeFile;

namespace {

// A text as a trace shows it: CR and LF spelled out.
std::string visibleText(const std::string &text)
{
    std::string shown;
    for (char c : text) {
        shown += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    return shown;
}

// One way of writing a test whose description is set and reading it back:
// the description read.
typedef std::function<std::string(const CScratchFolder &, const std::string &)> TextRoundTrip;

CTestSpecificationSPtr describedTest(const std::string &description)
{
    CTestSpecificationSPtr test = CTestSpecification::parseTestSpec("id: a\nfunc: [f]\n");
    test->setDescription(description);
    return test;
}

std::string throughToString(const CScratchFolder &, const std::string &description)
{
    return CTestSpecification::parseTestSpec(describedTest(description)->toString())->getDescription();
}

std::string throughTestSpecificationFile(const CScratchFolder &folder, const std::string &description)
{
    const std::string path = folder.path() + "/spec.yaml";
    describedTest(description)->save(path);
    return CTestSpecification::load(path)->getDescription();
}

std::string throughTestFile(const CScratchFolder &folder, const std::string &description)
{
    const std::string path = folder.path() + "/bench.yaml";
    CTestBenchSPtr bench = CTestBench::parse("testCases:\n  tests:\n  - id: a\n");
    bench->getTestSpecification(false)->getDerivedTestSpec(0)->setDescription(description);
    bench->save(path);
    return CTestBench::load(path)->getTestSpecification(true)->getDerivedTestSpec(0)->getDescription();
}

std::string throughCComment(const CScratchFolder &folder, const std::string &description)
{
    const std::string path = folder.path() + "/tested.c";
    writeFile(path, "int f(void);\r\n/*# - id: a */\r\nint g(void);\n");
    CSourceCodeFile file;
    CTestBenchSPtr bench = file.load(path);
    bench->getTestSpecification(false)->getDerivedTestSpec(0)->setDescription(description);
    file.save(bench);
    file.close();
    CSourceCodeFile again;
    return again.load(path)->getTestSpecification(true)->getDerivedTestSpec(0)->getDescription();
}

} // namespace

TEST(TextsAsWrittenTest, aDescriptionComesBackFromEveryWrittenFormAsItWasSet)
{
    const struct {
        const char *name;
        TextRoundTrip roundTrip;
    } forms[] = {
        {"toString", throughToString},
        {"test specification file", throughTestSpecificationFile},
        {"test file", throughTestFile},
        {"C comment", throughCComment},
    };
    const std::string texts[] = {
        "a\r\nb",
        "one\r\ntwo\r\n",
        "a\r\nb\rc",
        "\r\n",
        "\r",
        "\r\nlead and trail\r\n\r\n",
        "  indented\r\n    more\r\n",
        "a line of many words that runs well past the column where a writer folds long lines\r\n"
        "and a second line of many words that runs well past that column too\r\n",
        "only line feeds\nstay a block\n",
    };
    for (const auto &form : forms) {
        for (const std::string &text : texts) {
            SCOPED_TRACE(std::string(form.name) + ": " + visibleText(text));
            CScratchFolder folder("velm_texts_");
            EXPECT_EQ(visibleText(text), visibleText(form.roundTrip(folder, text)));
        }
    }
}

TEST(TextsAsWrittenTest, aTextWithACarriageReturnIsWrittenDoubleQuoted)
{
    // A literal block can not hold a carriage return; one without keeps the
    // block.
    EXPECT_EQ("id: a\ndesc: \"a\\r\\nb\"\nfunc: [f]\n", describedTest("a\r\nb")->toString());
    EXPECT_EQ("id: a\ndesc: |-\n  a\n  b\nfunc: [f]\n", describedTest("a\nb")->toString());
}
