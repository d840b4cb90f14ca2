/*
 * Checks the base of the controllers: how it turns result codes into exceptions, reads and
 * compares the IDE's version, and hands out the IDE's interfaces. The fixture connects a manager
 * to a simulated instance, and each test builds a controller on that connection, which already
 * queries the version in its constructor. Failures are injected through the simulator, either as a
 * stored last message or as a code for the next call, and the resulting exception is examined for
 * class, text and data. A second group works with a null or never connected manager, and the last
 * tests compare an orderly disconnect with a lost connection.
 */
#include "core/wrapperbase.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

#include "core/ccorvaneversion.h"
#include "core/cduvalinkclient.h"
#include "core/connectionmgr.h"
#include "duvalink.h"
#include "../support/exceptioncheck.h"
#include "../support/simcontrol.h"

namespace velm {
namespace {

using test::ScopedEnv;
using test::SimControl;
using testsupport::catchFrom;

const char IDE_MESSAGE[] = "Target is not halted";

// Shows the version that the base read, which only controllers see.
class VersionProbe : public WrapperBase {
public:
    using WrapperBase::WrapperBase;
    // The version pointer can be null, which shows as "none" so that a comparison fails with
    // readable text.
    std::string version() const { return m_corvaneVersion ? m_corvaneVersion->toString() : "none"; }
};

// A controller base on a connection to a simulated IDE instance.
class WrapperBaseTest : public ::testing::Test {
protected:
    // The version has to be set before a test builds its controller, because the constructor reads
    // it. 9.12.288 is the value the version tests below count on.
    void SetUp() override
    {
        m_ide = m_sim.createInstance("/work/ws/app.xjrf", "ide1");
        m_sim.setIDEVersion(9, 12, 288);
        m_connection = std::make_shared<ConnectionMgr>(m_sim.folder());
        m_connection->connect(m_ide.processId);
    }

