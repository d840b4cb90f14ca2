/*
 * Turns two sections of a result, the output and the errors of its script functions, into one YAML
 * text built in memory, and defines the strings that key those sections.
 */
#include "results/ctestresultbase.h"

#include <sstream>

#include "yaml/cyamlemitter.h"

namespace velm {

const std::string CTestResultBase::SE_INIT_SEQ = "initSequence";
const std::string CTestResultBase::SE_INIT_TARGET = "initTarget";
const std::string CTestResultBase::SE_INIT_FUNC = "initFunc";
const std::string CTestResultBase::SE_END_FUNC = "endFunc";
const std::string CTestResultBase::SE_RESTORE_TARGET = "restoreTarget";
const std::string CTestResultBase::SE_STUB = "stub";
const std::string CTestResultBase::SE_TEST_POINT = "testPoint";
const std::string CTestResultBase::SE_FILTER = "filter";
const std::string CTestResultBase::SE_GROUP_INIT_FUNC = "groupInitFunc";
const std::string CTestResultBase::SE_GROUP_END_FUNC = "groupEndFunc";

CTestResultBase::CTestResultBase(const CTestBaseSPtr &parent, const SClassTables &tables)
    : CTestBase(parent, tables)
{
}

CTestResultBase::~CTestResultBase() = default;

std::string CTestResultBase::scriptResultsText(int outputSection, int errorSection)
{
    std::ostringstream out;
    // The emitter writes into out, so out is declared first and outlives it.
    IEmitterSPtr emitter = std::make_shared<CYAMLEmitter>(out);
    emitter->startStream();
    emitter->startDocument(true);
    // Start and end calls must nest: stream, document, sequence. Both sections are written inside
    // the one sequence, output before errors.
    emitter->sequenceStart(IEmitter::EYAML_BLOCK_STYLE);
    serializeSection(emitter, outputSection);
    serializeSection(emitter, errorSection);
    emitter->sequenceEnd();
    emitter->endDocument(true);
    emitter->endStream();
    // Taken after endStream(), once everything opened has been closed.
    return out.str();
}

} // namespace velm
