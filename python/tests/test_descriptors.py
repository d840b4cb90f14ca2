"""Option data descriptors and menu structures of the IDE through
velmora.connect: walked as scripts walk them, used after release and after
their lists are gone, released twice, given None and wrong types; the
read-only lists of the IDE; and the forms of CIDEController.setOption."""

import ctypes
import gc
import unittest

from velmora import _connect, connect

import simsupport
from simsupport import SimulatorTestCase

Data = connect.IDataDescriptor
Menu = connect.IMenuItem

# The read-only lists that the IDE and its plug-in interface hand out.
IDE_LISTS = ("IVectorDisassemblyLines", "IVectorVariables", "IVectorFunctions", "IVectorStackFrames",
             "IVectorPartitions", "IVectorModules", "IVectorSFRs", "IVectorValueMap", "IVectorTypes",
             "IVectorTypedefs", "IVectorItemDescriptors", "IVectorEnumMaps", "IVectorMenuItems", "IVectorCallees")

# Objects that live inside what the IDE handed out: Python never owns them.
IDE_OBJECTS = ("IDisassemblyLine", "IDisassemblyBlock", "IVariable", "ICallee", "ICaller", "IFunction", "IType",
               "ITypedef", "IMacro", "SInstruction", "IStackFrame", "IStackFrameInfo", "IExpressionType", "IModule",
               "IGlobals", "IPartition", "IConfiguration", "ISFRValueMap", "ISFR", "ICPUSFR", "IMenuItem",
               "IMenuStructure", "IEnumMap", "IItemDescriptor", "IDataDescriptor", "IDescriptor")

STACK_USAGE = "/IDE/Debug.StackUsage"
START = STACK_USAGE + ".Start"
PATTERN = STACK_USAGE + ".Pattern"
PRECISION = "/IDE/Debug.Symbols.Format.VagueFloatPrecision"


def members(items):
    return [items.at(i) for i in range(items.size())]


