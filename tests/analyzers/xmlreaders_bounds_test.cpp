// What every reader of exported XML does with a file from outside that
// would make it work without end: nesting past the bound is refused with the
// reader's own message, and a long parse feels Ctrl-C.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "analyzers/ccoveragedata2.h"
#include "analyzers/cprofilerdata2.h"
#include "analyzers/ctracedata.h"
#include "analyzers/saxparsecontext.h"
#include "core/cinterruptcheck.h"
#include "core/iexception.h"
#include "../support/scratchfolder.h"

using namespace velm;
using velm::testsupport::CScratchFolder;
using velm::testsupport::writeFile;

namespace {

struct SReader {
    // The reader's can't-parse message: how its texts are found in the code.
    const char *m_pszParseFailed;
    const char *m_pszNestedTooDeep;
    // The document's text around the nested elements.
    const char *m_pszOpen;
    const char *m_pszClose;
    // The elements open at once outside the nested ones.
    size_t m_outerDepth;
    // Reads the whole file.
    std::function<void(const std::string &)> m_read;
};

const SReader READERS[] = {
    {"Can't parse coverage XML document!", "Coverage export elements are nested too deep!",
     "<coverage><images><name>all</name>", "</images></coverage>", 2,
     [](const std::string &file) {
         CCoverageData2SPtr data = CCoverageData2::createInstance(file, false);
         while (data->parseNextStat()) {
         }
     }},
    {"Can't parse profiler XML document!", "Profiler export elements are nested too deep!", "<DATA><TIMELINE>",
     "</TIMELINE></DATA>", 2,
     [](const std::string &file) {
         CProfilerData2SPtr data = CProfilerData2::createInstance(file);
         while (data->parseNextTimeEvent()) {
         }
     }},
    {"Can't parse trace XML document!", "Trace export elements are nested too deep!", "<DATA><LIST>",
     "</LIST></DATA>", 2,
     [](const std::string &file) {
         CTraceDataSPtr data = CTraceData::createInstance(file);
         while (data->parseNextTimeEvent()) {
         }
     }},
};

std::string readText(const std::string &path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The can't-parse messages of every reader of the analyzer library that
// parses through the shared reading frame.
std::set<std::string> readersInTheCode()
{
    const std::string folder = std::string(VELM_SOURCE_DIR) + "/src/analyzers";
    const std::regex texts("SReaderTexts\\s+\\w+\\s*=\\s*\\{\\s*\"([^\"]*)\"");
    std::set<std::string> found;
    DIR *dir = opendir(folder.c_str());
    for (dirent *entry = dir ? readdir(dir) : nullptr; entry != nullptr; entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".cpp") != 0)
            continue;
        const std::string text = readText(folder + "/" + name);
        for (std::sregex_iterator it(text.begin(), text.end(), texts), end; it != end; ++it)
            found.insert((*it)[1]);
    }
    if (dir)
        closedir(dir);
    return found;
}

TEST(XMLReaderBounds, EveryReaderOfTheCodeHasARow)
{
    std::set<std::string> rows;
    for (const SReader &reader : READERS)
        rows.insert(reader.m_pszParseFailed);
    EXPECT_EQ(readersInTheCode(), rows);
}

// <X> elements nested so that depth elements are open at once.
std::string nestedDocument(const SReader &reader, size_t depth)
{
    const size_t nested = depth - reader.m_outerDepth;
    std::string text = reader.m_pszOpen;
    text.reserve(nested * 7 + 64);
    for (size_t level = 0; level < nested; ++level)
        text += "<X>";
    for (size_t level = 0; level < nested; ++level)
        text += "</X>";
    return text + reader.m_pszClose;
}

TEST(XMLReaderBounds, NestingPastTheBoundIsRefusedWithTheReadersMessage)
{
    typedef CSAXParseContext C;
    CScratchFolder scratch;
    const std::string file = scratch.file("deep.xml");
    for (const SReader &reader : READERS) {
        for (size_t depth : {C::MAX_NESTING_DEPTH, C::MAX_NESTING_DEPTH + 1, size_t(100000)}) {
            SCOPED_TRACE(std::string(reader.m_pszParseFailed) + ", " + std::to_string(depth) + " levels");
            writeFile(file, nestedDocument(reader, depth));
            std::string failure = "nothing thrown";
            try {
                reader.m_read(file);
            } catch (const IOException &e) {
                failure = e.getDescription();
                if (depth > C::MAX_NESTING_DEPTH) {
                    EXPECT_NE(std::string::npos, e.getData().find(std::to_string(C::MAX_NESTING_DEPTH)));
                    EXPECT_NE(std::string::npos, e.getData().find(file)) << e.getData();
                }
            }
            if (depth <= C::MAX_NESTING_DEPTH)
                EXPECT_NE(reader.m_pszNestedTooDeep, failure);
            else
                EXPECT_EQ(reader.m_pszNestedTooDeep, failure);
        }
    }
}

int g_checks = 0;

// Asks to end the wait at the check after the first.
bool interruptAtTheSecondCheck()
{
    return ++g_checks >= 2;
}

class XMLReaderInterrupt : public ::testing::Test {
protected:
    void TearDown() override { CInterruptCheck::install(nullptr); }
};

TEST_F(XMLReaderInterrupt, ALongParseEndsWhenTheUserAsks)
{
    CScratchFolder scratch;
    const std::string file = scratch.file("long.xml");
    for (const SReader &reader : READERS) {
        SCOPED_TRACE(reader.m_pszParseFailed);
        // Flat: far more parse steps than one check's worth, no nesting.
        std::string text = reader.m_pszOpen;
        for (unsigned i = 0; i < 8 * CSAXParseContext::STEPS_PER_INTERRUPT_CHECK; ++i)
            text += "<X/>";
        writeFile(file, text + reader.m_pszClose);

        CInterruptCheck::install(nullptr);
        EXPECT_NO_THROW(reader.m_read(file));

        g_checks = 0;
        CInterruptCheck::install(interruptAtTheSecondCheck);
        EXPECT_THROW(reader.m_read(file), InterruptedException);
        EXPECT_EQ(2, g_checks);
    }
}

} // namespace

namespace {

int g_attributeChecks = 0;

bool countingAttributeCheck()
{
    ++g_attributeChecks;
    return false;
}

TEST_F(XMLReaderInterrupt, LongAttributesAskBeforeTheReaderWorksOnThem)
{
    // Far fewer chunks and parse steps than elements: only the long
    // attributes themselves can ask this often.
    typedef CSAXParseContext C;
    const unsigned elements = 1000;
    CScratchFolder scratch;
    const std::string file = scratch.file("attributes.xml");
    for (size_t length : {C::ATTRIBUTE_CHARS_PER_INTERRUPT_CHECK - 1, C::ATTRIBUTE_CHARS_PER_INTERRUPT_CHECK}) {
        SCOPED_TRACE(length);
        std::string text = "<DATA>";
        for (unsigned i = 0; i < elements; ++i)
            text += "<MAPPING class=\"" + std::string(length, 'a') + "\"/>";
        writeFile(file, text + "</DATA>");
        g_attributeChecks = 0;
        CInterruptCheck::install(countingAttributeCheck);
        CProfilerData2SPtr data = CProfilerData2::createInstance(file);
        while (data->parseNextTimeEvent()) {
        }
        if (length < C::ATTRIBUTE_CHARS_PER_INTERRUPT_CHECK)
            EXPECT_LT(g_attributeChecks, static_cast<int>(elements / 4));
        else
            EXPECT_GE(g_attributeChecks, static_cast<int>(elements));
    }
}

} // namespace
