// "LOCAL:": the machine's own file system, relative to the working folder. Accepts "\\" and "/"
// and finds existing files and folders whatever the letter case of each path component.
#pragma once

#include "base/qtypes.h"

#define DEVSTD_MAXFILES 16

// Registration function handed to File_NewDevice with "LOCAL:"; returns the device id.
int32 DevStd_NewDevice(const char* zDevicename);
// The host path that a device path names: "\\" turned into "/", and every component that
// exists in another letter case replaced by its name on disk. Components that do not exist
// keep the case they were given.
void DevStd_HostPath(char* zOut, int32 nOutSize, const char* zPath);