class DescriptorsTest(SimulatorTestCase):

    FOLDER_PREFIX = "velm-py-descriptors-"

    def setUp(self):
        SimulatorTestCase.setUp(self)
        self.ide = connect.CIDEController(self.cmgr)

    def tearDown(self):
        del self.ide
        gc.collect()
        self.assertEqual(0, simsupport.live_option_objects(self.lib))
        SimulatorTestCase.tearDown(self)

    def live(self):
        gc.collect()
        return simsupport.live_option_objects(self.lib)

    def journal(self):
        self.lib.DuvalinkSim_Journal.restype = ctypes.c_char_p
        text = self.lib.DuvalinkSim_Journal().decode("utf-8")
        self.lib.DuvalinkSim_ClearJournal()
        return [line for line in text.splitlines() if line.startswith("DuvalinkIDE3::Option(0xF")]

    def test_a_descriptor_walked_from_its_root_to_the_named_values(self):
        self.ide.setOption(PATTERN, 170)
        descriptor = self.ide.getOptionDataDescriptor("/IDE/Debug")
        top = descriptor.VariableDescriptors()
        self.assertEqual(1, top.size())
        self.assertEqual("Debug", top.at(0).Name())
        groups = top.at(0).DataDescriptor().Struct()
        self.assertEqual(["StackUsage", "Debugging", "DownloadFiles", "Symbols"], [g.Name() for g in members(groups)])
        self.assertEqual(Data.tGroup, groups.at(0).DataDescriptor().Type())
        self.assertIsNone(groups.at(0).DataDescriptor().Enum())

        use, pattern = groups.at(0).DataDescriptor().Struct().at(0), groups.at(0).DataDescriptor().Struct().at(1)
        self.assertEqual(("Use", "Measure the stack usage", "0"), (use.Name(), use.Info(), use.Data()))
        self.assertEqual((1, 0, 0, 0), (use.Dimension(), use.Offset(), use.Options(), use.EnumOptions()))
        self.assertEqual(0, use.ArrayIndex())
        self.assertEqual(Data.tBool, use.DataDescriptor().Type())
        self.assertIsNone(use.DataDescriptor().Struct())
        self.assertIsNone(use.DataDescriptor().Container())
        values = use.DataDescriptor().Enum()
        self.assertEqual([(0, "FALSE", "Off", 0), (1, "TRUE", "On", 0)],
                         [(v.Value(), v.Name(), v.Info(), v.Options()) for v in members(values)])
        self.assertEqual(("Pattern", "170", 1), (pattern.Name(), pattern.Data(), pattern.Offset()))
        self.assertEqual((Data.tInteger, 3), (pattern.DataDescriptor().Type(), pattern.DataDescriptor().Size()))
        self.assertIsNone(pattern.DataDescriptor().Enum())

        files = groups.at(2).DataDescriptor().Struct().at(1)
        self.assertEqual(("File", Data.tList), (files.Name(), files.DataDescriptor().Type()))
        item = files.DataDescriptor().Container()
        self.assertEqual("Path", item.Struct().at(0).Name())
        self.assertEqual(Data.tString, item.Struct().at(0).DataDescriptor().Type())
        self.ide.release(descriptor)

    def test_a_menu_walked_from_its_root(self):
        menu = self.ide.getMenuStructure("/IDE")
        self.assertEqual((Menu.tMenu, ""), (menu.RootItem().Type(), menu.RootItem().Name()))
        self.assertEqual(["File", "Debug"], [m.Name() for m in members(menu.Root())])
        self.assertEqual(2, menu.RootItem().MenuItems().size())
        items = menu.Root().at(0).MenuItems()
        save, separator = items.at(2), items.at(3)
        self.assertEqual(("Save Workspace", Menu.tItem, 103, Menu.stateEnabled),
                         (save.Name(), save.Type(), save.Command(), save.State()))
        self.assertIsNone(save.MenuItems())
        self.assertEqual(Menu.tSeparator, separator.Type())
        self.assertEqual(Menu.stateEnabled | Menu.stateDialogBox, items.at(0).State())
        self.assertEqual((0, 1, 2, 1, 2, 4), (Menu.tItem, Menu.tMenu, Menu.tSeparator, Menu.stateEnabled,
                                              Menu.stateChecked, Menu.stateDialogBox))
        self.ide.release(menu)

    def test_an_index_outside_a_list_gives_none(self):
        menu = self.ide.getMenuStructure("/IDE")
        descriptor = self.ide.getOptionDataDescriptor("/IDE/Debug.StackUsage.Use")
        values = descriptor.VariableDescriptors().at(0).DataDescriptor().Enum()
        for items in (menu.Root(), descriptor.VariableDescriptors(), values):
            self.assertIsNone(items.at(items.size()))
            self.assertIsNone(items.at(0xFFFFFFFF))
            self.assertRaises(OverflowError, items.at, -1)
        self.ide.release(menu)
        self.ide.release(descriptor)

    def test_objects_used_after_release_and_after_their_lists_are_gone(self):
        menu = self.ide.getMenuStructure("/IDE")
        run = menu.Root().at(1).MenuItems().at(0)
        debug_items = menu.Root().at(1).MenuItems()
        descriptor = self.ide.getOptionDataDescriptor(STACK_USAGE + ".Use")
        true = descriptor.VariableDescriptors().at(0).DataDescriptor().Enum().at(1)
        self.assertEqual(2, self.live())

        self.ide.release(menu)
        self.ide.release(descriptor)
        # A second release ends no further claim, whatever the order.
        self.ide.release(menu)
        self.ide.release(descriptor)
        del menu, descriptor
        self.assertEqual(2, self.live())
        self.assertEqual(("Run", 201), (run.Name(), run.Command()))
        self.assertEqual(("TRUE", 1), (true.Name(), true.Value()))
        self.assertEqual("Stop", debug_items.at(1).Name())
        del run, true
        self.assertEqual(1, self.live())
        self.assertEqual("Reset", debug_items.at(2).Name())
        del debug_items
        self.assertEqual(0, self.live())

    def test_an_object_kept_by_its_proxy_alone_goes_with_it(self):
        # Without release the script's claim stays; released, the proxy's
        # own reference is the last one.
        descriptor = self.ide.getOptionDataDescriptor(START)
        self.assertEqual(1, self.live())
        self.ide.release(descriptor)
        self.assertEqual(1, self.live())
        del descriptor
        self.assertEqual(0, self.live())
        self.ide.release(None)

    def test_objects_kept_after_a_disconnect(self):
        menu = self.ide.getMenuStructure("/IDE")
        descriptor = self.ide.getOptionDataDescriptor(PATTERN)
        item = descriptor.VariableDescriptors().at(0)
        self.cmgr.disconnect()
        self.assertEqual(("Open Workspace...", 102), (menu.Root().at(0).MenuItems().at(1).Name(),
                                                      menu.Root().at(0).MenuItems().at(1).Command()))
        self.assertEqual(("Pattern", "204"), (item.Name(), item.Data()))
        self.ide.release(menu)
        self.ide.release(descriptor)
        del menu, descriptor
        self.assertEqual(1, self.live())
        del item
        self.assertEqual(0, self.live())

    def test_none_and_wrong_types(self):
        menu = self.ide.getMenuStructure("/IDE")
        file_menu = menu.Root().at(0)
        cases = [
            (ValueError, self.ide.getOptionDataDescriptor, (None,)),
            (ValueError, self.ide.getMenuStructure, (None,)),
            (TypeError, self.ide.getMenuStructure, (1,)),
            ((TypeError, NotImplementedError), self.ide.release, ("x",)),
            ((TypeError, NotImplementedError), self.ide.release, (file_menu,)),
            (ValueError, _connect.IMenuStructure_Root, (None,)),
            (ValueError, _connect.IVectorMenuItems_size, (None,)),
            (ValueError, _connect.IVectorMenuItems_at, (None, 0)),
            (TypeError, _connect.IVectorMenuItems_at, (menu.Root(), "0")),
            (TypeError, _connect.IVectorMenuItems_at, (menu.Root(), None)),
            (TypeError, _connect.IVectorMenuItems_at, (file_menu, 0)),
            (ValueError, _connect.IMenuItem_Name, (None,)),
            (TypeError, _connect.IMenuItem_Name, (menu,)),
            (ValueError, _connect.IDescriptor_VariableDescriptors, (None,)),
            (TypeError, _connect.IDescriptor_VariableDescriptors, (menu,)),
            (ValueError, _connect.IItemDescriptor_DataDescriptor, (None,)),
            (ValueError, _connect.IDataDescriptor_Enum, (None,)),
            (ValueError, _connect.IVectorEnumMaps_at, (None, 0)),
            (ValueError, _connect.IEnumMap_Value, (None,)),
            (ValueError, _connect.IVectorItemDescriptors_size, (None,)),
            (TypeError, _connect.CIDEController_getOptionDataDescriptor, (menu, "/IDE")),
        ]
        for error, function, arguments in cases:
            self.assertRaises(error, function, *arguments)
        # Python owns none of them: delete_ frees nothing.
        for delete, obj in ((_connect.delete_IMenuItem, file_menu), (_connect.delete_IMenuStructure, menu)):
            try:
                delete(obj)
            except ValueError:
                pass
        self.assertEqual("File", file_menu.Name())
        self.assertEqual(2, menu.Root().size())
        self.ide.release(menu)

    def test_the_ide_lists_offer_only_at_and_size(self):
        for name in IDE_LISTS:
            functions = sorted(f for f in dir(_connect) if f.startswith(name + "_"))
            self.assertEqual([name + "_at", name + "_size", name + "_swigregister"], functions)
            self.assertEqual(["at", "size"],
                             sorted(a for a in dir(getattr(connect, name)) if not a.startswith("_") and a != "thisown"))

    def test_every_object_inside_an_ide_root_has_its_delete(self):
        for name in IDE_LISTS + IDE_OBJECTS:
            self.assertTrue(hasattr(_connect, "delete_" + name), name)
            self.assertFalse(hasattr(_connect, "new_" + name), name)

    def test_each_value_of_set_option_takes_its_form(self):
        text_write = '0xF1, "", "%s", {in="%s",'
        cases = [
            (PATTERN, 5, text_write % (PATTERN, "5"), "5"),
            (PATTERN, 0, text_write % (PATTERN, "0"), "0"),
            (PATTERN, -5, text_write % (PATTERN, "-5"), "-5"),
            (START, 2 ** 40, text_write % (START, "1099511627776"), "1099511627776"),
            (START, -2 ** 63, text_write % (START, "-9223372036854775808"), "-9223372036854775808"),
            (START, "0x100", text_write % (START, "0x100"), "0x100"),
            (START, None, text_write % (START, ""), ""),
            (STACK_USAGE + ".Use", True, text_write % (STACK_USAGE + ".Use", "1"), "1"),
            (PRECISION, 2.5, '0xF3, "", "%s", {in=NULL, int=0, float=2.5,' % PRECISION, "2.5"),
        ]
        for url, value, sent, read_back in cases:
            self.journal()
            self.ide.setOption(url, value)
            lines = self.journal()
            self.assertEqual(1, len(lines), lines)
            self.assertTrue(lines[0].startswith("DuvalinkIDE3::Option(" + sent), lines[0] + " / " + sent)
            self.assertEqual(read_back, self.ide.getOptionStr(url))
        self.journal()
        self.ide.setOption_u32(PATTERN, 7)
        self.assertTrue(self.journal()[0].startswith('DuvalinkIDE3::Option(0xF2, "", "%s", {in=NULL, int=7,' % PATTERN))
        self.assertRaises((TypeError, NotImplementedError), self.ide.setOption, PATTERN, [])


if __name__ == "__main__":
    unittest.main()
