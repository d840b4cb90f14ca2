// The coverage XML reader: vocabulary, both modes, search by path, warnings,
// failures, closing and what it refuses to read.
#include <gtest/gtest.h>

#include <dirent.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "analyzers/ccoveragedata2.h"
#include "analyzers/ccoveragestatistic2asm.h"
#include "analyzers/ccoveragestatistic2src.h"
#include "core/iexception.h"
#include "../support/scratchfolder.h"

using namespace velm;
using velm::testsupport::CScratchFolder;
using velm::testsupport::writeFile;

namespace {

// Feeds coverage XML, from stored fixtures or written on the spot, to CCoverageData2 and checks
// what comes back. The flag passed to createInstance picks the mode: true parses the document at
// once into a tree reached through getRoot and the searches, false opens a stream that
// parseNextStat, the iterators and the search by type move forward. A stream is passed once, so
// the tests make a new reader whenever they need to start over, and the order of calls on one
// reader matters. Tests that concern both modes loop over the flag and set a trace naming the
// mode. Failures are compared by description, data and cause, so those texts are part of what is
// fixed here.
typedef CCoverageStatistic2 S;

// The path starts from the VELM_SOURCE_DIR macro, so the name passed in is relative to the
// coverage fixture folder and not to the working directory.
std::string fixture(const std::string &name)
{
    return std::string(VELM_SOURCE_DIR) + "/tests/fixtures/analyzers/coverage/" + name;
}

// "type:name" of every statistic that an iterator of the data delivers.
std::vector<std::string> delivered(const CCoverageData2SPtr &data, S::EAreaType type)
{
    std::vector<std::string> names;
    CCoverageStatIteratorSPtr it = data->getIterator(type);
    while (it->hasNext()) {
        // Type and name are joined so that one vector comparison checks kind, name and order
        // together.
        CCoverageStatistic2SPtr stat = it->next();
        names.push_back(S::areaType2Str(stat->getAreaType()) + ":" + stat->getAreaName());
    }
    // Once hasNext has said no, next must hand back an empty pointer and not throw.
    EXPECT_FALSE(it->next());
    return names;
}

// Counts directory entries, so the result includes ".", ".." and the descriptor that opendir
// itself holds. That surplus is the same at each call, which makes differences between two calls
// meaningful but not the number itself. If the directory can't be opened the result is 0.
int openFileCount()
{
    int count = 0;
    if (DIR *dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr)
            ++count;
        closedir(dir);
    }
    return count;
}

// What reading the whole file in the mode throws, as an IOException.
IOException readFailure(const std::string &file, bool complete)
{
    try {
        CCoverageData2SPtr data = CCoverageData2::createInstance(file, complete);
        // In complete mode createInstance has already read the whole document, so the loop is
        // skipped. In streaming mode the failure may lie further on, and the stream has to be
        // drained to reach it.
        while (!complete && data->parseNextStat()) {
        }
    } catch (const IOException &e) {
        return e;
    }
    // Reached when the document was read without complaint. The dummy exception below lets the
    // caller's checks run on, while the test is already marked as failed.
    ADD_FAILURE() << "nothing thrown";
    return IOException("none", __FILE__, __LINE__, "");
}

