/*
 * Serves script requests: printing text or numbers, reading and writing target memory, evaluating
 * expressions, and resetting, running or stopping the target. tulvService checks the call's shape,
 * copies and journals the request, then picks a helper by function number. The helpers fill a
 * zeroed local answer, which goes to the caller in one copy at the end, also when a helper
 * reported a failure. So a failed read or evaluation still delivers its "= ?" text beside the
 * failing result.
 */
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "debugservices.h"
#include "instance.h"
#include "session.h"
#include "simtext.h"
#include "simulator.h"

namespace duvasim {

namespace {

using TULVService::STULV_IN;
using TULVService::STULV_OUT;

const char MSG_BAD_REQUEST[] =
    "The script service takes the IDE domain, a 1060-byte request and a 4100-byte answer.";
const char MSG_NOT_OFFERED[] = "The script service does not offer function %u.";
const char MSG_BAD_SIZE[] = "fAPIReadInt and fAPIWriteInt take a size of 1, 2 or 4 bytes, not %d.";
const char MSG_NOT_READ[] = "The target's memory at 0x%08X can not be read.";
const char MSG_NOT_WRITTEN[] = "The target's memory at 0x%08X can not be written.";
const char MSG_NO_PROGRAM[] = "No program is loaded.";
const char MSG_DISCONNECTED[] = "The target is not connected.";

// A string field of the request up to its terminator or its end.
std::string field(const char (&text)[256])
{
    // The bound matters for a field filled to its last byte: without a terminator it gives all 256
    // characters and the scan stops there.
    return std::string(text, strnlen(text, sizeof(text)));
}

// The answer's text, cut to its field and terminated; a planned faulty
// answer fills the whole field without a terminator instead.
void print(STULV_OUT &answer, const std::string &text)
{
    // Asking takes the planned fault, so it must be asked once per text. The '#' filling goes in
    // first and the text over its start, which leaves no zero byte behind a short text.
    if (Simulator::instance().takeFillNextTextBuffer()) {
        std::memset(answer.m_szPrint, '#', sizeof(answer.m_szPrint));
        std::memcpy(answer.m_szPrint, text.data(), std::min(text.size(), sizeof(answer.m_szPrint)));
        return;
    }
    // The text goes through "%s" because it can hold script input, where a percent sign must not
    // act as a format.
    std::snprintf(answer.m_szPrint, sizeof(answer.m_szPrint), "%s", text.c_str());
}

// The request as the IDE decoded it, so that tests see every field.
void journalRequest(const STULV_IN &request)
{
    Args args;
    args.num(request.m_byFunction);
    // The list holds pointers to the arrays, not the arrays themselves, which would decay to char
    // pointers and lose the length that field needs.
    for (const auto *text : {&request.m_szString1, &request.m_szString2, &request.m_szString3, &request.m_szString4}) {
        args.str(field(*text).c_str());
    }
    for (int32_t value : {request.m_lInt1, request.m_lInt2, request.m_lInt3, request.m_lInt4, request.m_lInt5,
                          request.m_lInt6, request.m_lInt7, request.m_lInt8}) {
        args.num(value);
    }
    Simulator::instance().journal("TULVService::Request", args.text());
}

// Size 0 means a whole 32-bit word.
bool accessSize(int32_t requested, uint32_t &size)
{
    // size is set even for a refused request, -1 becoming 0xFFFFFFFF, so callers may use it only
    // after a true result. The four-byte buffers of readInt and writeInt rely on that.
    size = requested == 0 ? 4 : static_cast<uint32_t>(requested);
    return requested == 0 || requested == 1 || requested == 2 || requested == 4;
}

HRESULT readInt(target::Target &target, const STULV_IN &request, STULV_OUT &answer)
{
    uint32_t size = 0;
    if (!accessSize(request.m_lInt2, size)) {
        return Session::fail(E_INVALIDARG, formatText(MSG_BAD_SIZE, request.m_lInt2));
    }
    const uint32_t address = static_cast<uint32_t>(request.m_lInt1);
    uint8_t bytes[4] = {0};
    uint8_t status[4] = {0};
    const bool isRead = target.memory().debugRead(address, size, bytes, status);
    const std::string asked = formatText("[0x%08X]", address);
    // The answer's m_lRetVal stays 0 here, so the text and the result tell a failed read from a
    // value of 0.
    if (!isRead) {
        print(answer, asked + " = ?");
        return Session::fail(DUVALINK_S_MSG_WARN, formatText(MSG_NOT_READ, address));
    }
    uint32_t value = 0;
    // Memory is little-endian, so the loop starts at the highest byte: 78 56 34 12 gives 0x12,
    // 0x1234, 0x123456, 0x12345678. Short reads are not sign-extended; a single byte FF gives 255.
    for (uint32_t i = size; i > 0; --i) {
        value = (value << 8) | bytes[i - 1];
    }
    // The return value is signed and the text is not: four bytes FF return -1 but print
    // 4294967295.
    answer.m_lRetVal = static_cast<int32_t>(value);
    print(answer, asked + " = " + std::to_string(value));
    return S_OK;
}

HRESULT writeInt(target::Target &target, const STULV_IN &request)
{
    uint32_t size = 0;
    if (!accessSize(request.m_lInt3, size)) {
        return Session::fail(E_INVALIDARG, formatText(MSG_BAD_SIZE, request.m_lInt3));
    }
    const uint32_t address = static_cast<uint32_t>(request.m_lInt1);
    const uint32_t value = static_cast<uint32_t>(request.m_lInt2);
    uint8_t bytes[4] = {0};
    uint8_t old[4] = {0};
    uint8_t status[4] = {0};
    // Lowest byte first, the reverse of readInt: 0x1234 with size 2 gives 34 12. Higher bytes of
    // the value are dropped when the size is smaller.
    for (uint32_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    }
    // All or nothing: a word half outside memory is not written at all.
    if (!target.memory().debugRead(address, size, old, status)) {
        return Session::fail(DUVALINK_S_MSG_WARN, formatText(MSG_NOT_WRITTEN, address));
    }
    if (!target.memory().debugWrite(address, size, bytes, status)) {
        return Session::fail(DUVALINK_S_MSG_WARN, formatText(MSG_NOT_WRITTEN, address));
    }
    // The write may have hit instructions, so the CPU is told the range, after the new bytes are
    // in memory.
    target.cpu().codeChanged(address, size);
    return S_OK;
}

HRESULT evaluate(target::Target &target, const STULV_IN &request, STULV_OUT &answer)
{
    const std::string expression = field(request.m_szString1);
    target::TypedValue value;
    std::string text;
    // text has two uses: the value's text on success, the reason on failure.
    if (!target.evaluator().evaluate(expression, value, text)) {
        print(answer, expression + " = ?");
        return Session::fail(DUVALINK_S_MSG_WARN, text);
    }
    // Keeps the low 32 bits: 0x100000001 returns 1, while the printed text comes from the
    // evaluator.
    answer.m_lRetVal = static_cast<int32_t>(value.m_qwBits);
    print(answer, expression + " = " + text);
    return S_OK;
}

// Reset and run need a program and a connected target, as the debugger's do.
HRESULT runControl(Instance &instance, BYTE function)
{
    target::Target &target = instance.target();
    // A stop skips both checks, so it is accepted without a program or a connection.
    if (function != STULV_IN::fAPIStop) {
        if (!target.hasCode()) {
            return Session::fail(DUVALINK_S_MSG_WARN, MSG_NO_PROGRAM);
        }
        if (target.m_isTristate || !target.m_isHWConnected) {
            return Session::fail(DUVALINK_S_MSG_WARN, MSG_DISCONNECTED);
        }
    }
    switch (function) {
    case STULV_IN::fAPIReset:
        instance.resetTarget();
        break;
    case STULV_IN::fAPIRun:
        // Running a target that already runs changes nothing and still succeeds.
        if (!target.isRunning()) {
            target.start(target::Target::MODE_FREE);
        }
        break;
    // This is fAPIStop: tulvService passes just the three run control functions.
    default:
        target.stop();
        break;
    }
    return S_OK;
}

}  // namespace

HRESULT tulvService(Instance &instance, const ServiceCall &call)
{
    if (call.m_dwFlags != DuvalinkIDE2::sfiIDE || call.m_dwInput1Size != sizeof(STULV_IN) ||
        call.m_pInput1 == nullptr || call.m_dwInput2Size != 0 || call.m_dwOutput1Size != sizeof(STULV_OUT) ||
        call.m_pOutput1 == nullptr || call.m_dwOutput2Size != 0) {
        return Session::fail(E_INVALIDARG, MSG_BAD_REQUEST);
    }
    STULV_IN request;
    std::memcpy(&request, call.m_pInput1, sizeof(request));
    journalRequest(request);
    STULV_OUT answer;
    std::memset(&answer, 0, sizeof(answer));
    if (call.m_pReturnedSize != nullptr) {
        *call.m_pReturnedSize = sizeof(answer);
    }
    target::Target &target = instance.target();
    HRESULT result = S_OK;
    switch (request.m_byFunction) {
    case STULV_IN::fInit:
    case STULV_IN::fDone:
        break;
    case STULV_IN::fAPIPrintString:
        print(answer, field(request.m_szString1));
        break;
    case STULV_IN::fAPIPrintInteger:
        print(answer, std::to_string(request.m_lInt1));
        break;
    case STULV_IN::fAPIReadInt:
        result = readInt(target, request, answer);
        break;
    case STULV_IN::fAPIWriteInt:
        result = writeInt(target, request);
        break;
    case STULV_IN::fAPIEvaluate:
        result = evaluate(target, request, answer);
        break;
    case STULV_IN::fAPIReset:
    case STULV_IN::fAPIRun:
    case STULV_IN::fAPIStop:
        result = runControl(instance, request.m_byFunction);
        break;
    default:
        // Returns before the final copy, so the caller's output buffer keeps its contents.
        return Session::fail(E_NOTIMPL, formatText(MSG_NOT_OFFERED, request.m_byFunction));
    }
    std::memcpy(call.m_pOutput1, &answer, sizeof(answer));
    return result;
}

}  // namespace duvasim
