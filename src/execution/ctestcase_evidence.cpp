// The target's evidence that a stop or an end is the test's own: the target
// is the one the test's execution began on (no reset, no download since),
// the IDE's test case is the run's, and its end, if it came to one, was its
// function's return (no client set the PC or the stack there). Another client of the same IDE (a
// second connection, another process, the IDE's user) can reset the target
// or download a program while a test runs; the run's own connection refuses
// such calls, other connections do not.
#include "execution/ctestcase.h"

#include <cstring>

#include "controllers/ctestcasecontroller.h"
#include "core/cduvalinkclientbeta.h"
#include "core/iexception.h"

namespace velm {

const char *const CTestCase::MSG_TARGET_RESTARTED =
    "The target was reset or a program was downloaded while the test ran: the test did not run to its own end!";
const char *const CTestCase::MSG_TEST_CASE_REPLACED =
    "The IDE's test case is no longer the test's own: another client made or ran a test case while the test ran!";
const char *const CTestCase::MSG_END_NOT_RETURNED =
    "The target came to the test's end other than by its function's return: the test did not run to its own end!";

namespace {

const char MSG_INFO_FAILED[] = "Reading the test interface's information failed!";
const DWORD INFO_TEXT_SIZE = 1000;

}  // namespace

DWORD CTestCase::readTestInfo(DuvalinkTest::EInfo item, std::string &text)
{
    CDuvalinkClientBeta *client = dynamic_cast<CDuvalinkClientBeta *>(m_connectionMgr->getClient());
    DuvalinkTest *test = client != nullptr ? client->getDuvalinkTest() : nullptr;
    if (test == nullptr) {
        VELM_THROW(IOException, WrapperBase::MSG_NO_TEST);
    }
    DWORD value = 0;
    char buffer[INFO_TEXT_SIZE] = {};
    const HRESULT result = test->GetInfo(item, &value, buffer, INFO_TEXT_SIZE);
    // The texts of a failure are made only for one: the run reads the
    // information at every stop it serves and at its end.
    if (result != 0) {
        CTestCaseController::verifyRetVal(test, static_cast<unsigned long>(result), MSG_INFO_FAILED,
                                          m_testCtrl ? m_testCtrl->getTestCaseHandle() : 0,
                                          "info " + std::to_string(item));
    }
    text.assign(buffer, strnlen(buffer, INFO_TEXT_SIZE));
    return value;
}

bool CTestCase::readTestNumber(DuvalinkTest::EInfo item, DWORD &value)
{
    CDuvalinkClientBeta *client = dynamic_cast<CDuvalinkClientBeta *>(m_connectionMgr->getClient());
    DuvalinkTest *test = client != nullptr ? client->getDuvalinkTest() : nullptr;
    char text[1] = {};
    return test != nullptr && test->GetInfo(item, &value, text, sizeof text) == 0;
}

void CTestCase::requireOwnTarget(DWORD state)
{
    // Served at every stop: while the library's change count stays, none of
    // the three answers below changed since they were last found right.
    DWORD before = 0;
    const bool isCounted = readTestNumber(DuvalinkTest::infoChanges, before);
    if (isCounted && m_isChangeCountKnown && before == m_changeCount) {
        return;
    }
    const std::string status = CTestCaseController::testState2str(static_cast<DuvalinkTest::EState>(state));
    if (m_isTargetGenerationKnown) {
        std::string change;
        if (readTestInfo(DuvalinkTest::infoTargetGeneration, change) != m_targetGeneration) {
            VELM_THROW(IllegalStateException, MSG_TARGET_RESTARTED)
                .addData("targetChange", change)
                .addData("testID", m_testSpec->getTestId())
                .addData("testStatus", status);
        }
    }
    std::string function;
    const DWORD current = readTestInfo(DuvalinkTest::infoTestCase, function);
    const DWORD own = m_testCtrl->getTestCaseHandle();
    if (current != own) {
        VELM_THROW(IllegalStateException, MSG_TEST_CASE_REPLACED)
            .addData("ideTestCase", std::to_string(current) + (function.empty() ? "" : " (" + function + ")"))
            .addData("testCase", std::to_string(own))
            .addData("testID", m_testSpec->getTestId())
            .addData("testStatus", status);
    }
    std::string runEnd;
    if (readTestInfo(DuvalinkTest::infoRunEnd, runEnd) != 0) {
        VELM_THROW(IllegalStateException, MSG_END_NOT_RETURNED)
            .addData("runEnd", runEnd)
            .addData("testID", m_testSpec->getTestId())
            .addData("testStatus", status);
    }
    // The count stands for what was found only when it did not move while
    // the answers were read.
    DWORD after = 0;
    m_isChangeCountKnown = isCounted && m_isTargetGenerationKnown &&
                           readTestNumber(DuvalinkTest::infoChanges, after) && after == before;
    m_changeCount = before;
}

}  // namespace velm