// Walks down from the images node to a source line and compares the values at each level. The
// ASSERT checks on counts and pointers come before the indexed access that relies on them, so a
// missing node ends the test instead of being dereferenced.
TEST(CoverageData2, CompleteFileReadsTheVocabularyIntoATree)
{
    CCoverageData2SPtr data = CCoverageData2::createInstance(fixture("tree.xml"), true);
    CCoverageMetaInfoSPtr info = data->getCoverageMetaInfo();
    ASSERT_TRUE(info);
    const std::vector<std::string> infoTexts = {info->getName(),     info->getId(),
                                                info->getDate(),     info->getTime(),
                                                info->getSoftware(), info->getHardware(),
                                                info->getDescription(), info->getComment()};
    EXPECT_EQ((std::vector<std::string>{"run 1", "T-7", "2026-12-14", "02:35:07", "Corvane 9.9",
                                        "simulated target", "a small export", "hand written"}),
              infoTexts);

    CCoverageStatistic2SPtr root = data->getRoot();
    ASSERT_TRUE(root);
    EXPECT_EQ(S::EImages, root->getAreaType());
    EXPECT_EQ("all images", root->getAreaName());
    EXPECT_EQ(12, root->getLinesAll());
    ASSERT_EQ(1, root->getNumChildren());
    CCoverageStatistic2SPtr image = root->getChild(0);
    // Compares pointers: the parent link has to lead to the very node that getRoot returned, not
    // to an equal one.
    EXPECT_EQ(root, image->getParent());
    // One accessor serves two kinds of value: the absolute path for an image here, the source text
    // for a source line near the end of this test.
    EXPECT_EQ("/work/app.elf", image->getTextOrAbsPath());
    EXPECT_EQ("app.elf", image->getRelPath());
    ASSERT_EQ(2, image->getNumChildren());
    EXPECT_EQ(S::ERanges, image->getChild(1)->getAreaType());
    EXPECT_EQ(256, image->getChild(1)->getChild(0)->getBytesAll());
    CCoverageStatistic2SPtr module = image->getChild(0)->getChild(0);
    EXPECT_EQ(S::EModule, module->getAreaType());
    EXPECT_EQ("src/main.c", module->getRelPath());
    // Position decides which counter is meant, so this list and the expected one must change
    // together. The expected numbers read as 12 lines with 9 executed, 48 bytes with 40 executed,
    // 4 conditions with one each true, false and both, 1 execution, 2 items, and 3 calls with 2
    // executed.
    const std::vector<int32_t> moduleCounters = {
        module->getLinesAll(),       module->getLinesExecuted(),  module->getBytesAll(),
        module->getBytesExecuted(),  module->getConditionsAll(),  module->getConditionsTrue(),
        module->getConditionsFalse(), module->getConditionsBoth(), module->getExecutionCount(),
        module->getItemsCount(),     module->getCallCount(),      module->getExecutedCallCount()};
    EXPECT_EQ((std::vector<int32_t>{12, 9, 48, 40, 4, 1, 1, 1, 1, 2, 3, 2}), moduleCounters);

    ASSERT_EQ(2, module->getNumSourceLines());
    CCoverageSourceSPtr line = module->getSourceLineInfo(0);
    EXPECT_EQ(3, line->getSourceLineNumber());
    EXPECT_EQ("int main(void)", line->getSourceLineText());
    ASSERT_EQ(2, line->getNumAsmOpCodes());
    EXPECT_EQ("mov r7, sp", line->getAsmOpCodeInfo(1)->getSourceLineText());
    EXPECT_EQ("0x102", line->getAsmOpCodeInfo(1)->getAddress());
    EXPECT_EQ(CCoverageSource::EAreaNotExecuted, line->getAsmOpCodeInfo(1)->getCoverageMarker());
    EXPECT_EQ("if (x < 2)", module->getSourceLineInfo(1)->getSourceLineText());
    EXPECT_EQ(CCoverageSource::EConditionWasAlwaysTrue, module->getSourceLineInfo(1)->getCoverageMarker());

    ASSERT_EQ(2, module->getNumAsmLines());
    CCoverageStatistic2AsmSPtr first = module->getAsmLine(0);
    EXPECT_EQ('I', first->getLineType());
    EXPECT_EQ("0x100", first->getAddress());
    EXPECT_EQ("push r7", first->getLineText());
    EXPECT_EQ(3, first->getLineNumber());
    EXPECT_EQ("main.c", first->getModuleName());
    EXPECT_EQ(0, module->getAsmLine(1)->getLineNumber()); // an empty number changes nothing
    EXPECT_EQ(CCoverageSource::EConditionWasNeverTrue, module->getAsmLine(1)->getCoverageMarker());

    ASSERT_EQ(2, module->getNumChildren());
    CCoverageStatistic2SPtr main = module->getChild(0);
    EXPECT_EQ(S::EFunction, main->getAreaType());
    EXPECT_EQ(2, main->getConditionsExecuted());
    ASSERT_EQ(1, main->getNumChildren());
    CCoverageStatistic2SPtr mainLine = main->getChild(0);
    EXPECT_EQ(S::ESrcLine, mainLine->getAreaType());
    EXPECT_EQ(3, mainLine->getLineNumber());
    EXPECT_EQ("int main(void)", mainLine->getTextOrAbsPath());
    EXPECT_EQ(1, mainLine->getExecutionCount());
    EXPECT_EQ(2, module->getChild(1)->getExecutionCount()); // 2^32 + 2 keeps its low 32 bits
    // No warnings means that the reader knew every element in the fixture, so a vocabulary entry
    // that gets lost shows up here even if no value above depends on it.
    EXPECT_EQ("", data->getParserWarnings());
}

