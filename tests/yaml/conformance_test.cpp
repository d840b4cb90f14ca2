/*
 * Runs the parser over the YAML suite directories and compares the events of each input with the
 * recorded ones, or expects a refusal where the case holds an error file. A table of known
 * deviations turns the expectation round for its ids, so a listed case that starts to conform
 * fails the test as well. caseIds supplies the ids to every test, and runCase reduces one case to
 * a message that is empty on success. The last test parses each input in two chunk sizes and
 * compares the two results with each other.
 */
#include "event_notation.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

using namespace velm::yaml;

namespace conformance_test {
namespace {

// The cases of the public YAML suite that these tests read, kept with the
// sources so that every clone runs them.
const std::string SUITE_DIR = VELM_SOURCE_DIR "/tests/fixtures/yaml-suite";

// The id is the name of the case's directory. The reason plays no part in the verdict and is
// printed only when a listed case turns out to conform.
struct Deviation {
    const char *id;
    const char *reason;
};

// An entry is met by any failed outcome of its case: a refusal, an acceptance of wrong input, or
// differing events. If an id stood here twice, the later reason would replace the earlier one in
// the lookup map.
const Deviation EXPECTED_DEVIATIONS[] = {
    {"27NA", "only the version directive %YAML 1.1 is accepted; 1.2 is refused"},
    {"9DXL", "only the version directive %YAML 1.1 is accepted; 1.2 is refused"},
    {"2LFX", "directives other than YAML and TAG are refused, not ignored"},
    {"4FJ6", "a closed flow collection never becomes a simple key"},
    {"X38W", "a closed flow collection never becomes a simple key"},
    {"9MMW", "a closed flow collection never becomes a simple key"},
    {"9SA2", "a simple key lies on one line, quoted ones included"},
    {"4ABK", "in a flow collection a ':' not followed by a blank cannot occur in a plain scalar"},
    {"FRK4", "in a flow collection a ':' not followed by a blank cannot occur in a plain scalar"},
    {"6BCT", "a tab where a simple key may start is not separation white space"},
    {"A2M4", "a tab where a simple key may start is not separation white space"},
    {"R4YG", "a tab in the indentation of a block scalar's leading lines is refused"},
    {"DK3J", "block scalar content is indented by at least one space at document level"},
    {"6M2F", "a ':' without a key in a block mapping is not an empty key"},
    {"NHX8", "a ':' without a key in a block mapping is not an empty key"},
    {"S3PD", "a ':' without a key in a block mapping is not an empty key"},
    {"CFD4", "a ':' without a key in a flow sequence is not an empty key"},
    {"7Z25", "a document after a '...' needs its own '---'"},
    {"M7A3", "a document after a '...' needs its own '---'"},
    {"W5VH", "anchor and alias names are letters, digits, '-' and '_'"},
    {"Y2GN", "anchor and alias names are letters, digits, '-' and '_'; ':' ends one"},
};

// Returns false only when the file cannot be opened, and then leaves content as it was.
bool readFile(const std::string &path, std::string &content)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::ostringstream out;
    // For an empty file this insertion sets failbit on out, yet out.str() is still the empty
    // string and the function returns true.
    out << file.rdbuf();
    content = out.str();
    return true;
}

// True for directories as well as files; SetUp uses it for the suite directory and runCase for the
// error file.
bool exists(const std::string &path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// A directory that cannot be opened gives an empty list, which the fixture reports as a failure.
std::vector<std::string> caseIds()
{
    std::vector<std::string> ids;
    DIR *dir = ::opendir(SUITE_DIR.c_str());
    if (!dir)
        return ids;
    while (dirent *entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        // The test for a leading dot also drops "." and "..". Requiring in.yaml drops entries that
        // have no input of their own.
        if (name[0] != '.' && exists(SUITE_DIR + "/" + name + "/in.yaml"))
            ids.push_back(name);
    }
    ::closedir(dir);
    // readdir promises no order, so sorting keeps the sequence of reports the same from one
    // machine to the next.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// A closing line feed adds no empty last line: "a\nb\n" and "a\nb" both give two lines, and empty
// text gives none.
std::vector<std::string> splitLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// Outcome of one case: empty when it conforms, else what went wrong.
std::string runCase(const std::string &id, size_t chunkSize)
{
    std::string input;
    if (!readFile(SUITE_DIR + "/" + id + "/in.yaml", input))
        return "cannot read in.yaml";
    notation::ParseResult result = notation::parseText(input, chunkSize);
    // The mere presence of the error file decides; its text is not read. Such a case ends here, so
    // events gathered before the refusal are not compared.
    if (exists(SUITE_DIR + "/" + id + "/error"))
        return result.ok ? "accepted input that must be rejected" : "";
    if (!result.ok)
        return "rejected: " + result.error;
    std::string expected;
    if (!readFile(SUITE_DIR + "/" + id + "/test.event", expected))
        return "cannot read test.event";
    std::vector<std::string> expectedLines = splitLines(expected);
    std::vector<std::string> actualLines = result.lines();
    // Comparing whole vectors also catches a missing or surplus event at the end. The message
    // lists the actual events only; the expected ones are in test.event.
    if (expectedLines != actualLines) {
        std::string message = "events differ:";
        for (const std::string &line : actualLines)
            message += "\n  " + line;
        return message;
    }
    return "";
}

class ConformanceTest : public ::testing::Test {
protected:
    // Missing cases are a fault of the checkout, not a reason to pass.
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running.
        ASSERT_TRUE(exists(SUITE_DIR)) << "YAML suite not found at " << SUITE_DIR;
        ASSERT_FALSE(caseIds().empty()) << "no case in " << SUITE_DIR;
    }
};

TEST_F(ConformanceTest, EveryCaseConformsOrIsAnExpectedDeviation)
{
    std::map<std::string, std::string> deviations;
    for (const Deviation &deviation : EXPECTED_DEVIATIONS)
        deviations[deviation.id] = deviation.reason;
    std::vector<std::string> ids = caseIds();
    ASSERT_FALSE(ids.empty());
    for (const std::string &id : ids) {
        SCOPED_TRACE(id);
        std::string outcome = runCase(id, 16384);
        auto deviation = deviations.find(id);
        // EXPECT instead of ASSERT lets the loop go on, so one run reports every case that fails.
        if (deviation == deviations.end())
            EXPECT_EQ("", outcome);
        else
            EXPECT_NE("", outcome) << "listed as deviating (" << deviation->second
                                   << ") but conforms";
    }
}

TEST_F(ConformanceTest, EveryDeviationNamesAnExistingCase)
{
    std::vector<std::string> ids = caseIds();
    std::set<std::string> known(ids.begin(), ids.end());
    // The conformance test walks the directories and not the table, so a mistyped id would go
    // unnoticed there.
    for (const Deviation &deviation : EXPECTED_DEVIATIONS)
        EXPECT_TRUE(known.count(deviation.id)) << deviation.id;
}

TEST_F(ConformanceTest, ResultDoesNotDependOnHowTheInputIsChunked)
{
    for (const std::string &id : caseIds()) {
        SCOPED_TRACE(id);
        std::string input;
        ASSERT_TRUE(readFile(SUITE_DIR + "/" + id + "/in.yaml", input));
        notation::ParseResult whole = notation::parseText(input, 16384);
        // With a chunk size of 1, multi-byte characters and indicators such as "---" are split
        // between chunks.
        notation::ParseResult bytewise = notation::parseText(input, 1);
        EXPECT_EQ(whole.ok, bytewise.ok);
        EXPECT_EQ(whole.error, bytewise.error);
        // This must be fatal, because the loop below uses one index for both vectors.
        ASSERT_EQ(whole.events.size(), bytewise.events.size());
        for (size_t k = 0; k < whole.events.size(); k++) {
            EXPECT_EQ(whole.events[k].line, bytewise.events[k].line);
            EXPECT_EQ(whole.events[k].newLineComment, bytewise.events[k].newLineComment);
            EXPECT_EQ(whole.events[k].endOfLineComment, bytewise.events[k].endOfLineComment);
        }
    }
}

} // namespace
} // namespace conformance_test
