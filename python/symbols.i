// Symbol records and the plug-in interface's catalogue objects.
