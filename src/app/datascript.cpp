// The shared helpers of script-defined data tables (see datascript.h): type handlers looked up
// without a task, the type blocks of records and the running and listing of data scripts.
#include "app/datascript.h"

#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "base/file.h"
#include "base/mem.h"
#include "script/script.h"

QTaskEventHandler DataScript_TypeHandler(int32 eType, uint16 eEvent) {
    if (eType < 0 || eType >= 0xFFFF || !QTaskType_IsUsed((uint16)eType)) return nullptr;
    return QTask_GetQTaskEventHandler((uint16)eType, eEvent);
}

void* DataScript_ParseTypeBlock(int32 eType, uint16 eSizeEvent, uint16 eParseEvent, ScriptArgList* ptArgs,
                              int32* pnIndex) {
    QTaskEventHandler pfSize = DataScript_TypeHandler(eType, eSizeEvent);
    QTaskEventHandler pfParse = DataScript_TypeHandler(eType, eParseEvent);
    if (!pfSize) return nullptr;
    int32 nSize = 0;
    pfSize(nullptr, &nSize);
    if (nSize <= 0) return nullptr;
    void* pxBlock = MEM_ALLOC(nSize, 16);
    memset(pxBlock, 0, (size_t)nSize);
    DataScriptParseRequest tRequest = {pxBlock, ptArgs, *pnIndex, 0};
    if (pfParse) pfParse(nullptr, &tRequest);
    *pnIndex += tRequest.nConsumed > 0 ? tRequest.nConsumed : 0;
    return pxBlock;
}

void DataScript_RunOrFail(const char* zFile, const char* zFormat) {
    Script* ptScript = Script_Load(zFile);
    if (!ptScript) {
        // The message as the caller words it, then why the script did not load when that is known.
        char zMessage[FILE_MAXPATH + 256];
        snprintf(zMessage, sizeof(zMessage), zFormat, zFile);
        Error_Fatal("%s%s", zMessage, Script_GetLoadFailure());
        return;
    }
    Script_Run(ptScript);
    Script_Free(ptScript);
}

// The listing's callback: folders are listed again with the same callback, so subfolders count.
static void DataScript_ListEntry(const FileDirEntry* ptEntry, void* pxContext) {
    void (*pfScript)(const char*) = reinterpret_cast<void (*)(const char*)>(pxContext);
    if (ptEntry->isDirectory)
        DataScript_ListScripts(ptEntry->zFilename, pfScript);
    else
        pfScript(ptEntry->zFilename);
}

void DataScript_ListScripts(const char* zPath, void (*pfScript)(const char* zFile)) {
    Script_DirList(zPath, DataScript_ListEntry, reinterpret_cast<void*>(pfScript));
}
