#include "controllers/coptionvalue.h"

#include <cstring>

#include "core/ctextcrossing.h"
#include "core/iexception.h"

namespace velm {

namespace {

const char MSG_BUFFER_TOO_SMALL[] = "The output buffer must hold at least one byte!";

}  // namespace

COptionValue::COptionValue() : m_hasValueText(false)
{
    clearRecord();
    initOutBuffer();
}

COptionValue::COptionValue(const std::string &value) : m_strValue(value), m_hasValueText(true)
{
    clearRecord();
    m_optionValue.m_pszStringIn = VELM_C_STRING(m_strValue, "value");
    initOutBuffer();
}

COptionValue::COptionValue(DWORD value) : m_hasValueText(false)
{
    clearRecord();
    m_optionValue.m_dwInteger = value;
    initOutBuffer();
}

COptionValue::COptionValue(double value) : m_hasValueText(false)
{
    clearRecord();
    m_optionValue.m_dFloat = value;
    initOutBuffer();
}

COptionValue::COptionValue(const COptionValue &other)
    : m_optionValue(other.m_optionValue),
      m_strValue(other.m_strValue),
      m_hasValueText(other.m_hasValueText),
      m_outputBuffer(other.m_outputBuffer)
{
    pointAtStorage();
}

COptionValue &COptionValue::operator=(const COptionValue &other)
{
    if (this != &other) {
        m_optionValue = other.m_optionValue;
        m_strValue = other.m_strValue;
        m_hasValueText = other.m_hasValueText;
        m_outputBuffer = other.m_outputBuffer;
        pointAtStorage();
    }
    return *this;
}

COptionValue::~COptionValue() = default;

void COptionValue::clearRecord()
{
    std::memset(&m_optionValue, 0, sizeof(m_optionValue));
    m_optionValue.m_dwSize = sizeof(SOptionValue);
}

void COptionValue::pointAtStorage()
{
    m_optionValue.m_pszStringIn = m_hasValueText ? VELM_C_STRING(m_strValue, "value") : nullptr;
    m_optionValue.m_pszStringOut = m_outputBuffer.empty() ? nullptr : m_outputBuffer.data();
    m_optionValue.m_dwStringOutSize = static_cast<DWORD>(m_outputBuffer.size());
}

void COptionValue::initOutBuffer()
{
    allocOutputBuffer(INITIAL_BUFFER_SIZE);
}

void COptionValue::allocOutputBuffer(DWORD size)
{
    // The terminating 0 goes into the first byte, so there must be one.
    if (size < 1) {
        throw VELM_EXC(IllegalArgumentException, MSG_BUFFER_TOO_SMALL).addData("size", size);
    }
    m_outputBuffer.resize(size, '\0');
    m_outputBuffer[0] = '\0';
    m_optionValue.m_pszStringOut = m_outputBuffer.data();
    m_optionValue.m_dwStringOutSize = size;
}

char *COptionValue::getOutputBuffer()
{
    return m_outputBuffer.data();
}

void COptionValue::setSeparators(char pathSep, char valueSep, char optionSep)
{
    m_optionValue.m_cPathSeparator = pathSep;
    m_optionValue.m_cValueSeparator = valueSep;
    m_optionValue.m_cOptionSeparator = optionSep;
}

}  // namespace velm
