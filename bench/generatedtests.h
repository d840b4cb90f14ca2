// A generated file of test specifications, as a team's grows: bases with a
// function, a stub of two steps, a test point, assertions, coverage
// expectations and comments, and derived tests in chains below some of
// them.
#pragma once

#include <string>

namespace velmbench {

// One test that derives from no other: function, stub with two steps,
// test point, assertions, coverage expectations, comments.
inline void writeBaseTest(std::string &out, const std::string &indent, int k)
{
    const std::string id = std::to_string(k);
    const std::string in = indent + "  ";
    out += indent + "# test " + id + "\n";
    out += indent + "- id: test_" + id + " # generated\n";
    out += in + "desc: |-\n" + in + "  Checks function " + id + " with three values.\n";
    out += in + "tags: [unit, fast]\n";
    out += in + "init:\n" + in + "  g_count: 0\n" + in + "  g_limit: " + id + "\n";
    out += in + "func: [target_" + id + ", [1, 2, " + id + "], rv]\n";
    out += in + "stubs:\n";
    out += in + "- stubbedFunc: read_sensor_" + id + "\n";
    out += in + "  retValName: srv\n";
    out += in + "  hitLimits:\n" + in + "    min: 1\n" + in + "    max: 2\n";
    out += in + "  assignSteps:\n";
    out += in + "  - assign:\n" + in + "      srv: 10 # first call\n";
    out += in + "  - assign:\n" + in + "      srv: 20\n" + in + "    next: 0\n";
    out += in + "testPoints:\n";
    out += in + "- tpId: tp_" + id + "\n";
    out += in + "  location:\n" + in + "    resourceName: module_" + id + ".c\n" + in + "    line: " +
           std::to_string(10 + k % 50) + "\n";
    out += in + "  log:\n" + in + "    before:\n" + in + "    - g_count\n";
    out += in + "assert:\n" + in + "  expressions:\n" + in + "  - rv == " + id + " # the result\n" + in +
           "  - g_count > 0\n";
    out += in + "analyzer:\n" + in + "  runMode: start\n" + in + "  document: test_" + id + ".trd\n";
    out += in + "  coverage:\n" + in + "    isActive: true\n" + in + "    statistics:\n";
    out += in + "    - func: target_" + id + "\n" + in + "      code: 100\n" + in + "      sourceLines: 90\n";
}

// A derived test: its own parameters and assertion, the rest inherited.
inline void writeDerivedTest(std::string &out, const std::string &indent, int k)
{
    const std::string id = std::to_string(k);
    const std::string in = indent + "  ";
    out += indent + "# derived " + id + "\n";
    out += indent + "- id: derived_" + id + "\n";
    out += in + "func:\n" + in + "  params: [4, 5, " + id + "]\n";
    out += in + "assert:\n" + in + "  expressions:\n" + in + "  - rv == " + id + "\n";
}

// Blocks of six: a base with a derived test that has a derived test of its
// own, then three more bases; the last tests are bases when the count is no
// multiple of six (10 000: 1666 blocks and four bases).
inline std::string testFile(int testCount)
{
    std::string out = "# Generated test specifications.\nid: root\ntests:\n";
    int count = 0;
    while (count < testCount) {
        const bool isBlockStart = count % 6 == 0 && testCount - count >= 6;
        writeBaseTest(out, "", count++);
        if (isBlockStart) {
            out += "  tests:\n";
            writeDerivedTest(out, "  ", count++);
            out += "    tests:\n";
            writeDerivedTest(out, "    ", count++);
        }
    }
    return out;
}

} // namespace velmbench
