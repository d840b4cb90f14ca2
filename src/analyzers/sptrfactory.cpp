/*
 * Makes connection managers under shared ownership and gives access to the objects inside shared
 * pointers without taking a share in them.
 */
#include "analyzers/sptrfactory.h"

namespace velm {

ConnectionMgrSPtr SPtrFactory::newConnectionMgr()
{
    return std::make_shared<ConnectionMgr>();
}

ConnectionMgr *SPtrFactory::getConnectionMgr(ConnectionMgrSPtr &connectionMgr)
{
    return connectionMgr.get();
}

CCoverageData2 *SPtrFactory::cCoverageData2(CCoverageData2SPtr &data)
{
    return data.get();
}

CProfilerData2 *SPtrFactory::cProfilerData2(CProfilerData2SPtr &data)
{
    return data.get();
}

}  // namespace velm