    // The connection is declared after the simulator and so is released before it.
    SimControl m_sim;
    ScopedEnv m_noPid{"DUVALINK_SHAREDMEM_PID"};
    ScopedEnv m_noPort{"DUVALINK_TCP_PORT"};
    SimControl::InstanceIds m_ide{};
    ConnectionMgrSPtr m_connection;
};

// One result code with the outcome expected from throwException(). The class is held as a pointer
// to its type_info, which lives as long as the program, so the rows can sit in a constant table.
struct CodeCase {
    HRESULT code;
    // Only the part that depends on the code; the IDE's message and the caller's text are added by
    // the test.
    const char *text;
    const std::type_info *type;
    int pythonIndex;
};

// Success codes such as S_FALSE and DUVALINK_S_SIZE are listed as well, since throwException()
// throws for whatever code it is given. A code without a text of its own, S_OK among them, becomes
// an IOException that shows the number in hexadecimal without prefix or padding: 0x8004000E gives
// "8004000e".
const CodeCase CODE_CASES[] = {
    {S_FALSE, "Operation failed with error code S_FALSE.", &typeid(IOException), 2},
    {DUVALINK_S_MSG_FAIL, "DUVALINK_S_MSG_FAIL.", &typeid(WarningException), 0},
    {DUVALINK_S_MSG_WARN, "DUVALINK_S_MSG_WARN: The call passed with a warning.", &typeid(WarningException), 0},
    {DUVALINK_S_SIZE,
     "DUVALINK_S_SIZE: Function succeeded but could not return all the data due to output buffer size "
     "limitation.",
     &typeid(WarningException), 0},
    {E_NOTIMPL, "E_NOTIMPL: The requested operation is not implemented.", &typeid(FeatureNotImplementedException),
     6},
    {E_FAIL, "E_FAIL: velmora.connect call failed.", &typeid(IOException), 2},
    {DUVALINK_E_CONNECT_FAILED,
     "DUVALINK_E_CONNECT_FAILED: The server is not reachable on the specified IP address and port.",
     &typeid(IOException), 2},
    {DUVALINK_E_VERSION_CONFLICT, "DUVALINK_E_VERSION_CONFLICT: The client and server versions are incompatible.",
     &typeid(VersionConflictException), 0},
    {DUVALINK_E_ALREADY_CONNECTED, "DUVALINK_E_ALREADY_CONNECTED: The Duvalink object is already attached.",
     &typeid(IOException), 2},
    {DUVALINK_E_NOT_CONNECTED, "DUVALINK_E_NOT_CONNECTED: The Duvalink object is not attached.",
     &typeid(IOException), 2},
    {DUVALINK_E_FILE_NOT_FOUND, "DUVALINK_E_FILE_NOT_FOUND: File not found.", &typeid(FileNotFoundException), 2},
    {DUVALINK_E_CAN_NOT_ACCESS,
     "DUVALINK_E_CAN_NOT_ACCESS: Evaluation required a memory access which could not be performed.",
     &typeid(MemoryAccessException), 4},
    {DUVALINK_E_BAD_ID, "DUVALINK_E_BAD_ID: Expression could not be evaluated.", &typeid(ParserException), 8},
    {DUVALINK_E_NOT_SIMPLE_TYPE, "DUVALINK_E_NOT_SIMPLE_TYPE: Expression does not evaluate to a simple type.",
     &typeid(IOException), 2},
    {DUVALINK_E_ERROR, "DUVALINK_E_ERROR: Error occurred while performing the requested operation.",
     &typeid(IOException), 2},
    {DUVALINK_E_NO_BREAKPOINT, "DUVALINK_E_NO_BREAKPOINT: No breakpoint was found at the specified address.",
     &typeid(BreakpointException), 0},
    {DUVALINK_E_NOT_AVAILABLE, "DUVALINK_E_NOT_AVAILABLE: The requested operation is not available.",
     &typeid(IOException), 2},
    {DUVALINK_E_SIZE, "DUVALINK_E_SIZE: Parameter size invalid.", &typeid(IllegalSizeException), 10},
    {DUVALINK_E_ALREADY_EXISTS,
     "DUVALINK_E_ALREADY_EXISTS: Operation failed because an object with the same name already exists.",
     &typeid(IllegalStateException), 1},
    {DUVALINK_E_TIMEOUT, "DUVALINK_E_TIMEOUT: Timeout occurred.", &typeid(TimeoutException), 0},
    {DUVALINK_E_BUSY,
     "DUVALINK_E_BUSY: Action has been executed on a document, which is still performing previous action, for "
     "example loading a content. Try to call waitUntilLoaded() on a document object before executing the failed "
     "duvalink call.",
     &typeid(IllegalStateException), 1},
    {DUVALINK_E_ROUTING, "DUVALINK_E_ROUTING: can not access Corvane. Check if it is still up and running.\n",
     &typeid(InterruptedException), 11},
    {DUVALINK_E_UMI_FAIL, "UMI operation error.", &typeid(IOException), 2},
    {E_INVALIDARG, "E_INVALIDARG: Invalid parameter.", &typeid(IOException), 2},
    {S_OK, "Error code unknown to velmora.connect facade: 0", &typeid(IOException), 2},
    {DUVALINK_E_MSG_FAIL, "Error code unknown to velmora.connect facade: 40010", &typeid(IOException), 2},
    {static_cast<HRESULT>(0x8004000Eu), "Error code unknown to velmora.connect facade: 8004000e",
     &typeid(IOException), 2},
};

TEST_F(WrapperBaseTest, EveryCodeSelectsItsClassWithTheIDEsMessage)
{
    WrapperBase controller(m_connection);
    // Set once for the whole table: raising an exception reads the message but does not use it up,
    // so every row expects it again.
    m_sim.setLastMessage(DUVALINK_S_MSG_WARN, IDE_MESSAGE);
    for (const CodeCase &row : CODE_CASES) {
        SCOPED_TRACE(row.text);
        StrStrMap params;
        putParam(params, "address", std::string("0x100"));
        catchFrom(
            [&] {
                controller.throwException(row.code, "Reading memory failed.", &params, "C:\\src\\cdatacontroller.cpp",
                                          77, "velm::CDataController::readMemory");
            },
            [&](const IException &e) {
                // Compares the exact class. A handler for a base class would also accept a derived
                // one and miss a wrong choice.
                EXPECT_EQ(*row.type, typeid(e));
                EXPECT_EQ(row.pythonIndex, e.getPythonTypeIndex());
                // Three parts joined by " / ": the code's text, the IDE's message, the caller's
                // text. For E_INVALIDARG that is "E_INVALIDARG: Invalid parameter. / Target is not
                // halted / Reading memory failed."
                EXPECT_EQ(std::string(row.text) + " / " + IDE_MESSAGE + " / Reading memory failed.",
                          e.getDescription());
                // The method name comes first as __function__, followed by the caller's
                // parameters.
                EXPECT_EQ("  __data__:\n    __function__: velm::CDataController::readMemory\n"
                          "    __address__: 0x100\n",
                          e.getData());
                // The folders are cut off, but the last separator stays in front of the name.
                EXPECT_STREQ("\\cdatacontroller.cpp", e.getFile());
                EXPECT_EQ(77, e.getLine());
                EXPECT_STREQ("velm::CDataController::readMemory", e.getMethod());
            });
    }
}

// Goes through a real call instead of throwException(): the constructor asks for the version, the
// simulator answers with the row's code, and the exception names initVersion as its origin.
// DUVALINK_S_MSG_WARN shows that a success code other than S_OK also stops the construction.
TEST_F(WrapperBaseTest, AFailingIDECallBecomesTheExceptionOfItsCode)
{
    struct Case {
        HRESULT code;
        const std::type_info *type;
        // Null where only the end of the description is compared; the long text for
        // DUVALINK_E_BUSY is already checked in CODE_CASES.
        const char *text;
    };
    const Case cases[] = {
        {DUVALINK_E_TIMEOUT, &typeid(TimeoutException), "DUVALINK_E_TIMEOUT: Timeout occurred."},
        {E_NOTIMPL, &typeid(FeatureNotImplementedException),
         "E_NOTIMPL: The requested operation is not implemented."},
        {DUVALINK_S_MSG_WARN, &typeid(WarningException), "DUVALINK_S_MSG_WARN: The call passed with a warning."},
        {DUVALINK_E_BUSY, &typeid(IllegalStateException), nullptr},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.code);
        // Affects the next such call only, so it is armed anew for each row, right before the
        // constructor that makes the call.
        m_sim.failNext("DuvalinkIDE3::GetInfo", row.code, IDE_MESSAGE);
        catchFrom([&] { WrapperBase controller(m_connection); },
                  [&](const IException &e) {
                      EXPECT_EQ(*row.type, typeid(e));
                      const std::string tail = std::string(" / ") + IDE_MESSAGE + " / Can not get Corvane version.";
                      if (row.text != nullptr) {
                          EXPECT_EQ(row.text + tail, e.getDescription());
                      }
                      EXPECT_EQ(tail, e.getDescription().substr(e.getDescription().size() - tail.size()));
                      EXPECT_EQ("  __data__:\n    __function__: velm::WrapperBase::initVersion\n", e.getData());
                  });
    }
}

// An empty message from the IDE drops its separator too, leaving two parts. An empty text from the
// caller does not: its separator stays at the end, as the second call shows.
TEST_F(WrapperBaseTest, WithoutAnIDEMessageTheTextHasNoMiddlePart)
{
    WrapperBase controller(m_connection);
    m_sim.setLastMessage(DUVALINK_S_MSG_FAIL, "");
    catchFrom([&] { controller.throwException(DUVALINK_E_TIMEOUT, "Waiting for stop.", nullptr, __FILE__, __LINE__,
                                              "velm::CExecutionController::waitUntilStopped"); },
              [](const IException &e) {
                  EXPECT_EQ(typeid(TimeoutException), typeid(e));
                  EXPECT_EQ("DUVALINK_E_TIMEOUT: Timeout occurred. / Waiting for stop.", e.getDescription());
                  // Without a parameter map there is no data, not even the method name that was
                  // passed.
                  EXPECT_EQ("", e.getData());
              });
    catchFrom([&] { controller.throwException(E_FAIL, "", nullptr, "f.cpp", 1, "m"); },
              [](const IException &e) { EXPECT_EQ("E_FAIL: velmora.connect call failed. / ", e.getDescription()); });
}

// Null and empty differ: a null map leaves the data empty, while an empty map still produces the
// heading and the __function__ line.
TEST_F(WrapperBaseTest, ParameterMapsBecomeDataItems)
{
    IOException withNull("x", "f.cpp", 1, "velm::A::b");
    WrapperBase::addParams(withNull, nullptr);
    EXPECT_EQ("", withNull.getData());

    StrStrMap empty;
    IOException withEmpty("x", "f.cpp", 1, "velm::A::b");
    WrapperBase::addParams(withEmpty, &empty);
    EXPECT_EQ("  __data__:\n    __function__: velm::A::b\n", withEmpty.getData());

    StrStrMap two;
    // Put in before "alpha" on purpose, as the items have to come out ordered by key. The number
    // is stored as its decimal text.
    putParam(two, "zeta", std::string("last"));
    putParam(two, "alpha", static_cast<int64_t>(-5));
    IOException withTwo("x", "f.cpp", 1, "velm::A::b");
    WrapperBase::addParams(withTwo, &two);
    EXPECT_EQ("  __data__:\n    __function__: velm::A::b\n    __alpha__: -5\n    __zeta__: last\n",
              withTwo.getData());
}

// Both kinds of message are appended to the code's text, but only a failure message is returned by
// getLastServerMsg(). A warning therefore gives "... / warned" in the one and an empty string in
// the other.
TEST_F(WrapperBaseTest, TheIDEsMessageIsAppendedByKind)
{
    WrapperBase controller(m_connection);
    struct Case {
        HRESULT kind;
        const char *message;
        const char *codeText;
        const char *serverMessage;
    };
    const Case cases[] = {
        {DUVALINK_S_MSG_WARN, "warned", "DUVALINK_E_SIZE: Parameter size invalid. / warned", ""},
        {DUVALINK_S_MSG_FAIL, "failed", "DUVALINK_E_SIZE: Parameter size invalid. / failed", "failed"},
        {DUVALINK_S_MSG_FAIL, "", "DUVALINK_E_SIZE: Parameter size invalid.", ""},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.message);
        m_sim.setLastMessage(row.kind, row.message);
        EXPECT_EQ(row.codeText, controller.resultCode2str(DUVALINK_E_SIZE));
        EXPECT_EQ(row.serverMessage, controller.getLastServerMsg());
    }
}

