// The built-in debug font "LOCAL:debug.fnt": the converter's packed font that the build makes from
// DejaVu Sans Mono (content/fonts), carried inside the program and registered as a ROM resource
// by the start-up hub, so the console has its font without any file on disk.
#pragma once

void DebugFont_AddResource(void);
void DebugFont_RemoveResource(void);
