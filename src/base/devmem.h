// "RAM:": a file system held in memory that lives as long as the program; names of folders and
// files compare without regard to case.
#pragma once

#include "base/qtypes.h"

// Registration function handed to File_NewDevice with "RAM:"; returns the device id.
int32 DevMem_NewDevice(const char* zDevicename);