// Uses the overload that takes a client instead of a controller, because no controller can be
// built on a manager that has not connected. The result is the code's text alone.
TEST(WrapperBaseUnconnected, TextsCarryNoIDETailWithoutALibrary)
{
    SimControl sim;
    auto connection = std::make_shared<ConnectionMgr>(sim.folder());
    EXPECT_EQ("DUVALINK_E_TIMEOUT: Timeout occurred.",
              WrapperBase::resultCode2str(connection->getClient(), DUVALINK_E_TIMEOUT));
}

// A null connection is refused with an exception of its own, before the constructor gets to
// reading the version.
TEST(WrapperBaseUnconnected, ANullConnectionIsRefused)
{
    catchFrom([] { WrapperBase controller(nullptr); },
              [](const IException &e) {
                  EXPECT_EQ(typeid(IllegalArgumentException), typeid(e));
                  EXPECT_EQ("It is not allowed to initialize velmora.connect class with null connection!",
                            e.getDescription());
              });
}

// The manager itself is valid here, but the constructor needs the IDE3 interface for the version,
// and that is the first thing found to be absent.
TEST(WrapperBaseUnconnected, ANeverConnectedManagerHasNoIDE3)
{
    SimControl sim;
    auto connection = std::make_shared<ConnectionMgr>(sim.folder());
    catchFrom([&] { WrapperBase controller(connection); },
              [](const IException &e) {
                  EXPECT_EQ(typeid(IOException), typeid(e));
                  EXPECT_EQ(WrapperBase::MSG_NO_IDE3, e.getDescription());
              });
}

