// What a crafted coverage file cannot make the reader do: read other files,
// reach the network, or expand entities without bound.
#include <gtest/gtest.h>

#include <string>

#include "analyzers/ccoveragedata2.h"
#include "analyzers/ccoveragesaxcontenthandler.h"
#include "analyzers/saxparsecontext.h"
#include "core/iexception.h"
#include "../support/scratchfolder.h"

using namespace velm;
using velm::testsupport::CScratchFolder;
using velm::testsupport::writeFile;

namespace {

// Builds hostile coverage documents in a scratch folder and checks that the reader stays within
// the one file it was given and within bounds. Entity text is made to land in an area name, where
// a leak or an expansion would be visible. For each danger the tests fix the accepted outcome: a
// refusal with an IOException, or a read without the foreign text. Harmless documents close to the
// limits must still be read in full, so a limit can't be tightened at their cost.
typedef CCoverageStatistic2 S;

// The entity x is left for the document type in front to declare, so whatever it resolves to
// becomes the name of the image.
const char BODY[] = "<coverage><images><name>all</name><image><name>&x;</name></image></images></coverage>";

TEST(CoverageDataUntrusted, NothingIsReadFromOtherFiles)
{
    CScratchFolder scratch;
    // The two marker words occur nowhere in the crafted document itself, so finding one in a name
    // or an error means that another file was read.
    writeFile(scratch.file("secret.txt"), "SECRET");
    writeFile(scratch.file("entities.dtd"), "<!ENTITY x \"FROM-DTD\">");
    struct SCase {
        const char *name;
        std::string doctype;
    };
    // Three ways to reach outside: an entity whose content is a file, a DTD file that declares x,
    // and a parameter entity that pulls in the same DTD from within the internal subset.
    const SCase cases[] = {
        {"external entity", "<!DOCTYPE coverage [<!ENTITY x SYSTEM \"file://" + scratch.file("secret.txt") + "\">]>"},
        {"local DTD", "<!DOCTYPE coverage SYSTEM \"" + scratch.file("entities.dtd") + "\"><!-- -->"},
        {"DTD through a parameter entity",
         "<!DOCTYPE coverage [<!ENTITY % p SYSTEM \"" + scratch.file("entities.dtd") + "\"> %p;]>"},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = scratch.file("crafted.xml");
        writeFile(file, c.doctype + BODY);
        try {
            // Two outcomes are accepted: the parse succeeds with a name free of both markers, or
            // it throws and the error data is free of them too.
            CCoverageData2SPtr data = CCoverageData2::createInstance(file, true);
            const std::string name = data->getRoot()->getChild(0)->getAreaName();
            EXPECT_EQ(std::string::npos, name.find("SECRET"));
            EXPECT_EQ(std::string::npos, name.find("FROM-DTD"));
        } catch (const IOException &e) {
            // An entity left undeclared may fail the parse; its text never arrives.
            EXPECT_EQ(std::string::npos, e.getData().find("SECRET"));
            EXPECT_EQ(std::string::npos, e.getData().find("FROM-DTD"));
        }
    }
}

TEST(CoverageDataUntrusted, ARemoteDtdIsNotFetched)
{
    CScratchFolder scratch;
    const std::string file = scratch.file("remote.xml");
    // Nothing listens on port 9 of this host: a fetch would fail the parse.
    writeFile(file, "<!DOCTYPE coverage SYSTEM \"http://127.0.0.1:9/coverage.dtd\">"
                    "<coverage><images><name>all</name></images></coverage>");
    // Each mode has its own way through the parser, so the setting has to hold in both.
    for (bool complete : {true, false}) {
        SCOPED_TRACE(complete);
        CCoverageData2SPtr data = CCoverageData2::createInstance(file, complete);
        EXPECT_EQ("all", data->getStatistic(S::EImages, "all")->getAreaName());
    }
}

TEST(CoverageDataUntrusted, NestedEntityExpansionIsCapped)
{
    CScratchFolder scratch;
    const std::string file = scratch.file("laughs.xml");
    std::string doctype = "<!DOCTYPE coverage [<!ENTITY x0 \"laugh\">";
    // Each level refers ten times to the one below: x1 stands for 10 laughs, x2 for 100, and x7
    // for 10^7, at 5 bytes each. The file itself stays tiny.
    for (int level = 1; level <= 7; ++level) {
        doctype += "<!ENTITY x" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i)
            doctype += "&x" + std::to_string(level - 1) + ";";
        doctype += "\">";
    }
    doctype += "]>";
    // Ten million laughs, 50 MB, if it were expanded.
    writeFile(file, doctype + "<coverage><images><name>&x7;</name></images></coverage>");
    try {
        CCoverageData2SPtr data = CCoverageData2::createInstance(file, true);
        // Evaluated only if no exception came, so the message shows how far the expansion got.
        FAIL() << "expanded to " << data->getRoot()->getAreaName().size() << " bytes";
    } catch (const IOException &e) {
        // The cap acts inside the parser, so it surfaces as a fatal parse error and not as a bad
        // value.
        EXPECT_EQ("Can't parse coverage XML document!", e.getDescription());
        EXPECT_NE(std::string::npos, e.getData().find("Fatal error: "));
    }
}

