// Resource files: the packs the game's resource manager loads whole and serves entry by entry.
// A converter script opens a definition with BeginResource, collects files, strings and folder
// listings with AddResource, AddStringResource and AddDirectoryResource, and writes the pack with
// EndResource; DumpResource lists a pack and ExtractResource writes its entries back out with a
// script that rebuilds it. Other converter modules add files to the open definition and hook
// into its begin and end through two callback lists.
//
// The pack is an RGX container "RGXF" of type "IRES": per file or string a "NAME" chunk, then a
// "BODY" chunk (or the nested copy of a file that is a pack itself, or a "CSTR" chunk for a
// string), optionally a "DBUG" container naming the source; then per folder listing a "NAME"
// and a "PATH" chunk of ";"-joined entry names.
#pragma once

#include "base/qtypes.h"

// Bytes of an entry's source (a file's path or a string's text) and of its name.
#define MAKERESOURCE_SOURCE_SIZE 512
#define MAKERESOURCE_NAME_SIZE 4096

// Largest alignment a file's data may ask for: more only pads the pack with nothing.
#define MAKERESOURCE_MAX_ALIGNMENT 65536

typedef void (*MakeResourceCallback)(void* pxContext);

// Adds the file zSource (a full path) under zName to the open definition, its data aligned to
// nAlignment (0 or a power of two); refused with an error when no definition is open, the file
// does not open or a text is too long.
void MakeResource_AddFile(const char* zSource, const char* zName, uint32 nAlignment);

// Callbacks run at BeginResource and after EndResource, in the order added. A function stands
// at most once in each list (adding it twice, or removing one that is not there, is an
// assertion failure).
void MakeResource_AddBeginResourceCallback(MakeResourceCallback pfCallback, void* pxContext);
void MakeResource_AddEndResourceCallback(MakeResourceCallback pfCallback, void* pxContext);
void MakeResource_RemoveBeginResourceCallback(MakeResourceCallback pfCallback);
void MakeResource_RemoveEndResourceCallback(MakeResourceCallback pfCallback);

// Prints the listing of a pack already in memory, as DumpResource does for a file (zFile names
// it in the listing); damaged bytes are reported, never read past.
void MakeResource_DumpImage(const char* zFile, const void* pxImage, int32 nSize);

// The options DefaultAlignment, IncludeResourceDebug, StripResourceDebug, ReplaceApostrophes.
extern int32 MakeResource_nDefaultAlignment;
extern int32 MakeResource_nIncludeResourceDebug;
extern int32 MakeResource_nStripResourceDebug;
extern int32 MakeResource_nReplaceApostrophes;

// Registers the seven commands and four options and empties both callback lists; ends.
void MakeResource_RegisterCommands(void);
void MakeResource_Exit(void);
