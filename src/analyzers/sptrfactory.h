// Moves scripts between the shared pointers through which the system hands
// out connection managers and analyzer readers and the plain pointers that
// some calls take. It holds nothing.
#pragma once

#include <memory>

#include "core/connectionmgr.h"

namespace velm {

class CCoverageData2;
typedef std::shared_ptr<CCoverageData2> CCoverageData2SPtr;
class CProfilerData2;
typedef std::shared_ptr<CProfilerData2> CProfilerData2SPtr;

class SPtrFactory {
public:
    // A manager made with its default constructor, owned by the pointer
    // returned, so that it can hand out shared pointers to itself.
    ConnectionMgrSPtr newConnectionMgr();
    // The objects held; null for an empty pointer. The pointer keeps
    // ownership: the object lives only as long as some shared pointer to it.
    ConnectionMgr *getConnectionMgr(ConnectionMgrSPtr &connectionMgr);
    static CCoverageData2 *cCoverageData2(CCoverageData2SPtr &data);
    static CProfilerData2 *cProfilerData2(CProfilerData2SPtr &data);
};

}  // namespace velm
