/*
 * Runs one numbered script function in the IDE by sending a fixed-size request structure and
 * receiving a fixed-size answer. service checks the string lengths, fills the zeroed request,
 * makes the call and then lets the result code choose the ending. Success and server messages both
 * replace the last output text and return the answer's value. Any other code throws and leaves the
 * last output text of the previous call in place.
 */
#include "controllers/ctulvscript.h"

#include <cstring>
#include <utility>

#include "core/clogger.h"
#include "core/ctextcrossing.h"
#include "core/iexception.h"
#include "duvalink.h"

namespace velm {

namespace {

const char OBJECT_NAME[] = "tulvScriptCtrl";
// The recorded line that makes the object assigns what the factory gives;
// a Java recording declares the variable as the class.
const char CLASS_NAME[] = "CTULVScript";
const char FACTORY_NAME[] = "vc";
const char FACTORY_METHOD[] = "CTULVScriptCtrl";
const char CREATE_ARGUMENTS[] = "cmgr";
const char MSG_STRING_TOO_LONG[] = "A string argument of the script service holds more than 255 characters.";
const char WARNING_SEPARATOR[] = " / ";

// A field's text up to its terminator, never past the field.
template <size_t N>
std::string fieldText(const char (&field)[N])
{
    // N comes from the array type, so the limit always matches the field. A field without a zero
    // byte gives all N characters.
    return std::string(field, strnlen(field, N));
}

// The text fits: its length was checked.
template <size_t N>
void setField(char (&field)[N], const char *text)
{
    // The extra 1 takes the terminator along, so a text of 255 bytes writes 256. The copy itself
    // is not limited by N, which is why service checks lengths first.
    std::memcpy(field, text, std::strlen(text) + 1);
}

}  // namespace

// Only records the object; the IDE interface is fetched in each service call.
CTULVScript::CTULVScript(ConnectionMgrSPtr connectionMgr) : WrapperBase(std::move(connectionMgr))
{
    const CLogger::Call recorded(sharedLogger());
    m_strObjectName = OBJECT_NAME;
    if (isLogging()) {
        getLogger()->logAssign(m_strObjectName, CLASS_NAME, FACTORY_NAME, FACTORY_METHOD, CREATE_ARGUMENTS);
    }
}

int CTULVScript::service(int functionId, const std::string &param1, const std::string &param2,
                         const std::string &param3, const std::string &param4, int val1, int val2, int val3,
                         int val4, int val5, int val6)
{
    // Pairs each string with its name so that the exception can tell which one was too long. The
    // first one found is reported.
    const struct {
        const char *m_pszName;
        const std::string &m_strValue;
    } strings[] = {{"param1", param1}, {"param2", param2}, {"param3", param3}, {"param4", param4}};
    // A cut string would send the IDE another argument than the caller's.
    for (const auto &each : strings) {
        // The size is counted in bytes: 255 passes, 256 is refused.
        if (each.m_strValue.size() > MAX_STRING_LENGTH) {
            VELM_THROW(IllegalArgumentException, MSG_STRING_TOO_LONG)
                .addData("parameter", each.m_pszName)
                .addData("length", static_cast<uint64_t>(each.m_strValue.size()));
        }
    }
    TULVService::STULV_IN request;
    TULVService::STULV_OUT answer;
    // Zeroing keeps unused request bytes defined and gives an empty text and a result of 0 if the
    // IDE fills in nothing.
    std::memset(&request, 0, sizeof(request));
    std::memset(&answer, 0, sizeof(answer));
    // Only the low byte of the number is sent, so 0x101 would select function 1.
    request.m_byFunction = static_cast<BYTE>(functionId & 0xFF);
    setField(request.m_szString1, VELM_C_STRING(param1, "param1"));
    setField(request.m_szString2, VELM_C_STRING(param2, "param2"));
    setField(request.m_szString3, VELM_C_STRING(param3, "param3"));
    setField(request.m_szString4, VELM_C_STRING(param4, "param4"));
    request.m_lInt1 = val1;
    request.m_lInt2 = val2;
    request.m_lInt3 = val3;
    request.m_lInt4 = val4;
    request.m_lInt5 = val5;
    request.m_lInt6 = val6;
    const HRESULT result = _getDuvalinkIDE2()->Service(DuvalinkIDE2::sfiIDE, TULVService::SERVICE_TULV,
                                                       sizeof(request), &request, sizeof(answer), &answer, nullptr);
    // Read before the result is judged, because all three endings use it.
    const std::string printed = fieldText(answer.m_szPrint);
    if (result == S_OK) {
        m_strLastOutputText = printed;
        return answer.m_lRetVal;
    }
    if (result == DUVALINK_S_MSG_FAIL || result == DUVALINK_S_MSG_WARN) {
        const std::string message = getLastServerMsg();
        m_strLastOutputText = message;
        if (!message.empty() && !printed.empty()) {
            m_strLastOutputText += WARNING_SEPARATOR;
        }
        m_strLastOutputText += printed;
        return answer.m_lRetVal;
    }
    const std::string method = VELM_FUNC;
    // The printed text travels with the exception as outText instead of becoming the last output
    // text.
    VELM_THROW(IOException, "Call to '" + method + "' failed!")
        .addData("stdError", resultCode2str(result))
        .addData("functionId", functionId)
        .addData("param1", param1)
        .addData("param2", param2)
        .addData("param3", param3)
        .addData("param4", param4)
        .addData("val1", val1)
        .addData("val2", val2)
        .addData("val3", val3)
        .addData("val4", val4)
        .addData("outText", printed);
}

}  // namespace velm
