/*
 * Parses one small YAML report into an object tree and checks the exact text that the XML and CSV
 * emitters make of it. Both tests take the same route: parse, use a string stream as the sink,
 * start the stream, write the tree, end the stream and read the string back. The YAML comments
 * leave no trace in either result.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "yaml/ccsvemitter.h"
#include "yaml/cstringstream.h"
#include "yaml/cxmlemitter.h"
#include "yaml/emitterfactory.h"
#include "yaml_tree_support.h"

namespace velm {
namespace {

// Two test results as a report's YAML form holds them.
const char *const REPORT_YAML =
    "# results\n"
    "- testResult:\n"
    "    testId: t1      # first\n"
    "    errors: [a < b, 'say \"no\"']\n"
    "    stats:\n"
    "      passed: 3\n"
    "- testResult:\n"
    "    testId: t2\n"
    "    note: R&D\n";

using treesupport::parseTree;

// Maps of a parsed tree carry the pair format, so every entry is a pair and
// collection values nest inside the value element.
TEST(EmitParsedTree, xmlOfReport)
{
    const CYAMLObjectSPtr tree = parseTree(REPORT_YAML);
    ASSERT_TRUE(tree);
    auto stream = std::make_shared<CStringStream>();
    // The factory gets the interface pointer, while stream keeps the concrete type whose getString
    // reads the result.
    IStreamSPtr sink = stream;
    CXMLEmitterSPtr emitter = EmitterFactory::createXMLEmitter(sink);
    emitter->startStream();
    // The tree's root is a list whose entries come out as bare item elements, so this tag gives
    // the XML its single root.
    emitter->startTag("report");
    emitter->write(*tree);
    emitter->endTag("report");
    emitter->endStream();
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
              "<report>\n"
              "  <item>\n"
              "    <pair><key>testResult</key><value>\n"
              "      <pair><key>testId</key><value>t1</value></pair>\n"
              "      <pair><key>errors</key><value>\n"
              "        <item>a &lt; b</item>\n"
              "        <item>say &quot;no&quot;</item>\n"
              "      </value></pair>\n"
              "      <pair><key>stats</key><value>\n"
              "        <pair><key>passed</key><value>3</value></pair>\n"
              "      </value></pair>\n"
              "    </value></pair>\n"
              "  </item>\n"
              "  <item>\n"
              "    <pair><key>testResult</key><value>\n"
              "      <pair><key>testId</key><value>t2</value></pair>\n"
              "      <pair><key>note</key><value>R&amp;D</value></pair>\n"
              "    </value></pair>\n"
              "  </item>\n"
              "</report>\n",
              stream->getString());
}

// Nested keys below testResult become column paths such as stats/passed, and a key that a row
// lacks gives an empty cell. The two list entries share one cell with a line break between them,
// and double quotes in a value turn into single ones.
TEST(EmitParsedTree, csvOfReport)
{
    const CYAMLObjectSPtr tree = parseTree(REPORT_YAML);
    ASSERT_TRUE(tree);
    auto stream = std::make_shared<CStringStream>();
    IStreamSPtr sink = stream;
    IEmitterSPtr emitter = EmitterFactory::createCSVEmitter(sink, ",", true);
    emitter->startStream();
    emitter->write(*tree);
    emitter->endStream();
    EXPECT_EQ("\"testId\",\"errors\",\"stats/passed\",\"note\",\n"
              "\"t1\",\"a < b\nsay 'no'\",\"3\",\"\"\n"
              "\"t2\",\"\",\"\",\"R&D\"\n",
              stream->getString());
}

}  // namespace
}  // namespace velm