// Covers the search by image, folder, module and function, then the search by type and name.
TEST(CoverageData2, SearchByPathComparesQualifiedNames)
{
    CCoverageData2SPtr data = CCoverageData2::createInstance(fixture("tree.xml"), true);
    // A null found means that the search must come back empty; otherwise it is the full area name
    // of the expected function.
    struct SCase {
        const char *image, *folder, *module, *function, *found;
    };
    // The second row passes a folder that does not fit and still matches, so the folder name does
    // not decide. It also finds the function stored as "main.c#"helper,,app.elf by its bare name
    // helper, while the third row shows that the stored form is not accepted as a search term. A
    // wrong image, a wrong module and the mere prefix "mai" each find nothing.
    const SCase cases[] = {
        {"app.elf", "", "main.c", "main", "main"},
        {"app.elf", "unused", "main.c", "helper", "\"main.c#\"helper,,app.elf"},
        {"app.elf", "", "main.c", "\"main.c#\"helper,,app.elf", nullptr},
        {"other.elf", "", "main.c", "main", nullptr},
        {"app.elf", "", "util.c", "main", nullptr},
        {"app.elf", "", "main.c", "mai", nullptr},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(std::string(c.module) + "/" + c.function);
        CCoverageStatistic2SPtr stat = data->getStatistic(c.image, c.folder, c.module, c.function);
        if (c.found == nullptr) {
            EXPECT_FALSE(stat);
        } else {
            ASSERT_TRUE(stat);
            EXPECT_EQ(c.found, stat->getAreaName());
        }
    }
    // Type and name must both fit: "main" is found as a function, but the same name asked for as a
    // module gives an empty pointer.
    ASSERT_TRUE(data->getStatistic(S::EFunction, "main"));
    EXPECT_EQ(7, data->getStatistic(S::EFunction, "main")->getLinesAll());
    EXPECT_FALSE(data->getStatistic(S::EModule, "main"));
}

TEST(CoverageData2, BothModesDeliverInDocumentOrder)
{
    // Parents come before their children, and a subtree is finished before its next sibling: both
    // functions of main.c are listed before the ranges node that follows the folder.
    const std::vector<std::string> all = {
        "images:all images", "image:app.elf", "folder:src", "module:main.c", "function:main",
        "source line:3", "function:\"main.c#\"helper,,app.elf", "ranges:ranges", "range:0x100-0x1ff"};
    const std::vector<std::string> functions = {"function:main",
                                                "function:\"main.c#\"helper,,app.elf"};
    // Each call gets its own reader, because the first iterator would leave a stream spent for the
    // second.
    for (bool complete : {true, false}) {
        SCOPED_TRACE(complete ? "complete" : "streaming");
        EXPECT_EQ(all, delivered(CCoverageData2::createInstance(fixture("tree.xml"), complete), S::EAnyArea));
        EXPECT_EQ(functions, delivered(CCoverageData2::createInstance(fixture("tree.xml"), complete), S::EFunction));
    }
}

// The calls on this one reader build on each other: the first two must leave the stream where it
// is, and the search for the module then uses it up.
TEST(CoverageData2, StreamingHoldsOneUnlinkedStatisticAtATime)
{
    CCoverageData2SPtr data = CCoverageData2::createInstance(fixture("tree.xml"), false);
    // A stream keeps no tree, so asking for the root is a wrong use and throws, unlike the
    // searches, which come back empty.
    try {
        data->getRoot();
        FAIL() << "nothing thrown";
    } catch (const IllegalStateException &e) {
        EXPECT_EQ("Root coverage statistic node is available only if complete file is parsed to memory. ",
                  e.getDescription());
    }
    // The same path finds a function in complete mode. Here it finds nothing, and it must not
    // consume the stream either, or the module search on the next line would fail.
    EXPECT_FALSE(data->getStatistic("app.elf", "", "main.c", "main"));
    CCoverageStatistic2SPtr module = data->getStatistic(S::EModule, "main.c");
    ASSERT_TRUE(module);
    EXPECT_FALSE(module->getParent());
    EXPECT_EQ(0, module->getNumChildren());
    EXPECT_EQ(40, module->getBytesExecuted()); // values before the first nested statistic
    // The search walked on for a further module: the stream is spent, and
    // the module got the lines that followed its delivery.
    EXPECT_FALSE(data->parseNextStat());
    EXPECT_EQ(2, module->getNumSourceLines());
    EXPECT_EQ(2, module->getNumAsmLines());
    // The function is in the document, but the stream has passed it and there is no way back.
    EXPECT_FALSE(data->getStatistic(S::EFunction, "main"));
    EXPECT_EQ("images:all images", delivered(CCoverageData2::createInstance(fixture("tree.xml"), false),
                                             S::EImages).at(0));
}

