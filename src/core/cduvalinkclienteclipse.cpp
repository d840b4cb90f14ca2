/*
 * Adds one more interface to the Beta client by extending its query and release steps: each
 * override runs the Beta version first, then handles m_pEclipse alone.
 */
#include "core/cduvalinkclienteclipse.h"

CDuvalinkClientEclipse::CDuvalinkClientEclipse(BYTE option) : CDuvalinkClientBeta(option), m_pEclipse(nullptr)
{
}

// The base destructors only reach their own releaseInterfaces.
CDuvalinkClientEclipse::~CDuvalinkClientEclipse()
{
    releaseInterface(m_pEclipse);
}

void CDuvalinkClientEclipse::queryInterfaces(Duvalink *root)
{
    CDuvalinkClientBeta::queryInterfaces(root);
    queryInterface(root, solvane::IID_DuvalinkEclipse, m_pEclipse);
}

void CDuvalinkClientEclipse::releaseInterfaces()
{
    CDuvalinkClientBeta::releaseInterfaces();
    releaseInterface(m_pEclipse);
}
