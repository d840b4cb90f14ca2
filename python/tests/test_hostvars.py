"""Host variables and the test filter controller through velmora.connect:
the read-only reserved names, expansion with its errors, the variables the
system fills, and the test filter controller."""

import os
import unittest

from velmora import connect
from velmora import _connect

RESERVED = {
    "ENV_PREFIX": "_env_", "GROUP_ID": "${_groupId}", "PARTITION": "${_partition}", "MODULE": "${_module}",
    "TEST_ID": "${_testId}", "TAGS": "${_tags}", "FUNCTION": "${_function}", "PARAMS": "${_params}",
    "CORE_ID": "${_coreId}", "USER": "${_user}", "DATE": "${_date}", "TIME": "${_time}",
    "ISO_TIME": "${_isoTime}", "UID": "${_uid}", "BATCH_DATE": "${_batchDate}", "BATCH_TIME": "${_batchTime}",
    "BATCH_UID": "${_batchUid}", "DIAGRAM_TYPE": "${_diagramType}",
    "CORVANE_WORKSPACE_DIR": "${_cvWorkspaceDir}", "CORVANE_WORKSPACE_FILE": "${_cvWorkspaceFile}",
    "DEFAULT_DL_DIR": "${_defaultDownloadDir}", "DEFAULT_DL_FILE": "${_defaultDownloadFile}",
    "YSPEC_DIR": "${_yspecDir}", "REPORT_DIR": "${_reportDir}", "NID": "${_nid}", "DID": "${_did}",
    "UUID": "${_uuid}", "SEQ": "${_seq}", "FUNC_UNDER_TEST": "${_funcUnderTest}",
    "SVN_REVISION": "${_svnRevision}", "CUSTOM_DIAGRAM_POSTFIX": "custom",
    "SEQUENCE_DIAGRAM_POSTFIX": "sequence", "FLOW_CHART_POSTFIX": "flowChart",
    "RUNTIME_CALL_GRAPH_POSTFIX": "runtimeCallGraph", "STATIC_CALL_GRAPH_POSTFIX": "staticCallGraph",
    "FLAME_GRAPH_POSTFIX": "flame",
}


class HostVarsTest(unittest.TestCase):

    def test_reserved_names_are_read_only_variables(self):
        self.assertEqual("-", _connect.CTestHostVars_LIST_SEPARATOR)
        self.assertEqual("-", connect.CTestHostVars.LIST_SEPARATOR)
        for name, text in RESERVED.items():
            variable = "CTestHostVars_RESERVED_" + name
            self.assertEqual(text, getattr(connect.cvar, variable), variable)
            with self.assertRaises(AttributeError) as refused:
                setattr(connect.cvar, variable, "x")
            self.assertEqual("Variable %s is read-only." % variable, str(refused.exception))
            self.assertEqual(text, getattr(connect.cvar, variable))
        with self.assertRaises(AttributeError) as unknown:
            connect.cvar.CTestHostVars_RESERVED_RET_VAL
        self.assertEqual("Unknown C global variable 'CTestHostVars_RESERVED_RET_VAL'", str(unknown.exception))

    def test_values_and_expansion(self):
        hostVars = connect.CTestHostVars()
        hostVars.setValue("${a}", "1")
        hostVars.setValue("${b}", "<${a}${a}>")
        hostVars.setValue("${_r}", "res")
        self.assertEqual("<11>", hostVars.getValue("${b}"))
        self.assertEqual("x<11>res$$", hostVars.replaceHostVars("x${b}${_r}$$"))
        self.assertEqual("Reserved vars:\n_r: res\nUser defined vars:\na: 1\nb: <11>\n", hostVars.toString())
        with self.assertRaises(ValueError) as unknown:
            hostVars.replaceHostVars("${nope}")
        self.assertIn("Uninitialized host variable!", str(unknown.exception))
        self.assertRaises(ValueError, hostVars.replaceHostVars, "${a")
        self.assertRaises(ValueError, connect.CTestHostVars.getCleanVarName, "${1a}")
        self.assertEqual("name", connect.CTestHostVars.getCleanVarName("${name}"))
        hostVars.removeVar("${a}")
        self.assertRaises(ValueError, hostVars.getValue, "${a}")

        copied = connect.CTestHostVars(hostVars)
        self.assertEqual("<11>", copied.getValue("${b}"))

    def test_environment_and_the_bound(self):
        os.environ["VELMHV_PY_SELF"] = "a${_env_VELMHV_PY_SELF}"
        os.environ["VELMHV_PY_PLAIN"] = "plain ${x}"
        try:
            hostVars = connect.CTestHostVars()
            hostVars.initEnvVars()
        finally:
            del os.environ["VELMHV_PY_SELF"]
            del os.environ["VELMHV_PY_PLAIN"]
        self.assertEqual("plain ${x}", hostVars.getValue("${_env_VELMHV_PY_PLAIN}"))
        with self.assertRaises(ValueError) as endless:
            hostVars.replaceHostVars("${_env_VELMHV_PY_SELF}")
        self.assertIn("Host variable expansion does not end!", str(endless.exception))

    def test_test_case_variables_and_offered_names(self):
        spec = connect.CTestSpecification.parseTestSpec("id: t/1\ntags: [a, b]\nfunc: [sum]\n")
        hostVars = connect.CTestHostVars()
        hostVars.setDefaultCoreId("core0")
        hostVars.initTestCaseVars(spec, None)
        self.assertEqual("t_1 a-b sum core0",
                         hostVars.replaceHostVars("${_testId} ${_tags} ${_funcUnderTest} ${_coreId}"))
        self.assertRaises(ValueError, hostVars.initTestCaseVars, None, None)

        names = connect.StrVector()
        names.append("kept")
        connect.CTestHostVars.getHostVarsForAutoTestId(names, True, False)
        self.assertEqual(["kept", "${_tags}", "${_function}", "${_params}", "${_coreId}", "${_nid}", "${_did}",
                          "${_seq}", "${_uid}", "${_uuid}"], list(names))
        analyzerVars = connect.CTestHostVars.createTcAnalyzerFNameVars(spec)
        self.assertEqual("t_1", analyzerVars.getValue("${_testId}"))