// Statistics without any content must be delivered too. The empty fn has a sibling after it, while
// the empty r is the last one before the enclosing ends, so delivery can't depend on a name or on
// another statistic following.
TEST(CoverageData2, EmptyStatisticElementsAreAllDelivered)
{
    CScratchFolder scratch;
    const std::string file = scratch.file("empty.xml");
    writeFile(file, "<coverage><images><name>i</name><image><name>app</name><fn/><fn><name>b</name></fn>"
                    "<r/></image></images></coverage>");
    // The two entries that end in a colon come from the empty elements: the type is known from the
    // tag and the name is an empty string.
    const std::vector<std::string> expected = {"images:i", "image:app", "function:", "function:b",
                                               "range:"};
    for (bool complete : {true, false}) {
        SCOPED_TRACE(complete ? "complete" : "streaming");
        EXPECT_EQ(expected, delivered(CCoverageData2::createInstance(file, complete), S::EAnyArea));
    }
}

// The exception must tell where in the document the bad value was met. The path is made of the
// names of the statistics still open, from the images node down, joined by slashes.
TEST(CoverageData2, ValueFailuresNameTheOpenPath)
{
    struct SCase {
        const char *file;
        const char *path;
        const char *cause;
    };
    // The first failure happens inside function f, so the path ends there; the second concerns a
    // marker in the module's source, so it ends at m.c.
    const SCase cases[] = {
        {"text_in_function.xml", "/all/app/src/m.c/f",
         "Coverage statistic for this area type has no 'text' or 'abs path' attribute to set!"},
        {"bad_marker.xml", "/all/app/src/m.c", "Invalid marker for source coverage!"},
    };
    for (const SCase &c : cases) {
        for (bool complete : {true, false}) {
            SCOPED_TRACE(std::string(c.file) + (complete ? " complete" : " streaming"));
            IOException e = readFailure(fixture(c.file), complete);
            EXPECT_EQ("XML Parser error!", e.getDescription());
            const std::string data = e.getData();
            // The closing newline makes the match exact: a path that went on to "/f" would not
            // pass for one ending in m.c.
            EXPECT_NE(std::string::npos, data.find("__path__: " + std::string(c.path) + "\n"));
            EXPECT_NE(std::string::npos, data.find("__file__: "));
            EXPECT_LT(data.find("__file__"), data.find("__publicId__"));
            EXPECT_LT(data.find("__column__"), data.find("__path__"));
            EXPECT_LT(data.find("__path__"), data.find("__elementText__"));
            // The description is the same general text for both cases; the specific reason travels
            // in the cause.
            EXPECT_NE(std::string::npos, e.getCause().find(c.cause));
        }
    }
}

TEST(CoverageData2, UnknownElementsAreWarnedAndTheParseGoesOn)
{
    CCoverageData2SPtr data = CCoverageData2::createInstance(fixture("unknown_element.xml"), true);
    EXPECT_EQ("Warning: Unknown node in statistic node: foo / Line: 4\n"
              "Warning: Unknown node in coverage XML file: bar / Line: 6\n",
              data->getParserWarnings());
    // The module must be found although unknown elements occur in the file, which shows that they
    // are skipped without ending the parse.
    ASSERT_TRUE(data->getStatistic(S::EModule, "m.c"));

    CScratchFolder scratch;
    const std::string file = scratch.file("many.xml");
    std::string text = "<coverage><images><name>all</name>";
    // Gives 150 unknown elements with different names, w0 to w149, well above the number of
    // warnings that are kept.
    for (int i = 0; i < 150; ++i)
        text += "<w" + std::to_string(i) + "/>\n";
    writeFile(file, text + "</images></coverage>");
    const std::string warnings = CCoverageData2::createInstance(file, true)->getParserWarnings();
    size_t lines = 0;
    // Starting one character after the last hit counts each warning once.
    for (size_t at = warnings.find("Warning: "); at != std::string::npos; at = warnings.find("Warning: ", at + 1))
        ++lines;
    // Of the 150 warnings 99 are returned, so a document full of unknown elements can't make the
    // text grow without end.
    EXPECT_EQ(99u, lines);
}