// The version is a copy taken at construction. A change in the IDE stays invisible to the
// controller until initVersion() reads it again.
TEST_F(WrapperBaseTest, TheIDEVersionIsReadAtConstruction)
{
    VersionProbe controller(m_connection);
    EXPECT_EQ("9.12.288", controller.version());

    m_sim.setIDEVersion(10, 1, 2);
    EXPECT_EQ("9.12.288", controller.version());
    controller.initVersion();
    EXPECT_EQ("10.1.2", controller.version());
}

// The arguments are the lowest version accepted, compared number by number with 9.12.288, the
// first difference deciding. So 9.11.500 passes although 500 exceeds 288, 9.13.0 fails although
// its build is 0, and an equal version passes.
TEST_F(WrapperBaseTest, VersionChecksCompareMajorMinorBuild)
{
    WrapperBase controller(m_connection);
    struct Case {
        int major, minor, build;
        bool passes;
    };
    const Case cases[] = {
        {9, 12, 288, true}, {9, 11, 500, true}, {8, 99, 9999, true}, {9, 12, 0, true},
        {9, 12, 289, false}, {9, 13, 0, false}, {10, 0, 0, false},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(std::to_string(row.major) + "." + std::to_string(row.minor) + "." + std::to_string(row.build));
        // With false as last argument the answer is returned; with true, as below, a version that
        // is too low throws and reports both versions in its data.
        EXPECT_EQ(row.passes, controller.checkCorvaneVersion(row.major, row.minor, row.build, false));
    }
    catchFrom([&] { controller.checkCorvaneVersion(9, 12, 289, true); },
              [](const IException &e) {
                  EXPECT_EQ(typeid(VersionConflictException), typeid(e));
                  EXPECT_EQ("Invalid Corvane version!", e.getDescription());
                  EXPECT_EQ("  __data__:\n    __yourVersion__: 9.12.288\n    __minRequiredVersion__: 9.12.289\n",
                            e.getData());
              });
}

