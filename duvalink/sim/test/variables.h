// Test variables of an IDE instance beyond parameters and return values:
// handles of the variables that CreateVariable and CreateVariableEx make,
// and the persistent variables, which outlive test cases until they are
// deleted. Also how the test interface's expression flags and the IDE's
// display options shape an evaluation.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "duvalink.h"
#include "target/evaluator.h"

namespace duvasim {

class OptionTree;

namespace test {

struct TestCase;

struct PersistentVariable {
    std::string m_strType;       // as it was asked for
    uint32_t m_dwType = 0;       // in the evaluator's type table
    uint32_t m_dwSize = 0;
    uint32_t m_dwAlign = 1;
    uint32_t m_dwAddress = 0;    // 0 until controlPersistentVariablesInit gives it storage
    DWORD m_dwHandle = 0;
    bool m_isMarked = false;     // deleted, gone at controlPersistentVariablesApply
};

class Variables {
public:
    // Persistent variables take the upper part of the test-variable region.
    static constexpr uint32_t PERSISTENT_SIZE = 0x8000;

    // A variable made through a handle; test case 0 is a persistent one.
    struct Handle {
        DWORD m_dwTestCase = 0;
        std::string m_strName;
    };
    DWORD addHandle(DWORD testCase, const std::string &name);
    // Null for a handle never given out or already destroyed.
    const Handle *findHandle(DWORD handle) const;
    void dropHandle(DWORD handle) { m_handles.erase(handle); }
    // The handle of a test case's variable by name, or 0.
    DWORD handleOf(DWORD testCase, const std::string &name) const;

    PersistentVariable *findPersistent(const std::string &name);
    const std::map<std::string, PersistentVariable> &persistent() const { return m_persistent; }
    PersistentVariable &addPersistent(const std::string &name) { return m_persistent[name]; }
    // Gives storage to every persistent variable without; false when the
    // region is full (those that fit keep theirs).
    bool allocatePersistent(uint32_t base, uint32_t end);
    // Deletes the variable and its handle; its name stays known as deleted.
    void erasePersistent(const std::string &name);
    bool wasDeleted(const std::string &name) const { return m_deleted.count(name) != 0; }
    void clearPersistent();

    // The target's restarts, told by the instance's doors. A reset drops the
    // persistent variables, so that no test reads storage the reset cleared
    // as a value; their names stay known as deleted. A new download drops
    // them and their names, which belonged to the program before.
    void targetReset() { clearPersistent(); }
    void programLoaded();

    // The names test expressions see first: the test case's variables, then
    // the persistent variables that have storage.
    target::Evaluator::TestVariables scope(const TestCase *testCase) const;

private:
    std::map<DWORD, Handle> m_handles;
    DWORD m_dwNextHandle = 1;
    std::map<std::string, PersistentVariable> m_persistent;
    std::set<std::string> m_deleted;
    uint32_t m_dwNextPersistent = 0;
};

// The evaluator's rules for the flags of EvaluateExpression and
// ModifyExpression: efVagueFloatEqual compares floating values within the
// option "/IDE/Debug.Symbols.Format.VagueFloatPrecision", efIgnoreLocalScope
// skips the frame where the CPU stands; without a suffix, values show in
// hexadecimal when the option "/IDE/Debug.Symbols.Format.Hex" is on.
target::Evaluator::Rules rulesOf(DWORD flags, const OptionTree &options);

// Sets the evaluator's test variables and rules for one call and takes them
// back at its end. The variables of a test case that does not stand in its
// run, or stands in a stub, come before the frame the CPU holds (testCase
// may be null).
class EvaluationScope {
public:
    EvaluationScope(target::Evaluator &evaluator, const target::Evaluator::TestVariables &variables,
                    const target::Evaluator::Rules &rules, const TestCase *testCase);
    ~EvaluationScope();
    EvaluationScope(const EvaluationScope &) = delete;
    EvaluationScope &operator=(const EvaluationScope &) = delete;

private:
    target::Evaluator &m_evaluator;
    const target::Evaluator::TestVariables m_variables;
};

}  // namespace test
}  // namespace duvasim
