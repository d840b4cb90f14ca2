// The client that the connection manager uses: the Beta client plus the
// Eclipse interface of the library.
#pragma once

#include "core/cduvalinkclientbeta.h"

class CDuvalinkClientEclipse : public CDuvalinkClientBeta {
public:
    explicit CDuvalinkClientEclipse(BYTE option = 0);
    ~CDuvalinkClientEclipse() override;

    solvane::DuvalinkEclipse *getDuvalinkEclipse() const { return m_pEclipse; }

protected:
    void queryInterfaces(Duvalink *root) override;
    void releaseInterfaces() override;

private:
    solvane::DuvalinkEclipse *m_pEclipse;
};