TEST(CoverageDataUntrusted, PredefinedAndCharacterReferencesAreNotCapped)
{
    CScratchFolder scratch;
    const std::string file = scratch.file("escaped.xml");
    std::string name;
    // Each round adds three references that yield one character each: <, A and &. That makes 15000
    // references and 15000 bytes, which the limit on entity expansion must not count.
    for (int i = 0; i < 5000; ++i)
        name += "&lt;&#65;&amp;";
    writeFile(file, "<coverage><images><name>" + name + "</name></images></coverage>");
    CCoverageData2SPtr data = CCoverageData2::createInstance(file, true);
    EXPECT_EQ(15000u, data->getRoot()->getAreaName().size());
    EXPECT_EQ("<A&", data->getRoot()->getAreaName().substr(0, 3));
}

// Nesting costs the reader time for every element below it: an export
// nested deeper than any real one is refused, in both modes.
TEST(CoverageDataUntrusted, AnExportNestedTooDeepIsRefused)
{
    typedef CSAXParseContext H;
    CScratchFolder scratch;
    const std::string file = scratch.file("deep.xml");
    // <coverage>, <images>, the folders and the innermost folder's <name>.
    for (size_t depth : {H::MAX_NESTING_DEPTH, H::MAX_NESTING_DEPTH + 1, size_t(100000)}) {
        // The three levels taken off are coverage, images and the name inside the innermost
        // folder: a depth of 100000 needs 99997 folders.
        const size_t folders = depth - 3;
        std::string text = "<coverage><images><name>all</name>";
        // All folders are opened before the first is closed, so they nest instead of standing side
        // by side.
        for (size_t level = 0; level < folders; ++level)
            text += "<folder><name>f</name>";
        for (size_t level = 0; level < folders; ++level)
            text += "</folder>";
        writeFile(file, text + "</images></coverage>");
        for (bool complete : {true, false}) {
            SCOPED_TRACE(std::to_string(depth) + (complete ? " levels, complete" : " levels, streaming"));
            // Doubles as the expected value for the allowed depth, so one comparison covers both
            // success and refusal.
            std::string failure = "nothing thrown";
            size_t read = 0;
            try {
                CCoverageData2SPtr data = CCoverageData2::createInstance(file, complete);
                // Each folder has a single child at most, so following child 0 from the images
                // node takes one step per folder, and the count must equal the number written.
                if (complete) {
                    for (CCoverageStatistic2SPtr node = data->getRoot(); node->getNumChildren() > 0;
                         node = node->getChild(0))
                        ++read;
                } else {
                    while (data->parseNextStat())
                        ++read;
                }
            } catch (const IOException &e) {
                failure = e.getDescription();
                // The data must name the limit, so that a user can tell why the file was refused.
                EXPECT_NE(std::string::npos, e.getData().find(std::to_string(H::MAX_NESTING_DEPTH)));
            }
            // The limit itself is still allowed; one level more is the first depth refused.
            if (depth <= H::MAX_NESTING_DEPTH) {
                EXPECT_EQ("nothing thrown", failure);
                if (complete) {
                    EXPECT_EQ(folders, read);
                }
            } else {
                EXPECT_EQ("Coverage export elements are nested too deep!", failure);
            }
        }
    }
}

} // namespace
