// A global table that hands out small integer handles for 32-bit values. Handle 0 never names a
// value; released entries keep their value and are not reused.
#pragma once

#include "base/qtypes.h"

// Creates the table: 1024 entries, growing by 256.
void HandleTable_Init(void);
// Reallocates to nCapacity entries (at least the entries in use), keeping every handle.
void HandleTable_Resize(int32 nCapacity);
// Stores the value in a new entry and returns its handle (1 for the first).
int32 HandleTable_Add(int32 xValue);
// The value of a handle; 0 for a handle that was never given out.
int32 HandleTable_Get(int32 nHandle);
// Finds the first entry holding the value, in use or released; true and its handle in
// *pnHandle (when given), or false.
int HandleTable_Find(int32 xValue, int32* pnHandle);
// Marks the first entry holding the value as released; returns its handle, or the count of
// entries when no entry holds it.
int32 HandleTable_Release(int32 xValue);
// Frees the table.
void HandleTable_Exit(void);

// Entries in use (the reserved entry 0 included) and entries allocated.
int32 HandleTable_GetCount(void);
int32 HandleTable_GetCapacity(void);
int HandleTable_IsInUse(int32 nHandle);