TEST(CoverageData2, InfoAndSourceBlocksWarnWithTheirOwnTexts)
{
    CScratchFolder scratch;
    const std::string file = scratch.file("blocks.xml");
    writeFile(file, "<coverage><info><x/></info>\n<images><name>i</name><module><name>m</name>\n"
                    "<src><l><q/><al><z/></al></l></src>\n<asm><ln><k/></ln></asm></module></images></coverage>");
    EXPECT_EQ("Warning: Unknown node in info node: x / Line: 1\n"
              "Warning: Unknown node in '<src>' node: q / Line: 3\n"
              "Warning: Unknown node in '<src><l><al>' node: z / Line: 3\n"
              "Warning: Unknown node in '<asm>' node: k / Line: 4\n",
              CCoverageData2::createInstance(file, true)->getParserWarnings());
}

// An end tag may take off the stack only what its start tag put there. If it took more, the images
// node would be lost and getRoot would have nothing to return.
TEST(CoverageData2, EndsThatPushedNothingLeaveTheStack)
{
    CScratchFolder scratch;
    struct SCase {
        const char *name;
        const char *text;
    };
    // The first document has source and asm lines before any statistic is open, the second an
    // address where no line is open. Neither has an owner, and the images node must come through
    // with its name intact.
    const SCase cases[] = {
        {"line outside statistics", "<coverage><src><l><n>1</n></l></src><asm><ln><n>2</n></ln></asm>"
                                    "<images><name>i</name></images></coverage>"},
        {"address in a source block", "<coverage><images><name>i</name><src><a>x</a></src></images></coverage>"},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = scratch.file("stack.xml");
        writeFile(file, c.text);
        CCoverageData2SPtr data = CCoverageData2::createInstance(file, true);
        ASSERT_TRUE(data->getRoot());
        EXPECT_EQ("i", data->getRoot()->getAreaName());
    }
    const std::string file = scratch.file("two.xml");
    // The reverse case: a statistic inside an info block leaves an extra element behind. With two
    // on the stack where one is expected the parse must fail, and the size is reported in the
    // cause.
    writeFile(file, "<coverage><images><name>i</name><info><fn/></info></images></coverage>");
    IOException e = readFailure(file, true);
    EXPECT_EQ("XML Parser error!", e.getDescription());
    EXPECT_NE(std::string::npos, e.getCause().find("There should be exactly one element on XML node stack!"));
    EXPECT_NE(std::string::npos, e.getCause().find("__stackSize__: 2"));
}

// A missing images element is not an error. The root is empty, the path search and the iterator
// must cope with that, and the meta information is still available.
TEST(CoverageData2, ADocumentWithoutImagesHasNoRoot)
{
    CCoverageData2SPtr data = CCoverageData2::createInstance(fixture("no_images.xml"), true);
    EXPECT_FALSE(data->getRoot());
    EXPECT_EQ("empty", data->getCoverageMetaInfo()->getName());
    EXPECT_FALSE(data->getStatistic("app", "", "m.c", "f"));
    EXPECT_TRUE(delivered(data, S::EAnyArea).empty());
}

