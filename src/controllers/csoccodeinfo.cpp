#include "controllers/csoccodeinfo.h"

#include "core/iexception.h"

namespace velm {

const char CSOCCodeInfo::MSG_UNKNOWN_PARTITION[] = "Unknown partition!";
const char CSOCCodeInfo::MSG_NOT_LOADED[] = "Code info for the given partition is not loaded!";

namespace {

const char MSG_NO_DATA_CONTROLLER[] = "Data controller must not be null!";

// The index of the first partition of that name, -1 when there is none.
int partitionIndex(CDataController2 &dataCtrl, const std::string &name)
{
    StrVector paths;
    StrVector names;
    dataCtrl.getPartitions(paths, names);
    for (size_t index = 0; index < names.size(); ++index) {
        if (names[index] == name) {
            return static_cast<int>(index);
        }
    }
    return -1;
}

}  // namespace

CSOCCodeInfo::CSOCCodeInfo() = default;

CSOCCodeInfo::~CSOCCodeInfo() = default;

CPartitionCodeInfoSPtr CSOCCodeInfo::loadCodeInfo(CDataController2SPtr &dataCtrl, const std::string &partition)
{
    if (!dataCtrl) {
        VELM_THROW(IllegalArgumentException, MSG_NO_DATA_CONTROLLER);
    }
    DWORD flags = solvane::DuvalinkEclipse::gvfInstructions | solvane::DuvalinkEclipse::gvfPartitionDefault;
    DWORD number = 0;
    if (!partition.empty()) {
        const int index = partitionIndex(*dataCtrl, partition);
        if (index < 0) {
            throw VELM_EXC(IllegalArgumentException, MSG_UNKNOWN_PARTITION).addData("partition", partition);
        }
        flags = solvane::DuvalinkEclipse::gvfInstructions;
        number = static_cast<DWORD>(index);
    }
    // The new object first: a failing load leaves the earlier one in use.
    IGlobalsSPtr globals = shareGlobals(dataCtrl->getGlobals(flags, number));
    CPartitionCodeInfoSPtr codeInfo = std::make_shared<CPartitionCodeInfo>(globals);
    m_globals[partition] = std::move(globals);
    m_codeInfos[partition] = codeInfo;
    return codeInfo;
}

CPartitionCodeInfoSPtr CSOCCodeInfo::getCodeInfo(const std::string &partitionName)
{
    const auto found = m_codeInfos.find(partitionName);
    if (found == m_codeInfos.end()) {
        throw VELM_EXC(IllegalArgumentException, MSG_NOT_LOADED).addData("partitionName", partitionName);
    }
    return found->second;
}

void CSOCCodeInfo::release()
{
    // The code information kept here holds a claim too; what a script still
    // holds stays valid.
    m_globals.clear();
    m_codeInfos.clear();
}

}  // namespace velm
