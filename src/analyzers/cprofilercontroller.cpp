/*
 * Refuses every use of the older profiler interface with one exception type and one message. The
 * constructor does the only real work: it names the object, writes the creation line if logging is
 * on, and then throws. The remaining operations are bodies that throw at once, touching neither
 * the connection nor any state. Code that needs a working profiler has to go through the classes
 * named in the message.
 */
#include "analyzers/cprofilercontroller.h"

#include "core/clogger.h"
#include "core/iexception.h"

namespace velm {

namespace {

// The variable name that the recorded line assigns to; the constructor also stores it as the
// object's name before logging.
const char OBJECT_NAME[] = "profilerCtrl";
// The recorded line that makes the object assigns what the factory gives;
// a Java recording declares the variable as the class.
const char CLASS_NAME[] = "CProfilerController";
// Together with the method name below, this forms the right-hand side of the recorded assignment.
const char FACTORY_NAME[] = "vcFactory";
const char FACTORY_METHOD[] = "getProfilerCtrl";

}  // namespace

// Shared by the constructor and all the operations, so a change of wording here changes every
// refusal. It is initialised from a literal, so it is ready before any dynamic initialisation
// runs.
const char *const CProfilerController::MSG_NOT_SUPPORTED =
    "Functionlity of this class is no longer supported. Please use CProfilerController2 and CProfilerData instead.";

CProfilerController::CProfilerController(ConnectionMgrSPtr connectionMgr) : WrapperBase(std::move(connectionMgr))
{
    // Lives until the constructor is left, so it spans the logging below and is destroyed while
    // the exception unwinds.
    const CLogger::Call recorded(sharedLogger());
    m_strObjectName = OBJECT_NAME;
    // Logging has to come before the throw; otherwise a recording would not show the line at which
    // the script failed. The empty last argument stands for a factory call without parameters.
    if (isLogging()) {
        getLogger()->logAssign(m_strObjectName, CLASS_NAME, FACTORY_NAME, FACTORY_METHOD, "");
    }
    // The base part is already built at this point, so unwinding runs the base destructor but not
    // the destructor of this class.
    VELM_THROW(IllegalStateException, MSG_NOT_SUPPORTED);
}

CProfilerController::~CProfilerController() = default;

// No object exists, so none of the operations below can run; each refuses
// as the constructor does.

DuvalinkProfiler *CProfilerController::getDuvalinkProfiler()
{
    // The throw takes the place of a return value, so no dummy pointer is handed out that a caller
    // might use.
    VELM_THROW(IllegalStateException, MSG_NOT_SUPPORTED);
}

CProfilerCapabilities CProfilerController::getCapabilities()
{
    VELM_THROW(IllegalStateException, MSG_NOT_SUPPORTED);
}

// Parameters are left unnamed here and below because no body reads them; this also avoids warnings
// about unused ones.
void CProfilerController::startConfiguration(DuvalinkProfiler::EConfigFlags)
{
    VELM_THROW(IllegalStateException, MSG_NOT_SUPPORTED);
}

void CProfilerController::startConfiguration(DuvalinkProfiler::EConfigFlags, BYTE, ADDRESS_64)
{
    VELM_THROW(IllegalStateException, MSG_NOT_SUPPORTED);
}

void CProfilerController::startConfiguration(DuvalinkProfiler::EConfigFlags, const std::string &)
{
    VELM_THROW(IllegalStateException, MSG_NOT_SUPPORTED);
}

// The starting point is not looked at, so valid and invalid settings fail alike.
void CProfilerController::startConfiguration(DuvalinkProfiler::EConfigFlags, const SProfilerStartingPoint &)
{
    VELM_THROW(IllegalStateException, MSG_NOT_SUPPORTED);
}

void CProfilerController::addFunction(const std::string &)
{
    VELM_THROW(IllegalStateException, MSG_NOT_SUPPORTED);
}

// Each overload throws by itself instead of forwarding to another, so none depends on the order or
// the defaults of the others.
void CProfilerController::addFunction(const std::string &, bool)
{
    VELM_THROW(IllegalStateException, MSG_NOT_SUPPORTED);
}

void CProfilerController::addVariable(const std::string &)
{
    VELM_THROW(IllegalStateException, MSG_NOT_SUPPORTED);
}

void CProfilerController::addVariable(const std::string &, bool)
{
    VELM_THROW(IllegalStateException, MSG_NOT_SUPPORTED);
}

void CProfilerController::addVariable(const std::string &, bool, bool)
{
    VELM_THROW(IllegalStateException, MSG_NOT_SUPPORTED);
}

void CProfilerController::addRegion(const std::string &)
{
    VELM_THROW(IllegalStateException, MSG_NOT_SUPPORTED);
}

void CProfilerController::addRoutine(const std::string &)
{
    VELM_THROW(IllegalStateException, MSG_NOT_SUPPORTED);
}

// Throws rather than returning 0, which a script could take for a profiler without areas.
int CProfilerController::getNumAreas()
{
    VELM_THROW(IllegalStateException, MSG_NOT_SUPPORTED);
}

CAreaProperties CProfilerController::getAreaProperties(const std::string &)
{
    VELM_THROW(IllegalStateException, MSG_NOT_SUPPORTED);
}

CAreaProperties CProfilerController::getAreaProperties(DWORD)
{
    VELM_THROW(IllegalStateException, MSG_NOT_SUPPORTED);
}

CAreaProperties CProfilerController::getAreaProperties(DWORD, ADDRESS_64)
{
    VELM_THROW(IllegalStateException, MSG_NOT_SUPPORTED);
}

void CProfilerController::start()
{
    VELM_THROW(IllegalStateException, MSG_NOT_SUPPORTED);
}

// Throws like the rest, so cleanup code that stops the profiler must expect an exception too.
void CProfilerController::stop()
{
    VELM_THROW(IllegalStateException, MSG_NOT_SUPPORTED);
}

CProfilerStatus CProfilerController::getStatus()
{
    VELM_THROW(IllegalStateException, MSG_NOT_SUPPORTED);
}

CProfilerStatus CProfilerController::getStatus(DuvalinkProfiler::EGetStatusFlags)
{
    VELM_THROW(IllegalStateException, MSG_NOT_SUPPORTED);
}

// The return type is written with the class name because it stands before the function's name,
// where the scope of the class is not yet open. The same holds for the history functions.
CProfilerController::StatisticsVector CProfilerController::getStatisticsAll()
{
    VELM_THROW(IllegalStateException, MSG_NOT_SUPPORTED);
}

CProfilerController::StatisticsVector CProfilerController::getStatisticsForHandle(DWORD)
{
    VELM_THROW(IllegalStateException, MSG_NOT_SUPPORTED);
}

CProfilerController::StatisticsVector CProfilerController::getStatisticsForTask(DWORD)
{
    VELM_THROW(IllegalStateException, MSG_NOT_SUPPORTED);
}

CProfilerController::StatisticsVector CProfilerController::getStatisticsForTask(const std::string &)
{
    VELM_THROW(IllegalStateException, MSG_NOT_SUPPORTED);
}

CProfilerController::StatisticsVector CProfilerController::getStatisticsForValue(DWORD, DWORD)
{
    VELM_THROW(IllegalStateException, MSG_NOT_SUPPORTED);
}

// No empty vector is returned, so a caller cannot mistake the refusal for a history without
// entries.
CProfilerController::HistoryVector CProfilerController::getHistoryAll()
{
    VELM_THROW(IllegalStateException, MSG_NOT_SUPPORTED);
}

CProfilerController::HistoryVector CProfilerController::getHistoryForHandle(DWORD)
{
    VELM_THROW(IllegalStateException, MSG_NOT_SUPPORTED);
}

CProfilerController::HistoryVector CProfilerController::getHistoryForTask(DWORD)
{
    VELM_THROW(IllegalStateException, MSG_NOT_SUPPORTED);
}

CProfilerController::HistoryVector CProfilerController::getHistoryForTask(const std::string &)
{
    VELM_THROW(IllegalStateException, MSG_NOT_SUPPORTED);
}

CProfilerController::HistoryVector CProfilerController::getHistoryForValue(DWORD, DWORD)
{
    VELM_THROW(IllegalStateException, MSG_NOT_SUPPORTED);
}

// Fails at once, whatever the timeout; false is not returned, so a polling loop ends by the
// exception.
bool CProfilerController::waitUntilLoaded(int, DWORD)
{
    VELM_THROW(IllegalStateException, MSG_NOT_SUPPORTED);
}

bool CProfilerController::waitUntilLoaded(int)
{
    VELM_THROW(IllegalStateException, MSG_NOT_SUPPORTED);
}

bool CProfilerController::waitUntilLoaded()
{
    VELM_THROW(IllegalStateException, MSG_NOT_SUPPORTED);
}

}  // namespace velm