TEST(CoverageData2, AMalformedDocumentDeliversWhatCameBefore)
{
    CCoverageData2SPtr data = CCoverageData2::createInstance(fixture("malformed_after_two.xml"), false);
    std::vector<std::string> names;
    try {
        // Statistics delivered before the broken place stay valid. A normal end of this loop would
        // mean that the error was swallowed, hence the FAIL after it.
        for (CCoverageStatistic2SPtr stat = data->parseNextStat(); stat; stat = data->parseNextStat())
            names.push_back(stat->getAreaName());
        FAIL() << "nothing thrown";
    } catch (const IOException &e) {
        EXPECT_EQ("Can't parse coverage XML document!", e.getDescription());
        EXPECT_STREQ("velm::CCoverageData2::parseNextStat", e.getMethod());
        // Finding the text at position 0 means that the data begins with it. In streaming mode the
        // error comes first, without the file name that the complete mode puts before it further
        // down.
        EXPECT_EQ(0u, e.getData().find("  __data__:\n    __error__: Fatal error: "));
        EXPECT_NE(std::string::npos, e.getData().find("  / Line: 11   Col: "));
    }
    EXPECT_EQ((std::vector<std::string>{"app", "src"}), names);

    // The same document in complete mode gives the same description, but the method named is parse
    // and nothing is handed over, because createInstance itself throws.
    IOException whole = readFailure(fixture("malformed_after_two.xml"), true);
    EXPECT_EQ("Can't parse coverage XML document!", whole.getDescription());
    EXPECT_STREQ("velm::CCoverageData2::parse", whole.getMethod());
    EXPECT_EQ(0u, whole.getData().find("  __data__:\n    __fileName__: " + fixture("malformed_after_two.xml") +
                                       "\n    __error__: Fatal error: "));
}

// The data is compared as a whole, so an unopened file reports its name and no parser error line.
TEST(CoverageData2, AFileThatCannotBeOpened)
{
    IOException e = readFailure("/nonexistent/coverage.xml", true);
    EXPECT_EQ("Can't open XML file or parsing error!", e.getDescription());
    EXPECT_EQ("  __data__:\n    __fileName__: /nonexistent/coverage.xml\n", e.getData());
}

TEST(CoverageData2, ClosingKeepsWhatWasReadAndRefusesWarnings)
{
    CCoverageData2SPtr data = CCoverageData2::createInstance(fixture("tree.xml"), false);
    // The first call returns the image and not the images node around it, which the iterators do
    // deliver.
    CCoverageStatistic2SPtr image = data->parseNextStat();
    ASSERT_TRUE(image);
    data->closeParser();
    // Closing a second time must have no effect.
    data->closeParser();
    // After closing, the stream just counts as ended, whereas asking for warnings is refused with
    // an exception.
    EXPECT_FALSE(data->parseNextStat());
    EXPECT_EQ("app.elf", image->getAreaName());
    try {
        data->getParserWarnings();
        FAIL() << "nothing thrown";
    } catch (const IllegalStateException &e) {
        EXPECT_EQ("Parser has already been closed!", e.getDescription());
    }
    CCoverageData2SPtr complete = CCoverageData2::createInstance(fixture("tree.xml"), true);
    complete->closeParser();
    // The tree of a complete read does not need the parser any more, so the search works after
    // closing.
    EXPECT_TRUE(complete->getStatistic("app.elf", "", "main.c", "main"));
}

// A reader abandoned in the middle of a stream must release both its memory and its file without a
// call to closeParser.
TEST(CoverageData2, ADroppedReaderIsFreedWithItsFile)
{
    CScratchFolder scratch;
    const std::string file = scratch.file("long.xml");
    std::ostringstream text;
    text << "<coverage><images><name>all</name><image><name>app</name><folder><name>src</name>"
            "<module><name>m.c</name>";
    // The many functions make the file long enough that most of it is still unread when the first
    // one is found.
    for (int i = 0; i < 20000; ++i)
        text << "<fn><name>f" << i << "</name><l>3</l><lx>2</lx></fn>\n";
    text << "</module></folder></image></images></coverage>\n";
    writeFile(file, text.str());

    // Taken after the file was written, so the difference comes from the reader alone.
    const int filesBefore = openFileCount();
    std::weak_ptr<CCoverageData2> watched;
    {
        CCoverageData2SPtr data = CCoverageData2::createInstance(file, false);
        // The returned statistic is a temporary and is gone after this line, so it can't keep
        // anything alive. The next check needs the reader to be partway through the file, with its
        // descriptor still open.
        ASSERT_EQ("f0", data->getStatistic(S::EFunction, "f0")->getAreaName());
        EXPECT_EQ(filesBefore + 1, openFileCount());
        // A weak pointer does not extend the lifetime. If it has not expired after the block,
        // something still owns the reader, such as a cycle of shared pointers.
        watched = data;
    }
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(filesBefore, openFileCount());
}

