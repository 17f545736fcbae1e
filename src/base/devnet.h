// "REMOTE:": reads files by URL (http and https only); the path behind the prefix is the URL.
// Read-only.
#pragma once

#include "base/qtypes.h"

#define DEVNET_MAXFILES 16

// Registration function handed to File_NewDevice with "REMOTE:"; returns the device id, or 0
// when no internet session can be opened (the device is then absent).
int32 DevNet_NewDevice(const char* zDevicename);
