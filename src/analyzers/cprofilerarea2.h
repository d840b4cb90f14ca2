// One area of a profiler export: a function, a source line of a function, a
// variable, a state of a state variable, an AUX signal or one of its states.
// The IDE's handle of the area carries its type in its top four bits.
#pragma once

#include <cstdint>
#include <string>

#include "analyzers/cprofilerstatistics2.h"

namespace velm {

class CProfilerArea2 {
public:
    enum EAreaType : int {
        EFunctions = 0,
        EFunctionLines = 1,
        EVariables = 2,
        EStateVariables = 3,
        EAUX = 4,
        EStateAUX = 5
    };

    static const char *const MSG_INVALID_HANDLE;

    CProfilerArea2();

    areaHandle_t getHandle() const { return m_handle; }
    const std::string &getAreaName() const { return m_areaName; }
    const std::string &getFileName() const { return m_fileName; }
    uint32_t getValue() const { return m_value; }
    uint32_t getLineNumber() const { return m_lineNumber; }
    areaHandle_t getParentHandle() const { return m_parentHandle; }
    const std::string &getParentAreaName() const { return m_parentAreaName; }
    const std::string &getValueUnit() const { return m_valueUnit; }
    const std::string &getValueType() const { return m_valueType; }

    EAreaType getAreaType() const;
    areaHandle_t getAreaId() const;
    bool hasStates() const { return m_stateHandle != 0; }
    areaHandle_t getStateAreaId(uint32_t value = 0) const;

    // Throws IllegalArgumentException "Invalid are type in handle!" for a
    // class other than code, data and AUX.
    static EAreaType handle2AreaType(uint32_t handle);
    // The handle itself: the value does not enter an area's id.
    static areaHandle_t handle2AreaId(areaHandle_t handle, uint32_t value = 0);

    // The reader's side.
    void setHandle(areaHandle_t handle) { m_handle = handle; }
    void setAreaName(const std::string &name) { m_areaName = name; }
    void setFileName(const std::string &name) { m_fileName = name; }
    void setValue(uint32_t value) { m_value = value; }
    void setLineNumber(uint32_t line) { m_lineNumber = line; }
    void setParentHandle(areaHandle_t handle) { m_parentHandle = handle; }
    void setStateHandle(areaHandle_t handle) { m_stateHandle = handle; }
    void setParentAreaName(const std::string &name) { m_parentAreaName = name; }
    void setValueUnit(const std::string &unit) { m_valueUnit = unit; }
    void setValueType(const std::string &type) { m_valueType = type; }

private:
    areaHandle_t m_handle;
    std::string m_areaName;
    std::string m_fileName;
    uint32_t m_value;
    uint32_t m_lineNumber;
    areaHandle_t m_parentHandle;
    areaHandle_t m_stateHandle;
    std::string m_parentAreaName;
    std::string m_valueUnit;
    std::string m_valueType;
};

}  // namespace velm
