// Loads and keeps the decoded instructions of the application's partitions,
// one global-symbols object per partition name. The empty name stands for
// the IDE's default partition. Code information handed out shares the
// object with this loader: release, a reload or the loader's end drop only
// the loader's claim.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "controllers/cdatacontroller2.h"
#include "controllers/cinstruction.h"
#include "controllers/cpartitioncodeinfo.h"

namespace velm {

class CSOCCodeInfo {
public:
    static const char MSG_UNKNOWN_PARTITION[];
    static const char MSG_NOT_LOADED[];

    CSOCCodeInfo();
    ~CSOCCodeInfo();
    CSOCCodeInfo(const CSOCCodeInfo &) = delete;
    CSOCCodeInfo &operator=(const CSOCCodeInfo &) = delete;

    // A failing load keeps what was loaded before under that name.
    CPartitionCodeInfoSPtr loadCodeInfo(CDataController2SPtr &dataCtrl, const std::string &partition);
    CPartitionCodeInfoSPtr getCodeInfo(const std::string &partitionName);
    // Forgets everything loaded; each object is given back once nothing
    // taken from it is left.
    void release();

private:
    std::map<std::string, CPartitionCodeInfoSPtr> m_codeInfos;
    std::map<std::string, IGlobalsSPtr> m_globals;
};

typedef std::shared_ptr<CSOCCodeInfo> CSOCCodeInfoSPtr;

}  // namespace velm
