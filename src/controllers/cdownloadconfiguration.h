// The settings of one download file: the connection library's 20-byte
// download record, passed to DuvalinkDebug2::Download as it lies in memory,
// and three flags of the system's own that select bits of the download
// flag word.
#pragma once

#include "duvalink.h"
#include "platform/wintypes.h"

namespace velm {

class CDownloadConfiguration {
public:
    // The file format, bits 0-7 of the record's flags.
    enum DownloadFileFormats : int {
        ftBinary = 0,
        ftIntelHex = 1,
        ftMotorolaS = 2,
        ftTektronix = 3,
        ftExtendedTektronix = 4,
        ftUBROF = 5,
        ftOMF166 = 6,
        ftICFOFF = 7,
        ftOMF51 = 8,
        ftSLOText = 9,
        ftMicrotek = 10,
        ftIEEE695 = 11,
        ftAD2500 = 12,
        ftAXE = 13,
        ftByteCraftCOD = 14,
        ftMotorolaSymbolic = 15,
        ftHiTech = 16,
        ftOMF86 = 17,
        ftOMF96 = 18,
        ftOMF251 = 19,
        ftProspero = 20,
        ftLogitechModula2 = 21,
        ftELF = 22,
        ftMARC4 = 23,
        ftCR16COFF = 24,
        ftTMSCOFF = 25,
        ftStabs = 26,
        ftZardoz = 27
    };

    // Bits of the record's flags.
    static constexpr DWORD FLAG_FORMAT_MASK = 0xFF;
    static constexpr DWORD FLAG_USED_IN_FULL_DOWNLOAD = 0x100;
    static constexpr DWORD FLAG_PROJECT_OUTPUT_FILE = 0x200;
    static constexpr DWORD FLAG_MEMORY_AREA = 0x400;
    static constexpr DWORD FLAG_IN_PROJECT_TARGET_DIR = 0x800;
    static constexpr DWORD FLAG_CODE_OFFSET = 0x1000;
    static constexpr DWORD FLAG_SYMBOLS_OFFSET = 0x2000;
    static constexpr DWORD FLAG_TYPE_EQUAL_BY_NAME = 0x8000;

    CDownloadConfiguration();

    CDownloadConfiguration &setCodeOffset(ADDRESS_64 offset);
    CDownloadConfiguration &setSymbolsOffset(ADDRESS_64 offset);
    CDownloadConfiguration &setMemoryArea(BYTE memArea);
    CDownloadConfiguration &setDownloadFileFormat(DownloadFileFormats format);
    CDownloadConfiguration &setUsedInFullDownload(bool isUsed);
    CDownloadConfiguration &setIsProjectOutputFile(bool isProjectOutputFile);
    CDownloadConfiguration &setInProjectTargetDir(bool isInProjectTargetDir);
    CDownloadConfiguration &setTypeEqualByName(bool isTypeEqualByName);
    CDownloadConfiguration &setRealTimeAccess(bool isRealTimeAccess);
    CDownloadConfiguration &setForceConvert(bool isForceConvert);
    CDownloadConfiguration &setUseAbsolutePath(bool isUseAbsolutePath);

    bool isRealTimeAccess() const { return m_isRealTimeAccess; }
    bool isForceConvert() const { return m_isForceConvert; }
    bool isUseAbsolutePath() const { return m_isUseAbsolutePath; }

    // The record as the library receives it.
    SDownloadConfig *record() { return &m_config; }
    const SDownloadConfig &getRecord() const { return m_config; }

private:
    CDownloadConfiguration &setBit(DWORD bit, bool isSet);

    SDownloadConfig m_config;
    bool m_isRealTimeAccess;
    bool m_isForceConvert;
    bool m_isUseAbsolutePath;
};

}  // namespace velm
