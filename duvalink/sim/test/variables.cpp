/*
 * Looks after variable handles and persistent variables, and prepares the evaluator to see test
 * variables. A persistent variable has address 0 until allocatePersistent places it, and scope
 * shows it to expressions only from then on, next to the variables of a test case. EvaluationScope
 * lends such a set and the rules to an evaluator for its own lifetime. Loading a program drops the
 * persistent variables and the record of deleted names.
 */
#include "variables.h"

#include <algorithm>

#include "options.h"
#include "testcases.h"

namespace duvasim {
namespace test {

namespace {

const char OPTION_HEX[] = "/IDE/Debug.Symbols.Format.Hex";
const char OPTION_VAGUE_FLOAT[] = "/IDE/Debug.Symbols.Format.VagueFloatPrecision";

}  // namespace

DWORD Variables::addHandle(DWORD testCase, const std::string &name)
{
    const DWORD handle = m_dwNextHandle++;
    m_handles[handle] = Handle{testCase, name};
    return handle;
}

const Variables::Handle *Variables::findHandle(DWORD handle) const
{
    auto found = m_handles.find(handle);
    return found != m_handles.end() ? &found->second : nullptr;
}

DWORD Variables::handleOf(DWORD testCase, const std::string &name) const
{
    for (const auto &entry : m_handles) {
        if (entry.second.m_dwTestCase == testCase && entry.second.m_strName == name) {
            return entry.first;
        }
    }
    return 0;
}

PersistentVariable *Variables::findPersistent(const std::string &name)
{
    auto found = m_persistent.find(name);
    return found != m_persistent.end() ? &found->second : nullptr;
}

// Places the variables that have no address yet, so it can be called again after new ones are
// added. On false those placed so far keep their addresses and the rest stay at 0.
bool Variables::allocatePersistent(uint32_t base, uint32_t end)
{
    // Covers the first call and the restart at 0 after the last variable was erased.
    if (m_dwNextPersistent < base) {
        m_dwNextPersistent = base;
    }
    for (auto &entry : m_persistent) {
        PersistentVariable &variable = entry.second;
        if (variable.m_dwAddress != 0) {
            continue;
        }
        const uint32_t step = std::max<uint32_t>(variable.m_dwAlign, 4);
        // With the next position at 21 and alignment 8 this gives 24; a size of 10 then moves the
        // position to 34.
        const uint32_t address = (m_dwNextPersistent + step - 1) / step * step;
        if (address >= end || end - address < variable.m_dwSize) {
            return false;
        }
        variable.m_dwAddress = address;
        m_dwNextPersistent = address + variable.m_dwSize;
    }
    return true;
}

void Variables::erasePersistent(const std::string &variableName)
{
    const std::string name = variableName;  // may be the key erased below
    auto found = m_persistent.find(name);
    if (found == m_persistent.end()) {
        return;
    }
    // The variable's handle goes with it, so findHandle gives null for it afterwards.
    m_handles.erase(found->second.m_dwHandle);
    m_persistent.erase(found);
    m_deleted.insert(name);
    // Storage is handed out in order; once none is in use it starts again.
    if (m_persistent.empty()) {
        m_dwNextPersistent = 0;
    }
}

void Variables::clearPersistent()
{
    // Erasing one by one also removes the handles and records each name as deleted.
    while (!m_persistent.empty()) {
        erasePersistent(m_persistent.begin()->first);
    }
}

void Variables::programLoaded()
{
    // Must come before the clear below, because it adds the erased names to m_deleted.
    clearPersistent();
    m_deleted.clear();
}

target::Evaluator::TestVariables Variables::scope(const TestCase *testCase) const
{
    target::Evaluator::TestVariables variables;
    if (testCase != nullptr) {
        variables = testCase->m_variables;
    }
    // Added after the test case's own variables: insert leaves an existing entry alone, so a test
    // case's variable hides a persistent one of the same name.
    for (const auto &entry : m_persistent) {
        if (entry.second.m_dwAddress != 0) {
            variables.insert(std::make_pair(entry.first, std::make_pair(entry.second.m_dwType, entry.second.m_dwAddress)));
        }
    }
    return variables;
}

target::Evaluator::Rules rulesOf(DWORD flags, const OptionTree &options)
{
    target::Evaluator::Rules rules;
    DWORD isHex = 0;
    // An option that cannot be read counts as off.
    rules.m_isHex = options.getInteger(OPTION_HEX, '.', isHex).ok() && isHex != 0;
    if ((flags & DuvalinkTest::efVagueFloatEqual) != 0) {
        double precision = 0;
        // A failed read, a negative value or NaN gives 0: -0.5, for example, fails the comparison.
        rules.m_dVagueFloatPrecision =
            options.getFloat(OPTION_VAGUE_FLOAT, '.', precision).ok() && precision >= 0 ? precision : 0;
    }
    rules.m_isIgnoreLocalScope = (flags & DuvalinkTest::efIgnoreLocalScope) != 0;
    return rules;
}

// The evaluator is given a pointer to m_variables, so this object must live until the evaluation
// is over.
EvaluationScope::EvaluationScope(target::Evaluator &evaluator, const target::Evaluator::TestVariables &variables,
                                 const target::Evaluator::Rules &rules, const TestCase *testCase)
    : m_evaluator(evaluator), m_variables(variables)
{
    // A stub's function has not run: its frame holds nothing of its own,
    // and the stub's parameters and return value are the test's variables.
    m_evaluator.setTestVariables(&m_variables, testCase != nullptr && (!testCase->m_hasCallerContext ||
                                                                       testCase->m_eState == DuvalinkTest::stateStub));
    m_evaluator.setRules(rules);
}

EvaluationScope::~EvaluationScope()
{
    // Sets no variables and default rules, not what was there before, so two scopes on one
    // evaluator must not be nested.
    m_evaluator.setTestVariables(nullptr);
    m_evaluator.setRules(target::Evaluator::Rules());
}

}  // namespace test
}  // namespace duvasim
