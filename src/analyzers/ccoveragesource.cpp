/*
 * Translates marker texts through a fixed table and guards the list of instruction lines, so that
 * bad texts, indexes and null pointers end in exceptions.
 */
#include "analyzers/ccoveragesource.h"

#include "core/iexception.h"

namespace velm {

namespace {

const char *const SUBSCRIPT_ERROR = "invalid vector<T> subscript";

struct SMarkerText {
    const char *text;
    CCoverageSource::ESrcLineCoverageMarkers marker;
};

const SMarkerText MARKER_TEXTS[] = {
    {"0e", CCoverageSource::EAreaExecuted},
    {"0n", CCoverageSource::EAreaNotExecuted},
    {"0m", CCoverageSource::EAreaPartiallyExecuted},
    {"1b", CCoverageSource::EConditionBoth},
    {"1m", CCoverageSource::EMixedStateOfMultipleConditions},
    {"1n", CCoverageSource::EConditionNotExecuted},
    {"1nt", CCoverageSource::EConditionWasNeverTrue},
    {"1t", CCoverageSource::EConditionWasAlwaysTrue},
    {"r", CCoverageSource::EOutOfange},
    {"e", CCoverageSource::EEmpty}};

} // namespace

// A new line counts as executed until setCoverageMarker says otherwise.
CCoverageSource::CCoverageSource() : m_sourceLineNumber(0), m_coverageMarker(EAreaExecuted)
{
}

CCoverageSource::ESrcLineCoverageMarkers CCoverageSource::markerStr2Enum(const std::string &marker)
{
    // Whole strings are compared, so the order of the table does not matter: "1nt" passes by the
    // entry "1n" and matches its own.
    for (const SMarkerText &entry : MARKER_TEXTS) {
        if (marker == entry.text)
            return entry.marker;
    }
    throw VELM_EXC(IllegalArgumentException, "Invalid marker for source coverage!")
        .addData("marker", marker);
}

CCoverageSourceSPtr CCoverageSource::getAsmOpCodeInfo(int index) const
{
    // With three instructions the indexes 0 to 2 pass; -1 and 3 throw. The negative test must come
    // before the cast to size_t.
    if (index < 0 || index >= getNumAsmOpCodes())
        throw VELM_EXC(IndexOutOfBoundsException, SUBSCRIPT_ERROR)
            .addData("index", index)
            .addData("size", getNumAsmOpCodes());
    return m_instructionLines[static_cast<size_t>(index)];
}

void CCoverageSource::addAsmOpCodeInfo(const CCoverageSourceSPtr &instruction)
{
    // Null is refused here, so getAsmOpCodeInfo never hands out a null pointer.
    if (!instruction)
        VELM_THROW(IllegalArgumentException, "Instruction line to add is missing!");
    m_instructionLines.push_back(instruction);
}

} // namespace velm
