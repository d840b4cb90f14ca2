// What a crafted coverage file cannot make the reader do: read other files,
// reach the network, or expand entities without bound.
#include <gtest/gtest.h>

#include <string>

#include "analyzers/ccoveragedata2.h"
#include "core/iexception.h"
#include "../support/scratchfolder.h"

using namespace velm;
using velm::testsupport::CScratchFolder;
using velm::testsupport::writeFile;

namespace {

typedef CCoverageStatistic2 S;

const char BODY[] = "<coverage><images><name>all</name><image><name>&x;</name></image></images></coverage>";

TEST(CoverageDataUntrusted, NothingIsReadFromOtherFiles)
{
    CScratchFolder scratch;
    writeFile(scratch.file("secret.txt"), "SECRET");
    writeFile(scratch.file("entities.dtd"), "<!ENTITY x \"FROM-DTD\">");
    struct SCase {
        const char *name;
        std::string doctype;
    };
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
        FAIL() << "expanded to " << data->getRoot()->getAreaName().size() << " bytes";
    } catch (const IOException &e) {
        EXPECT_EQ("Can't parse coverage XML document!", e.getDescription());
        EXPECT_NE(std::string::npos, e.getData().find("Fatal error: "));
    }
}

TEST(CoverageDataUntrusted, PredefinedAndCharacterReferencesAreNotCapped)
{
    CScratchFolder scratch;
    const std::string file = scratch.file("escaped.xml");
    std::string name;
    for (int i = 0; i < 5000; ++i)
        name += "&lt;&#65;&amp;";
    writeFile(file, "<coverage><images><name>" + name + "</name></images></coverage>");
    CCoverageData2SPtr data = CCoverageData2::createInstance(file, true);
    EXPECT_EQ(15000u, data->getRoot()->getAreaName().size());
    EXPECT_EQ("<A&", data->getRoot()->getAreaName().substr(0, 3));
}

} // namespace
