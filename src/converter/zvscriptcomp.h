// Compiling game scripts (".qsc") into bytecode programs (".qvm") ahead of time: CompileScript
// for one file and CompileScriptsRecursive for a folder tree; a script whose program is current
// and loads is passed over.
#pragma once

// The commands on plain names (before the input-path rule).
void ZvScriptComp_CompileScript(const char* zName);
void ZvScriptComp_CompileScriptsRecursive(const char* zFolder);

void ZvScriptComp_Register(void);
void ZvScriptComp_Exit(void);
