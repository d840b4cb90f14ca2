// The environment configuration of a test file and its parts: evaluator,
// tools, stack-usage and script settings, init-sequence steps and the
// per-test target initialisation. All are shared records, so a part a
// script keeps stays valid after the configuration is dropped.
%{
#include "testspec/cevaluatorconfig.h"
#include "testspec/cinitsequenceaction.h"
#include "testspec/cscriptconfig.h"
#include "testspec/cstackusageconfig.h"
#include "testspec/ctestcasetargetinitconfig.h"
#include "testspec/ctestenvironmentconfig.h"
#include "testspec/ctoolsconfig.h"
%}

%shared_ptr(velm::CScriptConfig)
%shared_ptr(velm::CEvaluatorConfig)
%shared_ptr(velm::CInitSequenceAction)
%shared_ptr(velm::CTestCaseTargetInitConfig)
%shared_ptr(velm::CStackUsageConfig)
%shared_ptr(velm::CToolsConfig)
%shared_ptr(velm::CTestEnvironmentConfig)

// Registered in this order: script, evaluator, init step, target init,
// stack usage, tools, environment.
%include "testspec/cscriptconfig.h"
%include "testspec/cevaluatorconfig.h"
%include "testspec/cinitsequenceaction.h"
%include "testspec/ctestcasetargetinitconfig.h"
%include "testspec/cstackusageconfig.h"
%include "testspec/ctoolsconfig.h"
%include "testspec/ctestenvironmentconfig.h"
