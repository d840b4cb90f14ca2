/*
 * Lists the channels of the hardware-in-the-loop unit and reads and writes their values as text,
 * passing each request to the interface that _getDuvalinkHIL() returns. Channel data is copied
 * into CHILChannel objects before the IDE's information object is released, whereas getDescriptors
 * hands out the library's own list pointer. Result codes are checked after every request, and
 * failures are reported as exceptions carrying the code, the paths or the values concerned.
 */
#include "controllers/chilcontroller.h"

#include <cstring>
#include <utility>
#include <vector>

#include "core/clogger.h"
#include "core/ctextcrossing.h"
#include "core/iexception.h"
#include "duvalink.h"

namespace velm {

const char *const CHILController::MSG_NOT_AVAILABLE = "HIL module is not available!";
const char *const CHILController::MSG_NO_PARAMETERS = "Can not get HIL parameters!";
// Serves two cases that the attached data tells apart: "stdErr" when the whole list is absent,
// "index" when a single entry is null.
const char *const CHILController::MSG_NO_CHANNEL_OBJECT =
    "Corvane answered the HIL channel request without a channel object!";
const char *const CHILController::MSG_SIZE = "Data size exceeds buffer size!";
const char *const CHILController::MSG_ZERO_BUFFER = "The buffer size of a HIL read must not be 0!";

namespace {

const char DTOR_COMMENT[] = "Dtor: ~CHILController";
const char METHOD_GET_CHANNELS[] = "velm::CHILController::getChannels";
const char METHOD_READ[] = "velm::CHILController::read";
const char METHOD_WRITE[] = "velm::CHILController::write";

// Gives the IDE's information object back however the caller leaves.
class ReleasedOnExit {
public:
    explicit ReleasedOnExit(IHILInfo *info) : m_pInfo(info) {}
    // A null pointer is accepted, so a guard can be set up before the caller checks what the
    // library delivered.
    ~ReleasedOnExit()
    {
        if (m_pInfo != nullptr) {
            m_pInfo->Release();
        }
    }
    // A copy would call Release() a second time on the same object.
    ReleasedOnExit(const ReleasedOnExit &) = delete;
    ReleasedOnExit &operator=(const ReleasedOnExit &) = delete;

private:
    IHILInfo *m_pInfo;
};

// Maps null to an empty string, because constructing a std::string from a null pointer is
// undefined.
std::string textOf(const char *text)
{
    return text != nullptr ? text : std::string();
}

}  // namespace

CHILController::CHILController(ConnectionMgrSPtr connectionMgr) : WrapperBase(std::move(connectionMgr))
{
    m_strObjectName = "hilCtrl";
}

CHILController::~CHILController()
{
    if (isLogging()) {
        getLogger()->logc(DTOR_COMMENT);
    }
}

void CHILController::getChannels(HILChannelVector &channels)
{
    // Cleared before the request, so after any failure the caller sees an empty list rather than
    // channels from an earlier call.
    channels.clear();
    SHILInfo request = {SHILInfo::hiChannels, nullptr, nullptr};
    const HRESULT result = _getDuvalinkHIL()->GetInfo(sizeof(request), &request);
    // Only negative codes fail here; a positive success code such as S_FALSE goes on to the null
    // check of the list below.
    if (result < 0) {
        throwException(result, std::string(METHOD_GET_CHANNELS) + "() failed.", nullptr, __FILE__, __LINE__,
                       METHOD_GET_CHANNELS);
    }
    // Set up before the checks that can throw, so the object is given back on those paths too, and
    // only after the loop has finished reading from list.
    ReleasedOnExit release(request.m_pChannels);
    // The descriptor object was not asked for; one handed out anyway goes back.
    ReleasedOnExit releaseDescriptor(request.m_pDescriptor);
    IHILChannels *list = request.m_pChannels != nullptr ? request.m_pChannels->Channels() : nullptr;
    if (list == nullptr) {
        VELM_THROW(IOException, MSG_NO_CHANNEL_OBJECT).addData("stdErr", resultCode2str(result));
    }
    // Filled separately and swapped in at the end: if entry 2 of 5 is null, the two channels
    // already built are discarded instead of being returned as a partial list. A count of 0 is no
    // error and yields an empty result.
    HILChannelVector filled;
    const DWORD count = list->size();
    for (DWORD index = 0; index < count; ++index) {
        IHILChannel *channel = list->at(index);
        if (channel == nullptr) {
            VELM_THROW(IOException, MSG_NO_CHANNEL_OBJECT).addData("index", index);
        }
        auto each = std::make_shared<CHILChannel>(textOf(channel->Name()), channel->Type(), channel->Index(),
                                                  channel->Flags());
        each->setUnit(textOf(channel->PropertyStr(IHILChannel::psUnit)));
        each->setQualifiedName(textOf(channel->PropertyStr(IHILChannel::psQualifiedName)));
        each->setAMin(channel->PropertyFlt(IHILChannel::pfAMin));
        each->setAMax(channel->PropertyFlt(IHILChannel::pfAMax));
        filled.push_back(std::move(each));
    }
    channels.swap(filled);
}

IHILChannels *CHILController::getDescriptors()
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "getDescriptors");
    }
    SHILInfo request = {SHILInfo::hiDescriptor, nullptr, nullptr};
    const HRESULT result = _getDuvalinkHIL()->GetInfo(sizeof(request), &request);
    // Tested ahead of the general check so that an absent module raises IllegalArgumentException,
    // not the IOException used for the remaining failures.
    if (result == DUVALINK_E_NOT_AVAILABLE) {
        VELM_THROW(IllegalArgumentException, MSG_NOT_AVAILABLE).addData("stdErr", resultCode2str(result));
    }
    // Success takes S_OK exactly, the descriptor flag still present in the request after the call,
    // and a non-null object. S_FALSE, for example, ends in the IOException below.
    if (result == S_OK && (request.m_dwFlags & SHILInfo::hiDescriptor) != 0 && request.m_pDescriptor != nullptr) {
        return request.m_pDescriptor->Channels();
    }
    VELM_THROW(IOException, MSG_NO_PARAMETERS).addData("stdErr", resultCode2str(result));
}

