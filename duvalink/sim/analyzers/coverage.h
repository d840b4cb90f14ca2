// Coverage of an analyzer document: what the CPU's counting run mode counted
// while the document recorded with a coverage trigger, kept per instruction
// slot with the identity of the program it ran; the saved form of those
// counts, merging a saved document into another, and the export writer
// (XML in the reader's vocabulary, and HTML, Text, CSV and GCOV as plain
// text of the same statistics).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace duvasim {

struct Document;

namespace target {
class Cpu;
struct Program;
}  // namespace target

// What ran at one instruction: how often it executed and, for a
// conditional branch, how often the register it tests was non-zero (true)
// or zero (false).
struct SlotCount {
    uint64_t m_llCount = 0;
    uint64_t m_llTrue = 0;
    uint64_t m_llFalse = 0;
};

struct CoverageRecording {
    // The document is recording and its active trigger has coverage.
    bool m_isCounting = false;
    // programIdentity() of the program that ran; empty before any count.
    std::string m_strProgram;
    // By instruction address; only addresses that ran.
    std::map<uint32_t, SlotCount> m_slots;

    bool empty() const { return m_strProgram.empty(); }
    void clear()
    {
        m_strProgram.clear();
        m_slots.clear();
    }
};

// A text naming a compiled program by its code: equal for the same code.
std::string programIdentity(const target::Program &program);

// Adds what the CPU counted since the last call to every recording given
// and clears the CPU's counts.
void takeCounts(target::Cpu &cpu, const target::Program *program, const std::vector<CoverageRecording *> &into);

// Whether the document's active trigger asks for coverage.
bool isCoverageTrigger(const Document &document);

// Whether every area that the active trigger's custom scope includes names
// something of the program (a function, module, folder or image); false and
// the reason for the first that names nothing. Without a program, or with
// another scope, there is nothing to check.
bool checkCoverageAreas(const Document &document, const target::Program *program, std::string &error);

// The lines of the [Recording] section that keep the counts, and reading
// one such line back (false and the reason when the value does not fit;
// isKnown false when the key is not one of them).
std::string coverageLines(const CoverageRecording &recording);
bool readCoverageLine(const std::string &key, const std::string &value, CoverageRecording &recording, bool &isKnown,
                      std::string &error);

// Adds the counts of a saved document's text into the recording; false and
// the reason when the text is no saved document, holds no coverage, or was
// recorded on another program than the recording's (or, for an empty
// recording, than loadedProgram when that is not empty).
bool mergeCoverage(CoverageRecording &into, const std::string &savedText, const std::string &loadedProgram,
                   std::string &error);

// The export of a document's coverage in the format of its
// "Coverage.Export.Format" option to the text; false and the reason when it
// can not be made. Relative module names resolve against the workspace's
// folder to read the source lines' text (a module that can not be read has
// no line texts).
bool coverageExport(const Document &document, const target::Program &program, const std::string &workspace,
                    std::string &text, std::string &error);

// The coverage export formats: the names daSetExportFormat and the format
// option take.
bool isCoverageFormat(const std::string &format);

}  // namespace duvasim
