/*
 * Builds an option record and owns the memory behind it: the record carries raw pointers to a text
 * and an output buffer that belong to the same object. Apart from copying, construction clears the
 * record, sets the value and then attaches a zeroed buffer, in that order. Code that replaces the
 * text or the buffer must also update the record's pointers and size.
 */
#include "controllers/coptionvalue.h"

#include <algorithm>
#include <cstring>
#include <new>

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
    // Points at the member copy, since the caller's string may be gone once the constructor
    // returns.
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

// The record first arrives with the other object's pointers. pointAtStorage() has to replace them
// at the end, or this record would refer to memory that the other object frees.
COptionValue::COptionValue(const COptionValue &other)
    : m_optionValue(other.m_optionValue),
      m_strValue(other.m_strValue),
      m_hasValueText(other.m_hasValueText),
      m_outputBuffer(zeroedBuffer(other.m_outputSize)),
      m_outputSize(other.m_outputSize)
{
    if (m_outputSize > 0) {
        std::memcpy(m_outputBuffer.get(), other.m_outputBuffer.get(), m_outputSize);
    }
    pointAtStorage();
}

COptionValue &COptionValue::operator=(const COptionValue &other)
{
    if (this != &other) {
        m_optionValue = other.m_optionValue;
        m_strValue = other.m_strValue;
        m_hasValueText = other.m_hasValueText;
        Buffer copied = zeroedBuffer(other.m_outputSize);
        if (other.m_outputSize > 0) {
            std::memcpy(copied.get(), other.m_outputBuffer.get(), other.m_outputSize);
        }
        m_outputBuffer = std::move(copied);
        m_outputSize = other.m_outputSize;
        pointAtStorage();
    }
    return *this;
}

COptionValue::~COptionValue() = default;

COptionValue::Buffer COptionValue::zeroedBuffer(size_t size)
{
    // calloc may answer a size of zero with null, which the check below would take for a failed
    // allocation.
    if (size == 0) {
        return Buffer();
    }
    Buffer buffer(static_cast<char *>(std::calloc(size, 1)));
    if (!buffer) {
        throw std::bad_alloc();
    }
    return buffer;
}

void COptionValue::clearRecord()
{
    // Wipes value and pointers along with the rest, so it has to run before they are set.
    std::memset(&m_optionValue, 0, sizeof(m_optionValue));
    m_optionValue.m_dwSize = sizeof(SOptionValue);
}

void COptionValue::pointAtStorage()
{
    // The flag tells a holder made from an empty text, which gets a pointer, from one made without
    // text, which gets null.
    m_optionValue.m_pszStringIn = m_hasValueText ? VELM_C_STRING(m_strValue, "value") : nullptr;
    m_optionValue.m_pszStringOut = m_outputBuffer.get();
    m_optionValue.m_dwStringOutSize = m_outputSize;
}

void COptionValue::initOutBuffer()
{
    allocOutputBuffer(INITIAL_BUFFER_SIZE);
}

// The previous buffer is freed here, so a pointer taken earlier from getOutputBuffer() must not be
// used afterwards.
void COptionValue::allocOutputBuffer(DWORD size)
{
    // The terminating 0 goes into the first byte, so there must be one.
    if (size < 1) {
        throw VELM_EXC(IllegalArgumentException, MSG_BUFFER_TOO_SMALL).addData("size", size);
    }
    // What the buffer held stays; the bytes past it read 0.
    Buffer resized = zeroedBuffer(size);
    // Going from 512 to 100 bytes copies 100; going from 512 to 1024 copies 512 and leaves 512
    // zeros behind them.
    if (m_outputSize > 0) {
        std::memcpy(resized.get(), m_outputBuffer.get(), std::min(m_outputSize, size));
    }
    m_outputBuffer = std::move(resized);
    m_outputSize = size;
    m_outputBuffer[0] = '\0';
    m_optionValue.m_pszStringOut = m_outputBuffer.get();
    m_optionValue.m_dwStringOutSize = size;
}

char *COptionValue::getOutputBuffer()
{
    return m_outputBuffer.get();
}

void COptionValue::setSeparators(char pathSep, char valueSep, char optionSep)
{
    m_optionValue.m_cPathSeparator = pathSep;
    m_optionValue.m_cValueSeparator = valueSep;
    m_optionValue.m_cOptionSeparator = optionSep;
}

}  // namespace velm