std::string CHILController::read(const std::string &paths, DWORD bufferSize, DWORD reserved1, DWORD reserved2)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "read", paths);
    }
    // Refused before the library is called, since an empty vector has no storage to offer as a
    // buffer.
    if (bufferSize == 0) {
        VELM_THROW(IllegalArgumentException, MSG_ZERO_BUFFER).addData("bufferSize", bufferSize);
    }
    // Zero-filled, so the search for the terminator finds the end of the text even if the library
    // writes fewer bytes than the buffer holds and adds no terminator.
    std::vector<char> buffer(bufferSize, '\0');
    const HRESULT result =
        _getDuvalinkHIL()->Read(reserved1, reserved2, VELM_C_STRING(paths, "paths"), buffer.data(), bufferSize);
    // Kept apart from other errors so that a caller can recognise it and repeat the read with a
    // larger bufferSize.
    if (result == DUVALINK_E_SIZE) {
        VELM_THROW(IllegalSizeException, MSG_SIZE).addData("bufferSize", bufferSize);
    }
    if (result != S_OK) {
        StrStrMap params;
        params["paths"] = paths;
        throwException(result, "", &params, __FILE__, __LINE__, METHOD_READ);
    }
    // The IDE fills a buffer it fits exactly without a terminator.
    const char *end = static_cast<const char *>(std::memchr(buffer.data(), '\0', buffer.size()));
    // With bufferSize 4, the bytes "1.5" plus a terminator give length 3, while "12.5" fills the
    // buffer, memchr finds nothing and all 4 bytes are taken.
    return std::string(buffer.data(), end != nullptr ? static_cast<size_t>(end - buffer.data()) : buffer.size());
}

void CHILController::write(const std::string &values, DWORD reserved1, DWORD reserved2)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "write", values);
    }
    const HRESULT result = _getDuvalinkHIL()->Write(reserved1, reserved2, VELM_C_STRING(values, "values"));
    // Stricter than getChannels: every code other than S_OK, S_FALSE included, is treated as a
    // failed write, and the values text goes along as context.
    if (result != S_OK) {
        StrStrMap params;
        params["values"] = values;
        throwException(result, "", &params, __FILE__, __LINE__, METHOD_WRITE);
    }
}

}  // namespace velm