// The controller is built before the recorder exists and still sees it afterwards, so it asks the
// connection each time instead of keeping the state from its construction.
TEST_F(WrapperBaseTest, IsLoggingFollowsTheConnectionsRecorder)
{
    WrapperBase controller(m_connection);
    EXPECT_FALSE(controller.isLogging());
    EXPECT_EQ(nullptr, controller.getLogger());

    test::TempFolder folder;
    m_connection->initLogger("conn", folder.path() + "/rec.py", CLogger::PYTHON);
    EXPECT_TRUE(controller.isLogging());
    EXPECT_EQ(m_connection->getLogger().get(), controller.getLogger());
}

// One getter of the base with the text it throws when its interface is gone. The interfaces have
// different types, so get returns them as const void pointers to fit one table; only null or not
// null matters.
struct GetterCase {
    const char *name;
    std::function<const void *(const WrapperBase &)> get;
    const char *message;
};

// IDE2 and Debug2 share the message of the plain interface, whereas IDE3 has its own.
const GetterCase GETTER_CASES[] = {
    {"IDE", [](const WrapperBase &w) -> const void * { return w._getDuvalinkIDE(); }, WrapperBase::MSG_NO_IDE},
    {"IDE2", [](const WrapperBase &w) -> const void * { return w._getDuvalinkIDE2(); }, WrapperBase::MSG_NO_IDE},
    {"IDE3", [](const WrapperBase &w) -> const void * { return w._getDuvalinkIDE3(); }, WrapperBase::MSG_NO_IDE3},
    {"Debug", [](const WrapperBase &w) -> const void * { return w._getDuvalinkDebug(); },
     WrapperBase::MSG_NO_DEBUG},
    {"Debug2", [](const WrapperBase &w) -> const void * { return w._getDuvalinkDebug2(); },
     WrapperBase::MSG_NO_DEBUG},
    {"Profiler", [](const WrapperBase &w) -> const void * { return w._getDuvalinkProfiler(); },
     WrapperBase::MSG_NO_PROFILER},
    {"Project", [](const WrapperBase &w) -> const void * { return w._getDuvalinkProject(); },
     WrapperBase::MSG_NO_PROJECT},
    {"Test", [](const WrapperBase &w) -> const void * { return w._getDuvalinkTest(); }, WrapperBase::MSG_NO_TEST},
    {"HIL", [](const WrapperBase &w) -> const void * { return w._getDuvalinkHIL(); }, WrapperBase::MSG_NO_HIL},
    {"UMI", [](const WrapperBase &w) -> const void * { return w._getDuvalinkUMI(); }, WrapperBase::MSG_NO_UMI},
    {"Eclipse", [](const WrapperBase &w) -> const void * { return w._getDuvalinkEclipse(); },
     WrapperBase::MSG_NO_ECLIPSE},
};

