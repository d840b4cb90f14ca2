// The client's forwarders are the one door through which the controllers
// reach the operations of the debug and test interfaces. While a test run
// holds the target guard, the door refuses, to everybody but the run, every
// operation that changes what the target runs (downloads, resets, run
// control, test cases) before it reaches the library, and passes everything
// else. The table has one row for every operation of those interfaces, and
// for every operation code of RunControl, every action of Download and every
// code of Control, as the contract header lists them: a new one without a
// row fails the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "targetfixture.h"
#include "core/cduvalinkclientbeta.h"
#include "core/ctargetguard.h"

namespace velm {
namespace test {
namespace {

// Reads the header from the source tree while the test runs, so the list of shapes follows the
// header without being copied here. If the file cannot be opened the text is empty, and the
// expectation in block() then reports the missing declarations.
std::string contractHeader()
{
    std::ifstream file(std::string(VELM_SOURCE_DIR) + "/duvalink/include/duvalink.h");
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The text of the declaration that starts with opening, up to closing.
std::string block(const std::string &header, const std::string &opening, const std::string &closing = "};")
{
    const size_t start = header.find(opening);
    // An EXPECT, because ASSERT macros need a function that returns void. The next line therefore
    // has to cope with npos itself, and gives an empty text that yields no shapes.
    EXPECT_NE(std::string::npos, start) << opening;
    // The search for closing begins at start, so an earlier closing in the header does not count,
    // and the closing text itself is left out. If it is not found, the length becomes huge and
    // substr cuts it at the end of the header.
    return start == std::string::npos ? std::string() : header.substr(start, header.find(closing, start) - start);
}

// Returns what the first group of the pattern captured, for each match in the order of the text.
// The pattern must therefore contain a group. With "(\w+) = " the text "rStop = 1, rRun = 2" gives
// "rStop" and "rRun".
std::vector<std::string> matches(const std::string &text, const std::string &pattern)
{
    std::vector<std::string> found;
    const std::regex expression(pattern);
    // The iterator keeps references to the text and to the expression, so the expression has to be
    // a named local and not a temporary in this line.
    for (std::sregex_iterator it(text.begin(), text.end(), expression), end; it != end; ++it) {
        found.push_back((*it)[1]);
    }
    return found;
}

// Every shape of the three interfaces' operations, as the rows name them:
// "Interface::Operation", and for RunControl, Download and Control one per
// enumerator of their operation word (masks aside).
std::set<std::string> contractShapes()
{
    const std::string header = contractHeader();
    // The operations listed here do several things depending on a code word, and the guard treats
    // the codes differently. One row for the whole operation could not express that, so each is
    // split by the enumerators in its block.
    const std::map<std::string, std::string> expanded = {
        {"DuvalinkDebug::RunControl", block(header, "enum ERunControlFlags")},
        {"DuvalinkDebug2::Download", block(header, "enum EDownloadFlags")},
        {"DuvalinkTest::Control", block(header, "enum EControl")},
    };
    // Needs the same keys as the map above, because the lookup below uses at(), which throws for a
    // missing key. An enumerator without the prefix is not a code of the operation and gives no
    // shape.
    const std::map<std::string, std::string> prefixes = {
        {"DuvalinkDebug::RunControl", "r"}, {"DuvalinkDebug2::Download", "da"}, {"DuvalinkTest::Control", "control"}};
    std::set<std::string> shapes;
    for (const char *interface : {"DuvalinkDebug", "DuvalinkDebug2", "DuvalinkTest"}) {
        // The " : public" after the name keeps "DuvalinkDebug" from matching the class
        // DuvalinkDebug2. The text ends at the destructor, so an operation counts only if it is
        // declared before it.
        const std::string declaration =
            block(header, std::string("class ") + interface + " : public", std::string("~") + interface + "()");
        // Relies on the way the header is written: an operation is found only as "virtual HRESULT
        // Name(" with single spaces.
        for (const std::string &operation : matches(declaration, R"(virtual HRESULT (\w+)\()")) {
            const std::string name = std::string(interface) + "::" + operation;
            if (expanded.count(name) == 0) {
                shapes.insert(name);
                continue;
            }
            // Sees only enumerators with an explicit value and spaces around the equals sign. In
            // the enum of RunControl, "rReset = ..." becomes the shape
            // "DuvalinkDebug::RunControl(rReset)", which is also the spelling of the row's key.
            for (const std::string &code : matches(expanded.at(name), R"((\w+) = )")) {
                // A mask selects bits of the word and is not a code that could be called, so a
                // name containing "Mask" is dropped even if its prefix fits.
                if (code.compare(0, prefixes.at(name).size(), prefixes.at(name)) == 0 &&
                    code.find("Mask") == std::string::npos) {
                    shapes.insert(name + "(" + code + ")");
                }
            }
        }
    }
    return shapes;
}

class TargetGuardDoorTest : public TargetFixture {
protected:
    // Asks the client for its interface each time, so the calls of the rows take the same way as
    // those of the controllers, through the forwarders.
    DuvalinkDebug2 &debug() { return *m_connection->getClient()->getDuvalinkDebug2(); }
    DuvalinkTest &testInterface()
    {
        // The test interface is fetched through the derived client class. Casting to a reference
        // makes a client of another class fail with std::bad_cast here, where a pointer cast would
        // give null.
        return *dynamic_cast<CDuvalinkClientBeta &>(*m_connection->getClient()).getDuvalinkTest();
    }
};

// Works in three steps. The rows are first compared with the shapes of the header. Then a run is
// opened on the guard and each row is called, with two independent observations: the exception the
// caller gets, and the simulator's journal, which tells whether the library was reached. Finally
// the run is closed and calls that were refused before must arrive.
TEST_F(TargetGuardDoorTest, every_operation_that_changes_the_target_is_refused_before_it_reaches_the_library)
{
    load();
    // The locals from here on are arguments for the rows. The lambdas hold them by reference, so
    // they must stay in this scope as long as rows is used. Calls may write into them, and a row
    // that depends on a certain input value has to set it itself.
    char text[256] = {};
    BYTE bytes[8] = {};
    BYTE status[8] = {};
    BYTE area = 0;
    ADDRESS_64 address = 0;
    DWORD number = 0;
    ADDRESS_64 addresses[4] = {};
    SType type = {SType::tSigned, 32};
    SValue value = {};
    CCPUInfo cpuInfo = {};
    SCPUStatus cpuStatus = {};
    SDebugInfo2 info2 = {};
    SBatchAccessHeader batch = {};
    SDownloadConfig download = {};
    download.m_dwSize = sizeof(download);
    SStackUsage stack = {};

    // The flags are captured by value because the parameter is gone once this helper returns,
    // while the returned lambda lives on in the table. The two helpers below do the same with
    // their codes.
    auto runControl = [&](DWORD flags) { return [&, flags] { return debug().RunControl(flags, 0, 0); }; };
    auto downloadAction = [&](DWORD action) {
        return [&, action] { return debug().Download(action, text, sizeof(text), &download, nullptr, 0); };
    };
    auto control = [&](DWORD code) { return [&, code] { return testInterface().Control(code, 0); }; };
    struct Row {
        // Nothing is called while the table is built. The loop later ignores the HRESULT: what
        // counts is whether the call is refused and whether it reaches the library, so a row may
        // pass arguments that the library rejects.
        std::function<HRESULT()> call;
        // The refusal's operation; empty when the call passes.
        std::string refusedAs;
    };
    const std::string RC = "DuvalinkDebug::RunControl";
    const std::string DL = "DuvalinkDebug2::Download";
    const std::string CT = "DuvalinkTest::Control";
    // Keyed by the shape's name in exactly the spelling contractShapes() produces. A std::map is
    // walked in sorted order, so the rows do not run in the order in which they are written here,
    // and none may rely on another having run before it.
    const std::map<std::string, Row> rows = {
        {"DuvalinkDebug::GetInfo", {[&] { return debug().GetInfo(&cpuInfo); }, ""}},
        {"DuvalinkDebug::GetAddress",
         {[&] { return debug().GetAddress(0, "counter", &area, &address, &number, &type); }, ""}},
        {"DuvalinkDebug::GetSymbol", {[&] { return debug().GetSymbol(1, 0, 0, text, sizeof(text)); }, ""}},
        {"DuvalinkDebug::GetSourceAddress",
         {[&] {
              // The count is the capacity on the way in and the result on the way out. Other rows
              // share the variable, so it is set to the size of addresses right before the call.
              number = 4;
              return debug().GetSourceAddress(0, PROGRAM_NAME, 7, addresses, &number);
          },
          ""}},
        {"DuvalinkDebug::GetAddressSource",
         {[&] { return debug().GetAddressSource(0, 0, text, sizeof(text), &number); }, ""}},
        {"DuvalinkDebug::ReadMemory", {[&] { return debug().ReadMemory(0, 0, 0, 4, bytes, 1, status); }, ""}},
        {"DuvalinkDebug::WriteMemory",
         {[&] { return debug().WriteMemory(0, 0, addressOf("zero"), 4, bytes, 1, status); }, ""}},
        {"DuvalinkDebug::ReadRegister", {[&] { return debug().ReadRegister(0, "sp", &value, &type); }, ""}},
        {"DuvalinkDebug::WriteRegister", {[&] { return debug().WriteRegister(0, "r3", &value, &type); }, ""}},
        {"DuvalinkDebug::ReadValue", {[&] { return debug().ReadValue(0, 0, addressOf("zero"), &value, &type); }, ""}},
        {"DuvalinkDebug::WriteValue",
         {[&] { return debug().WriteValue(0, 0, addressOf("zero"), &value, &type); }, ""}},
        {"DuvalinkDebug::Evaluate",
         {[&] { return debug().Evaluate(0, "counter", text, sizeof(text), &value, &type); }, ""}},
        {"DuvalinkDebug::Modify", {[&] { return debug().Modify(0, "zero", text, sizeof(text), &value, &type); }, ""}},
        {"DuvalinkDebug::GetStatus", {[&] { return debug().GetStatus(0, &cpuStatus); }, ""}},
        {"DuvalinkDebug::SetBreakpoint",
         {[&] { return debug().SetBreakpoint(DuvalinkDebug::bClear | DuvalinkDebug::bAll, 0, 0, nullptr, 0); }, ""}},
        {RC + "(rNothing)", {runControl(DuvalinkDebug::rNothing), ""}},
        {RC + "(rReset)", {runControl(DuvalinkDebug::rReset), RC + "(rReset)"}},
        {RC + "(rResetAndRun)", {runControl(DuvalinkDebug::rResetAndRun), RC + "(rResetAndRun)"}},
        {RC + "(rDownload)", {runControl(DuvalinkDebug::rDownload), RC + "(rDownload)"}},
        {RC + "(rStop)", {runControl(DuvalinkDebug::rStop), RC + "(rStop)"}},
        {RC + "(rRun)", {runControl(DuvalinkDebug::rRun), RC + "(rRun)"}},
        {RC + "(rStep)", {runControl(DuvalinkDebug::rStep), RC + "(rStep)"}},
        {RC + "(rStepOver)", {runControl(DuvalinkDebug::rStepOver), RC + "(rStepOver)"}},
        {RC + "(rStepInst)", {runControl(DuvalinkDebug::rStepInst), RC + "(rStepInst)"}},
        {RC + "(rStepOverInst)", {runControl(DuvalinkDebug::rStepOverInst), RC + "(rStepOverInst)"}},
        {RC + "(rStepHigh)", {runControl(DuvalinkDebug::rStepHigh), RC + "(rStepHigh)"}},
        {RC + "(rStepOverHigh)", {runControl(DuvalinkDebug::rStepOverHigh), RC + "(rStepOverHigh)"}},
        {RC + "(rRunUntil)", {runControl(DuvalinkDebug::rRunUntil), RC + "(rRunUntil)"}},
        {RC + "(rRunUntilReturn)", {runControl(DuvalinkDebug::rRunUntilReturn), RC + "(rRunUntilReturn)"}},
        {RC + "(rGoto)", {runControl(DuvalinkDebug::rGoto), RC + "(rGoto)"}},
        {RC + "(rSnapshot)", {runControl(DuvalinkDebug::rSnapshot), ""}},
        {RC + "(rVerify)", {runControl(DuvalinkDebug::rVerify), ""}},
        {RC + "(rDownloadNoCode)", {runControl(DuvalinkDebug::rDownloadNoCode), RC + "(rDownloadNoCode)"}},
        {RC + "(rAttach)", {runControl(DuvalinkDebug::rAttach), RC + "(rAttach)"}},
        {RC + "(rDetach)", {runControl(DuvalinkDebug::rDetach), RC + "(rDetach)"}},
        {RC + "(rSlowRunOff)", {runControl(DuvalinkDebug::rSlowRunOff), RC + "(rSlowRunOff)"}},
        {RC + "(rSlowRunOn)", {runControl(DuvalinkDebug::rSlowRunOn), RC + "(rSlowRunOn)"}},
        // The fields, given with nothing to do: waiting for a stopped CPU
        // and the IDE's polling only look, the target's pins and its
        // connection change it.
        {RC + "(rWaitForStop)", {runControl(DuvalinkDebug::rWaitForStop), ""}},
        {RC + "(rWaitTimeout10s)", {runControl(DuvalinkDebug::rWaitForStop | DuvalinkDebug::rWaitTimeout10s), ""}},
        {RC + "(rWaitTimeout1s)", {runControl(DuvalinkDebug::rWaitForStop | DuvalinkDebug::rWaitTimeout1s), ""}},
        {RC + "(rWaitTimeout100s)", {runControl(DuvalinkDebug::rWaitForStop | DuvalinkDebug::rWaitTimeout100s), ""}},
        {RC + "(rWaitTimeoutInf)", {runControl(DuvalinkDebug::rWaitForStop | DuvalinkDebug::rWaitTimeoutInf), ""}},
        {RC + "(rPollingOff)", {runControl(DuvalinkDebug::rPollingOff), ""}},
        {RC + "(rPollingOn)", {runControl(DuvalinkDebug::rPollingOn), ""}},
        {RC + "(rTristateOff)", {runControl(DuvalinkDebug::rTristateOff), RC + "(rTristate)"}},
        {RC + "(rTristateOn)", {runControl(DuvalinkDebug::rTristateOn), RC + "(rTristate)"}},
        {RC + "(rTargetHWConnectOff)", {runControl(DuvalinkDebug::rTargetHWConnectOff), RC + "(rTargetHWConnect)"}},
        {RC + "(rTargetHWConnectOn)", {runControl(DuvalinkDebug::rTargetHWConnectOn), RC + "(rTargetHWConnect)"}},
        {"DuvalinkDebug2::GetInfo2", {[&] { return debug().GetInfo2(sizeof(info2), &info2); }, ""}},
        {"DuvalinkDebug2::BatchAccess", {[&] { return debug().BatchAccess(0, &batch, nullptr, nullptr); }, ""}},
        {"DuvalinkDebug2::WriteRunWaitRead",
         {[&] { return debug().WriteRunWaitRead(0, 0, 0, 0); }, "DuvalinkDebug2::WriteRunWaitRead"}},
        {DL + "(daDownload)", {downloadAction(DuvalinkDebug2::daDownload), DL + "(daDownload)"}},
        {DL + "(daDLFromList)", {downloadAction(DuvalinkDebug2::daDLFromList), DL + "(daDLFromList)"}},
        {DL + "(daAddToList)", {downloadAction(DuvalinkDebug2::daAddToList), ""}},
        {DL + "(daGet)", {downloadAction(DuvalinkDebug2::daGet), ""}},
        {DL + "(daRemove)", {downloadAction(DuvalinkDebug2::daRemove | 7), ""}},
        {DL + "(daRemoveAll)", {downloadAction(DuvalinkDebug2::daRemoveAll | DuvalinkDebug2::dListTarget), ""}},
        {"DuvalinkDebug2::Core", {[&] { return debug().Core(2, 0, text, sizeof(text)); }, ""}},
        {"DuvalinkDebug2::SetBreakpointCond",
         {[&] {
              return debug().SetBreakpointCond(DuvalinkDebug::bClear | DuvalinkDebug::bAll, 0, 0, nullptr, 0, 0,
                                                nullptr);
          },
          ""}},
        {"DuvalinkDebug2::CodeCacheOp", {[&] { return debug().CodeCacheOp(0, nullptr, 0, 0, nullptr, nullptr); }, ""}},
        {"DuvalinkDebug2::StackUsage", {[&] { return debug().StackUsage(0, &stack); }, ""}},
        {"DuvalinkTest::GetLastError", {[&] { return testInterface().GetLastError(0, &number, text, sizeof(text)); }, ""}},
        {"DuvalinkTest::CreateTestCase",
         {[&] { return testInterface().CreateTestCase(&number, "square"); }, "DuvalinkTest::CreateTestCase"}},
        {"DuvalinkTest::DestroyTestCase",
         {[&] { return testInterface().DestroyTestCase(1); }, "DuvalinkTest::DestroyTestCase"}},
        {"DuvalinkTest::CreateParameter",
         {[&] { return testInterface().CreateParameter(1, 0, "x", "2"); }, "DuvalinkTest::CreateParameter"}},
        {"DuvalinkTest::CreateReturnValue",
         {[&] { return testInterface().CreateReturnValue(1, "rv"); }, "DuvalinkTest::CreateReturnValue"}},
        {"DuvalinkTest::CreateVariable",
         {[&] { return testInterface().CreateVariable(&number, "v", "int"); }, "DuvalinkTest::CreateVariable"}},
        {"DuvalinkTest::DestroyVariable",
         {[&] { return testInterface().DestroyVariable(1); }, "DuvalinkTest::DestroyVariable"}},
        {"DuvalinkTest::CreateStub",
         {[&] { return testInterface().CreateStub(&number, "square"); }, "DuvalinkTest::CreateStub"}},
        {"DuvalinkTest::DestroyStub", {[&] { return testInterface().DestroyStub(1); }, "DuvalinkTest::DestroyStub"}},
        {"DuvalinkTest::CreateStubParameter",
         {[&] { return testInterface().CreateStubParameter(1, 0, "x"); }, "DuvalinkTest::CreateStubParameter"}},
        {"DuvalinkTest::CreateStubReturnValue",
         {[&] { return testInterface().CreateStubReturnValue(1, "r"); }, "DuvalinkTest::CreateStubReturnValue"}},
        {"DuvalinkTest::EvaluateExpression",
         {[&] { return testInterface().EvaluateExpression(0, "counter", text, sizeof(text)); }, ""}},
        {"DuvalinkTest::ModifyExpression",
         {[&] { return testInterface().ModifyExpression(0, "zero", text, sizeof(text), "0"); }, ""}},
        {CT + "(controlReset)", {control(DuvalinkTest::controlReset), CT + "(controlReset)"}},
        {CT + "(controlTestCaseInit)", {control(DuvalinkTest::controlTestCaseInit), CT + "(controlTestCaseInit)"}},
        {CT + "(controlTestCaseClean)", {control(DuvalinkTest::controlTestCaseClean), CT + "(controlTestCaseClean)"}},
        {CT + "(controlTestCaseRun)", {control(DuvalinkTest::controlTestCaseRun), CT + "(controlTestCaseRun)"}},
        {CT + "(controlTestCaseAbort)", {control(DuvalinkTest::controlTestCaseAbort), CT + "(controlTestCaseAbort)"}},
        {CT + "(controlTestCasePause)", {control(DuvalinkTest::controlTestCasePause), CT + "(controlTestCasePause)"}},
        {CT + "(controlTestCaseSetDebugMode)",
         {control(DuvalinkTest::controlTestCaseSetDebugMode), CT + "(controlTestCaseSetDebugMode)"}},
        {CT + "(controlTestBatchBegin)", {control(DuvalinkTest::controlTestBatchBegin), CT + "(controlTestBatchBegin)"}},
        {CT + "(controlTestBatchEnd)", {control(DuvalinkTest::controlTestBatchEnd), CT + "(controlTestBatchEnd)"}},
        {CT + "(controlPersistentVariablesInit)",
         {control(DuvalinkTest::controlPersistentVariablesInit), CT + "(controlPersistentVariablesInit)"}},
        {CT + "(controlPersistentVariablesClean)",
         {control(DuvalinkTest::controlPersistentVariablesClean), CT + "(controlPersistentVariablesClean)"}},
        {CT + "(controlPersistentVariablesApply)",
         {control(DuvalinkTest::controlPersistentVariablesApply), CT + "(controlPersistentVariablesApply)"}},
        {CT + "(controlSystemTest)", {control(DuvalinkTest::controlSystemTest), CT + "(controlSystemTest)"}},
        {CT + "(controlSystemTestInit)", {control(DuvalinkTest::controlSystemTestInit), CT + "(controlSystemTestInit)"}},
        {CT + "(controlSystemTestClean)",
         {control(DuvalinkTest::controlSystemTestClean), CT + "(controlSystemTestClean)"}},
        {CT + "(controlSystemTestRun)", {control(DuvalinkTest::controlSystemTestRun), CT + "(controlSystemTestRun)"}},
        {CT + "(controlSystemTestStop)", {control(DuvalinkTest::controlSystemTestStop), CT + "(controlSystemTestStop)"}},
        {"DuvalinkTest::GetStatus",
         {[&] { return testInterface().GetStatus(DuvalinkTest::sfTestCase, 1, &number); }, ""}},
        {"DuvalinkTest::CreateRealtimeStub",
         {[&] { return testInterface().CreateRealtimeStub(&number, "square"); }, "DuvalinkTest::CreateRealtimeStub"}},
        {"DuvalinkTest::CreateUserStub",
         {[&] { return testInterface().CreateUserStub(&number, "square", "divide"); }, "DuvalinkTest::CreateUserStub"}},
        {"DuvalinkTest::GetInfo", {[&] { return testInterface().GetInfo(0, &number, text, sizeof(text)); }, ""}},
        {"DuvalinkTest::CreateVariableEx",
         {[&] { return testInterface().CreateVariableEx(DuvalinkTest::cvePersistentVariable, &number, "p", "int"); },
          "DuvalinkTest::CreateVariableEx"}},
        {"DuvalinkTest::DeleteVariableEx",
         {[&] { return testInterface().DeleteVariableEx(DuvalinkTest::dvePersistentVariable, "p"); },
          "DuvalinkTest::DeleteVariableEx"}},
        {"DuvalinkTest::SetTestCaseTimeOut",
         {[&] { return testInterface().SetTestCaseTimeOut(100); }, "DuvalinkTest::SetTestCaseTimeOut"}},
        {"DuvalinkTest::CreateStubEx",
         {[&] { return testInterface().CreateStubEx(0, "square", &number); }, "DuvalinkTest::CreateStubEx"}},
    };

    // Only the keys are needed for the comparison. Two sets are compared instead of two counts, so
    // an operation that was renamed in the header shows up although the number of rows still fits,
    // and the failure prints the names.
    std::set<std::string> rowNames;
    for (const auto &row : rows) {
        rowNames.insert(row.first);
    }
    // Not an ASSERT: with a missing row the existing rows are still tried against the guard.
    EXPECT_EQ(contractShapes(), rowNames) << "every shape of the contract has its row, and every row a shape";

    // A run of another thread holds the guard; this thread is not that run.
    CTargetGuard &guard = m_connection->getClient()->getTargetGuard();
    // Its address is what stands for the run: the same pointer is given to beginRun() here and to
    // endRun() below. The value 0 plays no part.
    const int owner = 0;
    // The thread only opens the run and has ended when join() returns. The run stays open until
    // endRun(), so the calls below are made during a run that this thread did not begin. The name
    // is passed with return type and parentheses, while the refusal is expected to report the
    // plain "velm::CTestCase::runTest".
    std::thread([&] { guard.beginRun(&owner, "void velm::CTestCase::runTest()"); }).join();
    for (const auto &row : rows) {
        SCOPED_TRACE(row.first);
        // Cleared for each row, because rows of the same operation share one name in the journal.
        // Otherwise the call left by "RunControl(rNothing)", which passes, would make the refused
        // "RunControl(rReset)" look as if it had reached the library.
        m_sim.clearJournal();
        // The library's name of the operation: the row's without the code.
        const std::string operation = row.first.substr(0, row.first.find('('));
        // Only the guard's kind of exception is expected here. Another type leaves the loop and
        // fails the test.
        try {
            row.second.call();
            // Reached only if the call returned, which is right just for rows without a refusal
            // name. The opposite mistake, a refusal of a row that should pass, fails in the
            // handler, where the reported operation is compared with the empty name.
            EXPECT_EQ("", row.second.refusedAs) << "not refused";
        } catch (const IllegalStateException &e) {
            EXPECT_EQ(CTargetGuard::MSG_TEST_RUNNING, e.getDescription());
            // The reported name can differ from the row's key, which is why the row stores it.
            // Both rTristateOff and rTristateOn are refused as
            // "DuvalinkDebug::RunControl(rTristate)", named after the field and not after the
            // value.
            EXPECT_EQ(row.second.refusedAs, dataItem(e, "operation"));
            EXPECT_EQ("velm::CTestCase::runTest", dataItem(e, "runningCall"));
        }
        // The added parenthesis ends the name. Without it "DuvalinkTest::CreateStub" would also be
        // found in an entry of CreateStubEx, and "DuvalinkDebug::GetAddress" in one of
        // GetAddressSource.
        const bool isReached = m_sim.journal().find(operation + "(") != std::string::npos;
        // Being refused and reaching the library must exclude each other. This catches a forwarder
        // that throws the right exception but has already passed the call on, which the handler
        // above cannot see.
        EXPECT_EQ(row.second.refusedAs.empty(), isReached) << "reached the library";
    }
    // Has to come before the calls below, which would be refused as long as the run is open.
    guard.endRun(&owner);

    // Without a run every shape reaches the library.
    m_sim.clearJournal();
    // Two rows that were refused above, one from each interface, are called again unchanged. They
    // show that the refusals came from the open run and not from the arguments or the state of the
    // simulator.
    rows.at(RC + "(rReset)").call();
    rows.at("DuvalinkTest::CreateTestCase").call();
    // The text stops after the first argument, so the check fixes the operation and the start of
    // its flags and leaves the remaining arguments open.
    EXPECT_NE(std::string::npos, m_sim.journal().find("DuvalinkDebug::RunControl(0x1"));
    EXPECT_NE(std::string::npos, m_sim.journal().find("DuvalinkTest::CreateTestCase("));
}

// The door holds only if nothing else in the system reaches the library's
// own debug or test interface: every source but the client's is searched
// for a way around its getters.
TEST(TargetGuardDoorSourcesTest, the_system_reaches_the_debug_and_test_interfaces_only_through_the_client)
{
    // Looks for the interface identifiers and for the names behind the client's getters. The \b
    // after the identifiers keeps longer names from matching, while m_pRealDebug has none, so a
    // name such as m_pRealDebug2 is caught as well. It is a plain text search: a mention in a
    // comment or a string counts too.
    const std::regex wayAround(R"(IID_Duvalink(Debug2?|Test)\b|getInner\s*\(|m_pRealDebug|m_pTest\b)");
    std::vector<std::string> found;
    int searched = 0;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(std::string(VELM_SOURCE_DIR) + "/src")) {
        const std::string name = entry.path().filename().string();
        const std::string extension = entry.path().extension().string();
        // Calling rfind with position 0 tests whether the name starts with the prefix. It exempts
        // the client's sources by file name, in whatever folder they are, so a new file whose name
        // begins this way is not searched either.
        if ((extension != ".cpp" && extension != ".h") || name.rfind("cduvalinkclient", 0) == 0) {
            continue;
        }
        std::ifstream file(entry.path());
        std::string line;
        // Counts from 1, so that an entry of found reads as path, line number and text and can be
        // looked up directly.
        for (int number = 1; std::getline(file, line); ++number) {
            if (std::regex_search(line, wayAround)) {
                found.push_back(entry.path().string() + ":" + std::to_string(number) + ": " + line);
            }
        }
        ++searched;
    }
    // Guards against a search that passes because it saw nothing. If the walk met only a few
    // sources, found would be empty as well and the last check would mean little.
    EXPECT_GT(searched, 100);
    // Compared with an empty vector instead of asking for empty(), so that a failure prints the
    // lines that were found.
    EXPECT_EQ(std::vector<std::string>(), found);
}

}  // namespace
}  // namespace test
}  // namespace velm