TEST(CoverageData2, CheckStatTypeNamesBothTypes)
{
    auto module = std::make_shared<S>(S::EModule);
    // A matching type passes silently; an exception here would fail the test.
    checkStatType(module, S::EModule);
    try {
        checkStatType(module, S::EFolder);
        FAIL() << "nothing thrown";
    } catch (const IllegalStateException &e) {
        EXPECT_EQ("Invalid statistics type!", e.getDescription());
        // The types appear as their enum numbers: 3 is the expected EFolder and 4 the EModule
        // found, so reordering the enum changes this text.
        EXPECT_EQ("  __data__:\n    __expectedAreaType__: 3\n    __foundAreaType__: 4\n", e.getData());
    }
    CScratchFolder scratch;
    const std::string file = scratch.file("flat.xml");
    // The module hangs directly below the image, with no folder between them.
    writeFile(file, "<coverage><images><image><name>app</name><module><name>m.c</name></module></image>"
                    "</images></coverage>");
    CCoverageData2SPtr data = CCoverageData2::createInstance(file, true);
    // The path search expects folders below a matching image and throws on meeting a module. With
    // the image name "other" it never looks below the image and comes back empty.
    EXPECT_THROW(data->getStatistic("app", "", "m.c", "f"), IllegalStateException);
    EXPECT_FALSE(data->getStatistic("other", "", "m.c", "f"));
}

TEST(CoverageData2, CountersKeepTheLow32BitsOfEveryNumberForm)
{
    struct SCase {
        const char *text;
        int32_t expected;
        bool isRefused;
    };
    // 999999999999999999 is 0x0DE0B6B3A763FFFF, whose low half 0xA763FFFF reads as -1486618625;
    // 9223372036854775807 ends in 32 one bits and so gives -1. 18446744073709551618 is 2^64 + 2
    // and is refused, not wrapped to 2. The reference &#52; is the digit 4, which makes 42. Empty
    // text, inner blanks and hexadecimal are refused as a whole instead of being read up to the
    // first bad character.
    const SCase cases[] = {
        {"12", 12, false},
        {"999999999999999999", static_cast<int32_t>(static_cast<uint32_t>(999999999999999999ull)), false},
        {"9223372036854775807", -1, false},
        {"+7", 7, false},
        {"-2", -2, false},
        {"1<![CDATA[2]]>3", 123, false}, // text in several pieces
        {"&#52;2", 42, false},
        {"18446744073709551618", 0, true},
        {"", 0, true},
        {"1 2", 0, true},
        {"0x10", 0, true},
    };
    CScratchFolder scratch;
    const std::string file = scratch.file("counter.xml");
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.text);
        writeFile(file, std::string("<coverage><images><name>i</name><l>") + c.text + "</l></images></coverage>");
        if (c.isRefused) {
            EXPECT_EQ("XML Parser error!", readFailure(file, true).getDescription());
            continue;
        }
        EXPECT_EQ(c.expected, CCoverageData2::createInstance(file, true)->getRoot()->getLinesAll());
    }
}

// Vocabulary names must match in full: the samples differ from "name" in one letter, in length
// either way, in case and by a non-ASCII letter.
TEST(CoverageData2, NamesNearTheVocabularyAreWarnedByTheirOwnNames)
{
    CScratchFolder scratch;
    const std::string file = scratch.file("near.xml");
    // The bytes c3 a4 are one letter in UTF-8, and the warning must return them unchanged. The
    // escape ends before "me" because m is no hexadecimal digit; a letter from a to f there would
    // become part of it.
    writeFile(file, "<coverage><images><name>i</name>\n<nbme>x</nbme><nam>y</nam><names>z</names><NAME>w</NAME>"
                    "<n\xc3\xa4me>v</n\xc3\xa4me><l>3</l></images></coverage>");
    CCoverageData2SPtr data = CCoverageData2::createInstance(file, true);
    EXPECT_EQ("Warning: Unknown node in statistic node: nbme / Line: 2\n"
              "Warning: Unknown node in statistic node: nam / Line: 2\n"
              "Warning: Unknown node in statistic node: names / Line: 2\n"
              "Warning: Unknown node in statistic node: NAME / Line: 2\n"
              "Warning: Unknown node in statistic node: n\xc3\xa4me / Line: 2\n",
              data->getParserWarnings());
    // The texts of the unknown elements must not have replaced the name, and the counter after
    // them is still read.
    EXPECT_EQ("i", data->getRoot()->getAreaName());
    EXPECT_EQ(3, data->getRoot()->getLinesAll());
}