// The controller outlives the connection it was built on. Getters look the interface up when
// called, so after disconnect() they throw instead of returning a pointer obtained earlier.
TEST_F(WrapperBaseTest, GettersGiveTheInterfacesWhileAttachedAndThrowAfterDisconnect)
{
    WrapperBase controller(m_connection);
    for (const GetterCase &row : GETTER_CASES) {
        SCOPED_TRACE(row.name);
        EXPECT_NE(nullptr, row.get(controller));
    }
    m_connection->disconnect();
    for (const GetterCase &row : GETTER_CASES) {
        SCOPED_TRACE(row.name);
        catchFrom([&] { row.get(controller); },
                  [&](const IException &e) {
                      EXPECT_EQ(typeid(IOException), typeid(e));
                      EXPECT_EQ(row.message, e.getDescription());
                  });
    }
    // A new controller fails as well, already in its constructor, with the message of the
    // interface that the version is read from.
    catchFrom([&] { WrapperBase later(m_connection); },
              [](const IException &e) { EXPECT_EQ(WrapperBase::MSG_NO_IDE3, e.getDescription()); });
}

// Unlike after disconnect(), the getters still return objects once the connection is lost,
// although isAttached() is false. The failure shows only in the result of a call made through
// them.
TEST_F(WrapperBaseTest, AfterALostConnectionTheDebugForwarderAnswersNotImplemented)
{
    WrapperBase controller(m_connection);
    m_sim.loseConnection(m_ide.processId);
    EXPECT_FALSE(m_connection->isAttached());

    EXPECT_NE(nullptr, controller._getDuvalinkIDE());
    DuvalinkDebug2 *debug2 = controller._getDuvalinkDebug2();
    char buffer[64] = {0};
    // Clears the calls recorded so far, so that the search below covers this one Core() call.
    m_sim.clearJournal();
    EXPECT_EQ(E_NOTIMPL, debug2->Core(2, 0, buffer, sizeof(buffer)));
    // The forwarder answered by itself: the call did not reach the simulated IDE.
    EXPECT_EQ(std::string::npos, m_sim.journal().find("DuvalinkDebug2::Core"));
}

}  // namespace
}  // namespace velm
