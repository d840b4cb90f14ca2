/*
 * Checks that text survives being parsed, emitted and parsed again, comments included. Both tests
 * take the same path: parseEvents builds an event list, moveCommentsToScalars attaches the
 * comments to scalars, emitEvents writes text, and that text is parsed anew and compared with the
 * first list. A large generated text has to come back byte for byte, while the inputs of the suite
 * may change their layout once but not their events, and not their text in a second round.
 */
#include "emit_support.h"
#include "../support/scratchfolder.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace velm {
namespace yaml {
namespace {

using testsupport::readFile;

using namespace emitsupport;

// A test-specification-like text written the way the emitter writes it, so
// that a round trip must give back the very same text: nested block
// mappings and sequences, flow sequences, quoted and block scalars, comment
// lines before keys and comments at the ends of value lines.
std::string testSpecificationText(size_t minimumSize)
{
    // Adds whole records until the size is reached, so the text never ends inside one. Each record
    // holds eight comments, a number the large-file test relies on: a comment added or removed
    // here changes its count.
    std::string text;
    for (int test = 0; text.size() < minimumSize; ++test) {
        std::string id = std::to_string(test);
        text += "# test case " + id + " of the generated specification\n";
        text += "test-" + id + ":\n";
        text += "  id: t" + id + "  # identifier\n";
        text += "  func: [compute_" + id + ", [" + id + ", 2], rv]\n";
        text += "  desc: 'Checks the value ''" + id + "'' in range'\n";
        text += "  params:  # the parameters\n";
        text += "  - " + id + "\n";
        text += "  - name: p" + id + "\n";
        text += "    init: \"x\\ty\"  # with a tab\n";
        text += "    # the type comes from the header\n";
        text += "    type: int\n";
        text += "  stubs:\n";
        text += "    # first stub\n";
        text += "    stub_" + id + ":\n";
        text += "      retVal: rv\n";
        text += "      hits: 3  # exact\n";
        text += "  notes: |\n";
        text += "    line one of " + id + "\n";
        text += "    line two\n";
        text += "  assert:\n";
        text += "  - rv == " + id + "  # expected\n";
        text += "  - p" + id + " > 0\n";
    }
    return text;
}

// The comment lines of a text, in order, as the engine reads them.
std::vector<std::string> commentLinesOf(const std::string &text)
{
    EventList events;
    std::string problem;
    EXPECT_TRUE(parseEvents(text, &events, &problem)) << problem;
    return commentTexts(events);
}

// A scalar counts up to twice, once for the comment before it and once for the one at its line's
// end.
size_t commentCount(const std::vector<ScalarComments> &comments)
{
    size_t count = 0;
    for (const ScalarComments &c : comments)
        count += (c.newLine.empty() ? 0 : 1) + (c.endOfLine.empty() ? 0 : 1);
    return count;
}

TEST(RoundTrip, LargeFileGivesTheSameEventsCommentsAndText)
{
    const std::string text = testSpecificationText(70 * 1024);
    ASSERT_GT(text.size(), 64u * 1024);

    // Small and odd read sizes put buffer refills inside comments too.
    for (size_t chunk : {size_t(16384), size_t(4093), size_t(7)}) {
        SCOPED_TRACE(chunk);
        EventList first;
        std::string problem;
        ASSERT_TRUE(parseEvents(text, &first, &problem, chunk)) << problem;
        moveCommentsToScalars(&first);
        std::vector<ScalarComments> comments = scalarComments(first);
        size_t tests = 0;
        // Counts the records by their first line. The text begins with one, so the search starts
        // behind it, and the step that finds no further record still adds one: three records give
        // 3. The npos it returns then fails the loop condition.
        for (size_t size = 0; size < text.size(); size = text.find("# test case", size + 1), ++tests)
            if (size == std::string::npos)
                break;
        EXPECT_EQ(8 * tests, commentCount(comments));

        EmitResult emitted = emitEvents(first);
        ASSERT_TRUE(emitted.ok) << emitted.problem;
        // Equality of the bytes holds only because the generator writes the emitter's own layout;
        // a change of indentation or quoting on one side needs the same on the other.
        EXPECT_EQ(text, emitted.text);

        EventList second;
        ASSERT_TRUE(parseEvents(emitted.text, &second, &problem, chunk)) << problem;
        moveCommentsToScalars(&second);
        EXPECT_EQ(contents(first), contents(second));
        EXPECT_TRUE(comments == scalarComments(second));
        EXPECT_EQ(commentLinesOf(text), commentLinesOf(emitted.text));
    }
}

// Tests whether the path can be opened for reading.
bool exists(const std::string &path)
{
    std::ifstream in(path);
    return in.good();
}

TEST(RoundTrip, EverySuiteCaseReadsBackAsTheSameEvents)
{
    const std::string suite = std::string(VELM_SOURCE_DIR) + "/tests/fixtures/yaml-suite";
    DIR *folder = opendir(suite.c_str());
    ASSERT_NE(nullptr, folder) << "no suite at " << suite;
    std::vector<std::string> cases;
    // Leaves out "." and ".." and hidden entries. The name is copied at once, as the next readdir
    // may overwrite the entry.
    while (dirent *entry = readdir(folder))
        if (entry->d_name[0] != '.')
            cases.push_back(entry->d_name);
    closedir(folder);
    // readdir gives no fixed order; sorting makes the cases run in the same order everywhere.
    std::sort(cases.begin(), cases.end());

    size_t tried = 0;
    for (const std::string &id : cases) {
        const std::string dir = suite + "/" + id;
        // A folder with an "error" entry is passed over, as is one without an input.
        if (exists(dir + "/error") || !exists(dir + "/in.yaml"))
            continue;
        SCOPED_TRACE(id);
        const std::string input = readFile(dir + "/in.yaml");
        EventList first;
        // An input that the parser refuses is skipped and not counted as a failure; the minimum
        // checked after the loop keeps this from emptying the test unnoticed.
        if (!parseEvents(input, &first))
            continue;
        ++tried;
        moveCommentsToScalars(&first);
        EmitResult emitted = emitEvents(first);
        ASSERT_TRUE(emitted.ok) << emitted.problem;
        EventList second;
        std::string problem;
        ASSERT_TRUE(parseEvents(emitted.text, &second, &problem)) << problem << "\n" << emitted.text;
        EXPECT_EQ(contents(first), contents(second)) << emitted.text;
        // Every comment comes back, in the order of the input.
        EXPECT_EQ(commentLinesOf(input), commentLinesOf(emitted.text)) << emitted.text;
        // A second round trip changes nothing.
        moveCommentsToScalars(&second);
        // Emits the events read from the emitted text, so the emitter's layout must be stable
        // under its own output.
        EmitResult again = emitEvents(second);
        ASSERT_TRUE(again.ok) << again.problem;
        EXPECT_EQ(emitted.text, again.text);
    }
    EXPECT_GT(tried, 50u);
}

} // namespace
} // namespace yaml
} // namespace velm
