#include "core/cduvalinkclientbeta.h"

CDuvalinkClientBeta::CDuvalinkClientBeta(BYTE option)
    : CDuvalinkClient(option),
      m_pCoverage(nullptr),
      m_pTest(nullptr),
      m_pHIL(nullptr),
      m_pUMI(nullptr),
      m_pAnalyzer(nullptr)
{
}

// The base destructor only reaches the base's releaseInterfaces.
CDuvalinkClientBeta::~CDuvalinkClientBeta()
{
    releaseOwnInterfaces();
}

void CDuvalinkClientBeta::queryInterfaces(Duvalink *root)
{
    CDuvalinkClient::queryInterfaces(root);
    queryInterface(root, IID_DuvalinkCoverage, m_pCoverage);
    queryInterface(root, IID_DuvalinkTest, m_pTest);
    queryInterface(root, IID_DuvalinkHIL, m_pHIL);
    queryInterface(root, IID_DuvalinkUMI, m_pUMI);
    queryInterface(root, IID_DuvalinkAnalyzer, m_pAnalyzer);
}

void CDuvalinkClientBeta::releaseInterfaces()
{
    CDuvalinkClient::releaseInterfaces();
    releaseOwnInterfaces();
}

void CDuvalinkClientBeta::releaseOwnInterfaces()
{
    releaseInterface(m_pCoverage);
    releaseInterface(m_pTest);
    releaseInterface(m_pHIL);
    releaseInterface(m_pUMI);
    releaseInterface(m_pAnalyzer);
}