TEST(CoverageData2, AsmLinesStayWithWhoeverHoldsThem)
{
    // More lines than the reader makes in one go, so that some lie apart.
    const int LINES = 150;
    CScratchFolder scratch;
    const std::string file = scratch.file("lines.xml");
    std::ostringstream text;
    text << "<coverage><images><name>i</name><fn><name>f</name><asm>\n";
    for (int i = 0; i < LINES; ++i)
        text << "<ln><y>" << static_cast<char>('A' + i % 26) << "</y><a>0x" << std::hex << i << std::dec
             << "</a><t>op " << i << "</t><n>" << i << "</n><mn>m" << i << ".c</mn></ln>\n";
    text << "</asm></fn></images></coverage>\n";
    writeFile(file, text.str());
    // The ASSERT leaves just the lambda, so the caller goes on with its next line.
    const auto expectLine = [](const CCoverageStatistic2AsmSPtr &line, int i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(line);
        std::ostringstream address;
        address << "0x" << std::hex << i;
        EXPECT_EQ(static_cast<char>('A' + i % 26), line->getLineType());
        EXPECT_EQ(address.str(), line->getAddress());
        EXPECT_EQ("op " + std::to_string(i), line->getLineText());
        EXPECT_EQ(i, line->getLineNumber());
        EXPECT_EQ("m" + std::to_string(i) + ".c", line->getModuleName());
        // The document gives no marker for these lines, so this is the value a line has by
        // default.
        EXPECT_EQ(CCoverageSource::EAreaExecuted, line->getCoverageMarker());
    };
    for (bool complete : {true, false}) {
        SCOPED_TRACE(complete ? "complete" : "streaming");
        CCoverageData2SPtr data = CCoverageData2::createInstance(file, complete);
        CCoverageStatistic2SPtr function = data->getStatistic(S::EFunction, "f");
        ASSERT_TRUE(function);
        EXPECT_FALSE(data->getStatistic(S::EFunction, "none")); // streaming: read to the end
        ASSERT_EQ(LINES, function->getNumAsmLines());
        for (int i = 0; i < LINES; ++i)
            expectLine(function->getAsmLine(i), i);
        // First, middle and last are taken because lines made at different times may lie in
        // different places in memory.
        std::vector<CCoverageStatistic2AsmSPtr> held = {function->getAsmLine(0), function->getAsmLine(LINES / 2),
                                                        function->getAsmLine(LINES - 1)};
        // The change must show through a pointer fetched later, so getAsmLine hands out the line
        // itself and not a copy, and the line next to it must stay as it was.
        function->getAsmLine(1)->setLineText("changed");
        EXPECT_EQ("changed", function->getAsmLine(1)->getLineText());
        EXPECT_EQ("op 2", function->getAsmLine(2)->getLineText());
        // In complete mode the reader's tree also holds the function, so both pointers are
        // dropped. The held lines must then keep their storage alive on their own.
        function.reset();
        data.reset();
        expectLine(held[0], 0);
        expectLine(held[1], LINES / 2);
        expectLine(held[2], LINES - 1);
    }
}

TEST(CoverageData2, AskingOnAfterAValueFailureEndsTheStream)
{
    CScratchFolder scratch;
    const std::string file = scratch.file("late.xml");
    writeFile(file, "<coverage><images><name>i</name><fn><name>a</name></fn><fn><name>b</name><l>x</l></fn>"
                    "<fn><name>c</name></fn></images></coverage>");
    CCoverageData2SPtr data = CCoverageData2::createInstance(file, false);
    // As the images node is not returned by parseNextStat, the first statistic is a.
    EXPECT_EQ("a", data->parseNextStat()->getAreaName());
    EXPECT_THROW(data->parseNextStat(), IOException); // b fails before its end
    // Function c is well formed but is not delivered after the failure. Repeated calls go on
    // returning an empty pointer and do not throw again.
    EXPECT_FALSE(data->parseNextStat());
    EXPECT_FALSE(data->parseNextStat());
}

} // namespace
