/*
 * Gives a failure of the device-programming unit its number, a readable text and the exception
 * class that Java sees. The constructor that takes a message keeps the code twice, as the member
 * behind getErrorCode and as the data item err_code; the one without a message looks the text up
 * in the table and delegates to the first, so both kinds of object carry the same data. The lookup
 * has no failure case, because a code without an entry gets a text made from its number.
 */
#include "core/cumiexception.h"

#include <cstdio>

namespace {

struct ErrorText {
    WORD m_wCode;
    const char *m_pszText;
};

// The codes have gaps (20 is followed by 100, and 103 is absent), so a code is searched for and
// can not serve as an index. The first match wins: a second entry for the same code would never be
// found.
const ErrorText ERROR_TEXTS[] = {
    {0, "UMI operation succeeded!"},
    {1, "Operation failed!"},
    {2, "Write error!"},
    {3, "Monitor is not loaded!"},
    {4, "Error loading monitor!"},
    {5, "Error unloading monitor!"},
    {6, "Download image exceeds maximum!"},
    {7, "Download image exceeds monitor header specification!"},
    {8, "First entry in monitor executable must have the lowest address!"},
    {9, "The address is outside of the monitor image!"},
    {10, "Invalid value!"},
    {11, "Header is corrupt!"},
    {12, "Monitor image is linked to address that does not match explicit specification in the flash definition "
         "file."},
    {13, "Monitor reserved RAM is insufficient for monitor image size."},
    {14, "Debug channel is not supported on this CPU."},
    {15, "Read error"},
    {16, "CPU Clock is not specified!"},
    {17, "This monitor version is not supported!"},
    {18, "Monitor image size exceeds the maximum of 0x8000!"},
    {19, "Monitor unit size is larger than program buffer size!"},
    {20, "RAM for monitor is not initialized!"},
    {100, "Could not open .FLASH file / invalid FLASH file format!"},
    {101, "UMI_LOAD service failed!"},
    {102, "UMI_UNLOAD service failed!"},
    {104, "Target GOTO service failed!"},
    {105, "Target RUN service failed!"},
    {106, "Target STOP service failed!"},
    {107, "Target STATUS service failed!"},
    {108, "Target INFO service failed!"},
    {109, "Target OPTION service failed!"},
    {110, "UMI operation timeout!"},
    {111, "Handshake with monitor has failed!"},
    {112, "Target address is out of device scope!"},
    {113, "Programming not permitted during live session!"},
    {114, "Could not open or create LOG file!"},
    {115, "Verify compare failed!"},
    {116, "Legacy monitor versions (V0 and V1) are not supported!"},
    {117, "Invalid Erase unit index!"},
    {118, "Could not download file!"},
    {119, "Stack guardian initialization error. Stack offset and size must be even!"},
    {120, "Stack guardian initialization error. Given image is too small for stack initialization!"},
    {121, "Operation aborted!"},
    {122, "Operation not implemented!"},
    {123, "Monitor buffer is too small for a required read size!"},
    {124, "Operation is not allowed! Check device configuration!"},
    {125, "Vector size must be equal to requested data size!"},
    {126, "Requested data size is invalid or zero!"},
    {127, "File does not exist!"},
    {128, "Monitor RAM presence check has failed!"},
    {129, "UMI monitor has unexpectedly stopped (watchdog reset?)!"},
};

}  // namespace

CUMIException::CUMIException(WORD code, const std::string &message,
                             const char *file, int line, const char *method)
    : velm::ExceptionOf<CUMIException>(message, file, line, method), m_wErrorCode(code)
{
    IException::addData("err_code", static_cast<int>(code));
}

// errorCodeText is static and touches no member, so it can run here before the object is built.
CUMIException::CUMIException(WORD code, const char *file, int line, const char *method)
    : CUMIException(code, errorCodeText(code), file, line, method)
{
}

std::string CUMIException::errorCodeText(WORD code)
{
    for (const ErrorText &each : ERROR_TEXTS) {
        if (each.m_wCode == code) {
            return each.m_pszText;
        }
    }
    // The fixed words take 19 characters and a 32-bit int at most 11, so with the ending NUL 31 of
    // the 40 bytes are enough. Code 103 gives "Unknown error code 103".
    char text[40];
    std::snprintf(text, sizeof(text), "Unknown error code %d", static_cast<int>(code));
    return text;
}

// The slashes are the form in which JNI looks up a class; the dotted name would not be found.
std::string CUMIException::getJavaClassName() const
{
    return "java/io/IOException";
}

int CUMIException::getPythonTypeIndex() const
{
    return 7;
}
