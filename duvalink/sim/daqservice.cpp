/*
 * Carries out data-acquisition requests by turning a fixed-size command into calls on the
 * simulated DaqUnit. daqService checks the buffers, copies and journals the command, and lets
 * isWellFormed judge its fields. It then attaches the unit to the calling instance's target, which
 * has to come before the switch runs the command. The fixed answer leaves through the first output
 * and samples through the second; a refused request returns before the answer is written.
 */
#include <cstdio>
#include <cstring>

#include "daqunit.h"
#include "debugservices.h"
#include "session.h"
#include "simulator.h"

namespace duvasim {

namespace {

const char MSG_BAD_DAQ_REQUEST[] =
    "The data-acquisition service takes the debug domain, a 16-byte command, a 64-byte answer, and for reading a "
    "second output of 24 bytes per sample.";
const char MSG_BAD_DAQ_COMMAND[] =
    "Data-acquisition commands are 0 to 8, with zeros in every field that the command does not use.";
const char JOURNAL_NAME[] = "DebugService_DAQ";

using namespace DebugService_DAQ;

// The command's bytes in hex, as the journal shows them.
std::string commandBytes(const SDAQ_IN &request)
{
    const BYTE *bytes = reinterpret_cast<const BYTE *>(&request);
    std::string text;
    for (size_t i = 0; i < sizeof(request); ++i) {
        char hex[4];
        std::snprintf(hex, sizeof(hex), i == 0 ? "%02X" : " %02X", bytes[i]);
        text += hex;
    }
    return text;
}

// The fields a command does not use are zero; the reserved bytes always are.
bool isWellFormed(const SDAQ_IN &request)
{
    if (request.m_byCommand > cmdAdd || request.m_abyReserved1[0] != 0 || request.m_abyReserved1[1] != 0 ||
        request.m_abyReserved1[2] != 0 || request.m_byReserved2 != 0) {
        return false;
    }
    const bool isAdd = request.m_byCommand == cmdAdd;
    if (!isAdd && (request.m_byFlags != 0 || request.m_bySize != 0 || request.m_byMemArea != 0 ||
                   request.m_dwAddress != 0)) {
        return false;
    }
    // An add also fails here if it carries a sample count, since that field belongs to reading
    // alone.
    return request.m_byCommand == cmdRead || request.m_dwMaxSamples == 0;
}

}  // namespace

HRESULT daqService(Instance &instance, const ServiceCall &call)
{
    if (call.m_dwFlags != DuvalinkIDE2::sfiDebug || call.m_dwInput1Size != sizeof(SDAQ_IN) ||
        call.m_pInput1 == nullptr || call.m_dwInput2Size != 0 || call.m_dwOutput1Size != sizeof(SDAQ_OUT) ||
        call.m_pOutput1 == nullptr) {
        return Session::fail(E_INVALIDARG, MSG_BAD_DAQ_REQUEST);
    }
    SDAQ_IN request;
    std::memcpy(&request, call.m_pInput1, sizeof(request));
    // Journaled before the field check, so that a malformed command of the right size still shows
    // up.
    Simulator::instance().journal(JOURNAL_NAME, commandBytes(request));
    if (!isWellFormed(request)) {
        return Session::fail(E_INVALIDARG, MSG_BAD_DAQ_COMMAND);
    }
    // The product is taken in 64 bits: 178956971 samples of 24 bytes need 4294967304 bytes, which
    // 32 bits would wrap to 8.
    const uint64_t sampleBytes =
        request.m_byCommand == cmdRead ? static_cast<uint64_t>(request.m_dwMaxSamples) * sizeof(SDAQ_Sample) : 0;
    // The second output must match exactly. A read of 0 samples, like the other commands, needs a
    // size of 0 and may pass a null pointer.
    if (call.m_dwOutput2Size != sampleBytes || (sampleBytes != 0 && call.m_pOutput2 == nullptr)) {
        return Session::fail(E_INVALIDARG, MSG_BAD_DAQ_REQUEST);
    }
    DaqUnit &unit = instance.m_ide->m_daq;
    unit.attach(instance.target(), instance.m_ide->m_hil, static_cast<BYTE>(instance.coreIndex()));
    SDAQ_OUT answer;
    // Fields that the command does not fill go out as zeros.
    std::memset(&answer, 0, sizeof(answer));
    DWORD returned = sizeof(answer);
    switch (request.m_byCommand) {
    case cmdEnableGlobal:
    case cmdDisableGlobal:
        unit.setGlobalEnable(request.m_byCommand == cmdEnableGlobal);
        break;
    case cmdEnableCore:
    case cmdDisableCore:
        unit.setCoreEnable(request.m_byCommand == cmdEnableCore);
        break;
    case cmdInfo:
        answer.m_Info = unit.info();
        break;
    case cmdStatus:
        answer.m_Status = unit.status();
        break;
    case cmdReset:
        unit.resetConfiguration();
        break;
    case cmdRead: {
        const std::vector<SDAQ_Sample> samples = unit.take(request.m_dwMaxSamples);
        BYTE *out = static_cast<BYTE *>(call.m_pOutput2);
        for (size_t i = 0; i < samples.size(); ++i) {
            SDAQ_Sample sample = samples[i];
            // The length is changed in this copy alone; the data bytes stay as sampled.
            if (unit.faultyLength() != 0) {
                sample.m_byLength = unit.faultyLength();
            }
            std::memcpy(out + i * sizeof(SDAQ_Sample), &sample, sizeof(sample));
        }
        answer.m_dwNumSamples = static_cast<DWORD>(samples.size());
        // Counted from the samples really copied, before the override below can change the
        // reported number: 3 samples give 64 + 72 = 136 bytes.
        returned += static_cast<DWORD>(samples.size() * sizeof(SDAQ_Sample));
        // A faulty IDE may report more than it delivered.
        Simulator::instance().takeListSizeOverride(answer.m_dwNumSamples);
        break;
    }
    // cmdAdd is the one command left here, as isWellFormed has refused anything above it.
    default: {
        DaqUnit::Item item;
        // The high four bits are the kind, the low four the period: 0x23 is kind 2 with period 3.
        item.m_byKind = static_cast<BYTE>(request.m_byFlags >> 4);
        item.m_byPeriod = static_cast<BYTE>(request.m_byFlags & 0xF);
        item.m_bySize = request.m_bySize;
        item.m_byArea = request.m_byMemArea;
        item.m_dwAddress = request.m_dwAddress;
        std::string reason;
        WORD index = 0;
        if (!unit.add(item, index, reason)) {
            return Session::fail(E_INVALIDARG, reason);
        }
        answer.m_wItemIndex = index;
        answer.m_byItemCore = unit.core();
        answer.m_byReverseBytes = item.m_isReversed ? 1 : 0;
        break;
    }
    }
    std::memcpy(call.m_pOutput1, &answer, sizeof(answer));
    if (call.m_pReturnedSize != nullptr) {
        *call.m_pReturnedSize = returned;
    }
    return S_OK;
}

}  // namespace duvasim