def parsed(record, text):
    connect.CYAMLUtil.parseTestBase(text, record)
    return record


class FilterControllerTest(unittest.TestCase):

    def controller(self):
        controller = connect.CTestFilterController()
        controller.setDefaultCoreId("c1")
        controller.setDefaultPartition("c1", "app.elf")
        functionToModule = connect.StrStrMap()
        functionToModule["mapped"] = "lib/"
        controller.setFunctionToModuleMap("c1", functionToModule)
        return controller

    def test_filter_test_spec_judges_and_caches(self):
        controller = connect.CTestFilterController()
        self.assertTrue(controller.isEmpty())
        stopped = connect.CTestSpecification.parseTestSpec("id: t\nrun: false\nfunc: [f]\n")
        self.assertTrue(controller.filterTestSpec(stopped, False, None))
        self.assertFalse(controller.filterTestSpec(stopped, False, connect.CTestFilter()))

        controller = self.controller()
        spec = connect.CTestSpecification.parseTestSpec("id: t\nfunc: [mapped]\ntags: [x]\n")
        accepting = parsed(connect.CTestFilter(), "{partitions: [app\\.elf], modules: [lib/], mustHaveAllTags: [x]}")
        self.assertTrue(controller.filterTestSpec(spec, False, accepting))
        self.assertTrue(spec.hasMergedFilterInfo())
        refusing = connect.CTestFilter()
        refusing.setExcludedFunctions("[mapped]")
        self.assertFalse(controller.filterTestSpec(spec, True, refusing))

    def test_executable_tests_and_script_filters(self):
        controller = self.controller()
        tree = connect.CTestSpecification.parseTestSpec(
            "tests:\n- {id: a, func: [f]}\n- {id: b, func: [g]}\n- {id: c, run: false, func: [f]}\n")
        self.assertFalse(controller.isTestExecutable(tree, None))
        self.assertEqual(0, controller.countExecutableTests(tree, 0, None))
        self.assertEqual(2, controller.countExecutableTests(tree, 1, None))
        onlyF = connect.CTestFilter()
        onlyF.setIncludedFunctions("[f]")
        self.assertEqual(1, controller.countExecutableTests(tree, 1, onlyF))
        self.assertTrue(controller.isTestExecutable(tree.getDerivedTestSpec(0), onlyF))

        script = parsed(connect.CTestFilter(), "{type: script, scriptFunction: myFilter}")
        with self.assertRaises(ValueError) as raised:
            controller.countExecutableTests(tree, 1, script)
        self.assertIn("Can not filter tests becasue test filter calls script function!", str(raised.exception))
        self.assertIn("myFilter", str(raised.exception))

    def test_groups_and_the_catalogue(self):
        controller = self.controller()
        env = parsed(connect.CTestEnvironmentConfig(None), "coreIds: [c1]")
        controller.refreshSymbols(env, connect.CTestGlobalsContainer())
        self.assertIn("  m_defultCoreId: c1\n  coreId: c1\n", controller.toString())
        self.assertTrue(controller.toString().endswith("m_partitionsToModules.size(): 0"))

        group = connect.CTestGroup()
        partitions = connect.StrVector()
        partitions.append("cleared")
        modules = connect.StrVector()
        modules.append("kept")
        functions = connect.StrVector()
        self.assertEqual("", controller.getTestItemsForFilter(group, partitions, modules, functions))
        self.assertEqual([], list(partitions))
        self.assertEqual(["kept"], list(modules))
        other = parsed(connect.CTestGroup(), "filter: {coreId: c9}")
        with self.assertRaises(ValueError) as raised:
            controller.getTestItemsForFilter(other, partitions, modules, functions)
        self.assertIn("No symbol information found! Plesae connect to Corvane and refresh symbols.",
                      str(raised.exception))

        # A test case placed in the group, judged (and so cached) before.
        spec = connect.CTestSpecification.parseTestSpec("id: t\nfunc: [f]\n")
        self.assertTrue(controller.filterTestSpec(spec, False, connect.CTestFilter()))
        group.addTestOwnerGroup(connect.CTestGroup(group, spec))
        sets = [connect.StrSet(), connect.StrSet(), connect.StrSet()]
        controller.countTestCasesInGroup(group, sets[0], sets[1], sets[2])
        self.assertEqual(["{<default>}", "{<unknown>}", '{"<unknown>#"f,,<default>}'],
                         [each.toString() for each in sets])
        unjudged = connect.CTestSpecification.parseTestSpec("id: u\nfunc: [g]\n")
        group.addTestOwnerGroup(connect.CTestGroup(group, unjudged))
        with self.assertRaises(AttributeError) as raised:
            controller.countTestCasesInGroup(group, sets[0], sets[1], sets[2])
        self.assertIn("Internal error: func storage is empty!", str(raised.exception))
        controller.clear()
        self.assertTrue(controller.isEmpty())
        self.assertRaises(ValueError, controller.getTestItemsForFilter, None, partitions, modules, functions)


if __name__ == "__main__":
    unittest.main()
