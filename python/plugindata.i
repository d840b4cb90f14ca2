// Plug-in data: composites, registers, SFRs and disassembly.
