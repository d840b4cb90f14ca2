// The journal of calls at its limit: the most recent whole lines, the
// newest last, never more than the limit, through the class and through
// the control export at the library's own limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "journal.h"
#include "simroot.h"
#include "simulator.h"

using duvasim::Journal;
using duvasim::Simulator;
using velm::test::SimControl;
using velm::test::SimRoot;

namespace {

// "op(<number>, <padding>)\n": each line names its number.
std::string lineOf(int number, size_t padding)
{
    return "op(" + std::to_string(number) + ", " + std::string(padding, 'x') + ")\n";
}

struct SJournalRow {
    const char *name;
    size_t limit;
    size_t blockSize;
    size_t padding;
    int lines;
};

const SJournalRow JOURNAL_ROWS[] = {
    {"below the limit", 1000, 100, 5, 20},
    {"far past the limit", 1000, 100, 5, 5000},
    {"lines longer than a block", 1000, 16, 40, 300},
    {"a block as large as the limit", 1000, 1000, 7, 700},
    {"a line longer than the limit", 50, 10, 60, 5},
};

}  // namespace

TEST(SimJournalTest, KeepsTheMostRecentWholeLinesWithinItsLimit)
{
    for (const SJournalRow &row : JOURNAL_ROWS) {
        SCOPED_TRACE(row.name);
        Journal journal(row.limit, row.blockSize);
        std::vector<std::string> lines;
        for (int number = 0; number < row.lines; ++number) {
            lines.push_back(lineOf(number, row.padding));
            journal.append("op", std::to_string(number) + ", " + std::string(row.padding, 'x'));
        }
        const std::string text = journal.text();
        EXPECT_EQ(text.size(), journal.size());
        const size_t lineSize = lines.back().size();
        EXPECT_LE(text.size(), std::max(row.limit, lineSize));
        // The kept text is the lines from some line on, to the last one.
        std::string expected;
        size_t first = lines.size();
        while (first > 0 && expected.size() < text.size()) {
            expected = lines[--first] + expected;
        }
        EXPECT_EQ(expected, text);
        // Only whole blocks go: what is kept falls short of the limit by less
        // than a block and a line.
        const size_t all = lines.size() * lineSize;
        EXPECT_GE(text.size() + row.blockSize + lineSize, std::min(row.limit, all));
    }
}

TEST(SimJournalTest, ClearedJournalStartsAgainWithTheNextLine)
{
    Journal journal(200, 50);
    for (int number = 0; number < 100; ++number) {
        journal.append("op", std::to_string(number));
    }
    journal.clear();
    EXPECT_EQ("", journal.text());
    EXPECT_EQ(0u, journal.size());
    journal.append("next", "1, 2");
    EXPECT_EQ("next(1, 2)\n", journal.text());
}

TEST(SimJournalTest, ExportKeepsTheLibrarysMostRecentCallsAtItsLimit)
{
    SimControl sim;
    SimRoot root(sim);
    // Each call's line is about 40 bytes: the journal passes its limit
    // twice over.
    const int calls = static_cast<int>(2 * Simulator::JOURNAL_LIMIT / 40);
    for (int call = 0; call < calls; ++call) {
        root->GetLastMessage(static_cast<DWORD>(call), nullptr, 0);
    }
    const std::string journal = sim.journal();
    EXPECT_LE(journal.size(), Simulator::JOURNAL_LIMIT);
    EXPECT_GE(journal.size(), Simulator::JOURNAL_LIMIT - 2 * Simulator::JOURNAL_BLOCK);
    const std::string last = "Duvalink::GetLastMessage(" + std::to_string(calls - 1) + ", NULL, 0)\n";
    ASSERT_GE(journal.size(), last.size());
    EXPECT_EQ(last, journal.substr(journal.size() - last.size()));
    // It begins with a whole line, and the lines follow each other to the end.
    const std::string prefix = "Duvalink::GetLastMessage(";
    ASSERT_EQ(0u, journal.compare(0, prefix.size(), prefix));
    int expected = std::stoi(journal.substr(prefix.size()));
    size_t at = 0;
    while (at < journal.size()) {
        const std::string line = "Duvalink::GetLastMessage(" + std::to_string(expected) + ", NULL, 0)\n";
        ASSERT_EQ(0u, journal.compare(at, line.size(), line)) << "at byte " << at;
        at += line.size();
        ++expected;
    }
    EXPECT_EQ(calls, expected);
    sim.clearJournal();
    EXPECT_EQ("", sim.journal());
}
