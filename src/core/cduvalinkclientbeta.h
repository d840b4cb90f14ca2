// The client with the further interfaces of the library: coverage, test,
// hardware-in-the-loop, device programming and analyzer.
#pragma once

#include "core/cduvalinkclient.h"

class CDuvalinkClientBeta : public CDuvalinkClient {
public:
    explicit CDuvalinkClientBeta(BYTE option = 0);
    ~CDuvalinkClientBeta() override;

    DuvalinkCoverage *getDuvalinkCoverage() const { return m_pCoverage; }
    DuvalinkTest *getDuvalinkTest() const { return m_pTest; }
    DuvalinkHIL *getDuvalinkHIL() const { return m_pHIL; }
    DuvalinkUMI *getDuvalinkUMI() const { return m_pUMI; }
    DuvalinkAnalyzer *getDuvalinkAnalyzer() const { return m_pAnalyzer; }

protected:
    void queryInterfaces(Duvalink *root) override;
    void releaseInterfaces() override;

private:
    void releaseOwnInterfaces();

    DuvalinkCoverage *m_pCoverage;
    DuvalinkTest *m_pTest;
    DuvalinkHIL *m_pHIL;
    DuvalinkUMI *m_pUMI;
    DuvalinkAnalyzer *m_pAnalyzer;
};
