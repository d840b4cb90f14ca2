/*
 * Fills a download record through setters that return the object, so calls can be chained. Setters
 * that store a value also raise the flag bit that belongs to it, while the remaining options are
 * bits alone or plain booleans kept outside the record.
 */
#include "controllers/cdownloadconfiguration.h"

#include <cstring>

namespace velm {

CDownloadConfiguration::CDownloadConfiguration()
    : m_isRealTimeAccess(false), m_isForceConvert(false), m_isUseAbsolutePath(false)
{
    // Zeroing comes first, since it would wipe the size otherwise. It also leaves the flags at 0,
    // which reads as ftBinary with no option set.
    std::memset(&m_config, 0, sizeof(m_config));
    m_config.m_dwSize = sizeof(SDownloadConfig);
}

CDownloadConfiguration &CDownloadConfiguration::setBit(DWORD bit, bool isSet)
{
    if (isSet) {
        m_config.m_dwFlags |= bit;
    } else {
        m_config.m_dwFlags &= ~bit;
    }
    return *this;
}

CDownloadConfiguration &CDownloadConfiguration::setCodeOffset(ADDRESS_64 offset)
{
    m_config.m_codeOffset = offset;
    // Raised for an offset of 0 as well; no setter lowers the bit again.
    return setBit(FLAG_CODE_OFFSET, true);
}

CDownloadConfiguration &CDownloadConfiguration::setSymbolsOffset(ADDRESS_64 offset)
{
    m_config.m_symbolsOffset = offset;
    return setBit(FLAG_SYMBOLS_OFFSET, true);
}

CDownloadConfiguration &CDownloadConfiguration::setMemoryArea(BYTE memArea)
{
    m_config.m_byMemArea = memArea;
    return setBit(FLAG_MEMORY_AREA, true);
}

CDownloadConfiguration &CDownloadConfiguration::setDownloadFileFormat(DownloadFileFormats format)
{
    // Replaces the low byte and keeps the option bits: flags 0x101 with ftELF (22, 0x16) become
    // 0x100 | 0x16 = 0x116.
    m_config.m_dwFlags = (m_config.m_dwFlags & ~FLAG_FORMAT_MASK) | (static_cast<DWORD>(format) & FLAG_FORMAT_MASK);
    return *this;
}

CDownloadConfiguration &CDownloadConfiguration::setUsedInFullDownload(bool isUsed)
{
    return setBit(FLAG_USED_IN_FULL_DOWNLOAD, isUsed);
}

CDownloadConfiguration &CDownloadConfiguration::setIsProjectOutputFile(bool isProjectOutputFile)
{
    return setBit(FLAG_PROJECT_OUTPUT_FILE, isProjectOutputFile);
}

CDownloadConfiguration &CDownloadConfiguration::setInProjectTargetDir(bool isInProjectTargetDir)
{
    return setBit(FLAG_IN_PROJECT_TARGET_DIR, isInProjectTargetDir);
}

CDownloadConfiguration &CDownloadConfiguration::setTypeEqualByName(bool isTypeEqualByName)
{
    return setBit(FLAG_TYPE_EQUAL_BY_NAME, isTypeEqualByName);
}

CDownloadConfiguration &CDownloadConfiguration::setRealTimeAccess(bool isRealTimeAccess)
{
    m_isRealTimeAccess = isRealTimeAccess;
    return *this;
}

CDownloadConfiguration &CDownloadConfiguration::setForceConvert(bool isForceConvert)
{
    m_isForceConvert = isForceConvert;
    return *this;
}

CDownloadConfiguration &CDownloadConfiguration::setUseAbsolutePath(bool isUseAbsolutePath)
{
    m_isUseAbsolutePath = isUseAbsolutePath;
    return *this;
}

}  // namespace velm
