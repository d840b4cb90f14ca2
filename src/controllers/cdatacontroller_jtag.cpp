/*
 * Shifts JTAG scans, reads and writes OCD registers and sets port lines through the IDE's debug
 * services. Scans and register accesses go through Service1, which takes a fixed header and answer
 * plus separate variable-length data in each direction; line changes need only the fixed records
 * and use Service. Buffer lengths are derived from the bit count and checked or allocated before
 * the IDE gets a pointer. A non-zero result, S_FALSE included, goes to throwException.
 */
#include "controllers/cdatacontroller.h"

#include "core/duvalinkhelpers.h"
#include "core/iexception.h"

namespace velm {

namespace {

const char MSG_SCAN_FAILED[] = "JTAG scan failed!";
const char MSG_OCD_READ_FAILED[] = "Read from OCD register failed!";
const char MSG_OCD_WRITE_FAILED[] = "Write to OCD register failed!";
const char MSG_LINE_FAILED[] = "Setting of JTAG line failed!";
const char MSG_TRISTATE_FAILED[] = "Setting of OCD Port Tristate failed!";
const char MSG_BAD_TDI_SIZE[] = "Invalid input data size!";
const char MSG_BAD_DATA_SIZE[] = "Not enough elements in parameter 'data' according to 'dwNumBits'!";

const char METHOD_JTAG_SCAN[] = "velm::CDataController::jtagScan";
const char METHOD_READ_OCD[] = "velm::CDataController::readOCDRegister";
const char METHOD_WRITE_OCD[] = "velm::CDataController::writeOCDRegister";
const char METHOD_SET_LINE[] = "velm::CDataController::setJtagLine";
const char METHOD_SET_TRISTATE[] = "velm::CDataController::setOcdPortTristate";

// The line service's flag: drive the line to the state given.
const DWORD LINE_SET = 1;

// The most bits one scan of the IDE shifts; an OCD register, read through
// the port, is no wider. A longer count is refused before an output of up
// to 512 MiB is made for an answer the IDE would refuse.
const DWORD MAX_SCAN_BITS = 1u << 20;

}  // namespace

// Shifts numBits bits. An empty tdi means that no input is supplied, and isTDOWanted false leaves
// the caller's tdo unresized.
void CDataController::jtagScan(DWORD scanFlags, DWORD numBits, const std::vector<BYTE> &tdi, bool isTDOWanted,
                               std::vector<BYTE> &tdo)
{
    using namespace DebugService_JTAG;
    SScan_IN head = {};
    head.m_dwScanFlags = scanFlags;
    // The ignore flags and the bit count must be in the header before the two size functions are
    // called, since those work from the header.
    if (tdi.empty()) {
        head.m_dwScanFlags |= JTAG_flIgnoreTDI;
    }
    if (!isTDOWanted) {
        head.m_dwScanFlags |= JTAG_flIgnoreTDO;
    }
    head.m_dwNumBits = numBits;
    const DWORD tdiSize = Scan_IN_Size(head);
    // Too little input is refused, as the IDE would otherwise be told a length beyond the end of
    // the vector. Extra bytes are accepted but not sent.
    if (tdi.size() < tdiSize) {
        VELM_THROW(IndexOutOfBoundsException, MSG_BAD_TDI_SIZE)
            .addData("expected", tdiSize)
            .addData("tdiSize", static_cast<uint64_t>(tdi.size()));
    }
    // Comes before tdo is resized, so a refused count allocates nothing.
    if (numBits > MAX_SCAN_BITS) {
        VELM_THROW(IllegalArgumentException, MSG_SCAN_FAILED)
            .addData("numBits", numBits)
            .addData("maxNumBits", MAX_SCAN_BITS);
    }
    const DWORD tdoSize = Scan_OUT_Size(head);
    if (isTDOWanted) {
        tdo.resize(tdoSize);
    }
    SScan_OUT answer = {};
    // A null pointer accompanies a length of zero in both directions, so the IDE is not given the
    // unspecified data() of an empty vector.
    const HRESULT result = _getDuvalinkIDE3()->Service1(
        DuvalinkIDE2::sfiDebug, SERVICE_Scan, sizeof(head), &head, tdiSize, tdiSize != 0 ? tdi.data() : nullptr,
        sizeof(answer), &answer, tdoSize, tdoSize != 0 ? tdo.data() : nullptr, nullptr);
    if (result != 0) {
        throwException(result, MSG_SCAN_FAILED, nullptr, __FILE__, __LINE__, METHOD_JTAG_SCAN);
    }
}

// Resizes data to the register's byte count and lets the IDE fill it. If the call fails, the
// vector keeps its new length, so its content means nothing after an exception.
void CDataController::readOCDRegister(DWORD registerNumber, DWORD dwNumBits, std::vector<BYTE> &data)
{
    using namespace DebugService_JTAG;
    // The largest accepted count is 1u << 20, or 1048576 bits; one more throws before data is
    // touched.
    if (dwNumBits > MAX_SCAN_BITS) {
        VELM_THROW(IllegalArgumentException, MSG_OCD_READ_FAILED)
            .addData("dwNumBits", dwNumBits)
            .addData("maxNumBits", MAX_SCAN_BITS);
    }
    const DWORD size = jtagByteCount(dwNumBits);
    data.resize(size);
    // The same header layout serves reading and writing; ocdRead or ocdWrite sets the direction,
    // and the data travels as the variable output or input accordingly.
    const SOCD_IN head = {0, ocdRead, registerNumber, dwNumBits};
    SOCD_OUT answer = {};
    const HRESULT result =
        _getDuvalinkIDE3()->Service1(DuvalinkIDE2::sfiDebug, SERVICE_OCD, sizeof(head), &head, 0, nullptr,
                                     sizeof(answer), &answer, size, size != 0 ? data.data() : nullptr, nullptr);
    if (result != 0) {
        throwException(result, MSG_OCD_READ_FAILED, nullptr, __FILE__, __LINE__, METHOD_READ_OCD);
    }
}

void CDataController::writeOCDRegister(DWORD registerNumber, DWORD dwNumBits, const std::vector<BYTE> &data)
{
    using namespace DebugService_JTAG;
    const DWORD size = jtagByteCount(dwNumBits);
    // The vector may be longer than needed: only the first size bytes are passed on. A shorter one
    // would be read past its end.
    if (data.size() < size) {
        VELM_THROW(IllegalArgumentException, MSG_BAD_DATA_SIZE)
            .addData("expectedNoOfElements", size)
            .addData("vectorSize", static_cast<uint64_t>(data.size()));
    }
    const SOCD_IN head = {0, ocdWrite, registerNumber, dwNumBits};
    SOCD_OUT answer = {};
    const HRESULT result =
        _getDuvalinkIDE3()->Service1(DuvalinkIDE2::sfiDebug, SERVICE_OCD, sizeof(head), &head, size,
                                     size != 0 ? data.data() : nullptr, sizeof(answer), &answer, 0, nullptr, nullptr);
    if (result != 0) {
        throwException(result, MSG_OCD_WRITE_FAILED, nullptr, __FILE__, __LINE__, METHOD_WRITE_OCD);
    }
}

void CDataController::setJtagLine(DWORD line, BYTE state)
{
    // Any non-zero state is reduced to 1, so 0x80 and 1 both drive the line high.
    const DebugService_JTAG::SLine_IN request = {LINE_SET, line, state != 0 ? 1u : 0u};
    DebugService_JTAG::SLine_OUT answer = {};
    const HRESULT result = _getDuvalinkIDE3()->Service(DuvalinkIDE2::sfiDebug, DebugService_JTAG::SERVICE_Line,
                                                       sizeof(request), &request, sizeof(answer), &answer, nullptr);
    if (result != 0) {
        throwException(result, MSG_LINE_FAILED, nullptr, __FILE__, __LINE__, METHOD_SET_LINE);
    }
}

void CDataController::setOcdPortTristate(bool isTristate)
{
    // Uses the line service as setJtagLine does, with the tristate control as a fixed line number;
    // true sends 1 and false sends 0.
    const DebugService_JTAG::SLine_IN request = {LINE_SET, DebugService_JTAG::lOCD_TRISTATE, isTristate ? 1u : 0u};
    DebugService_JTAG::SLine_OUT answer = {};
    const HRESULT result = _getDuvalinkIDE3()->Service(DuvalinkIDE2::sfiDebug, DebugService_JTAG::SERVICE_Line,
                                                       sizeof(request), &request, sizeof(answer), &answer, nullptr);
    if (result != 0) {
        throwException(result, MSG_TRISTATE_FAILED, nullptr, __FILE__, __LINE__, METHOD_SET_TRISTATE);
    }
}

}  // namespace velm
