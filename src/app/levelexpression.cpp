// Level expressions: the rewrite of a designer's text into a script expression, the weak
// references to the tasks it names by level task id, and its evaluation. The expression is
// compiled again only after one of the named tasks has been deleted.
#include "app/levelexpression.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "app/levelqtaskid.h"
#include "base/mem.h"
#include "base/qreference.h"
#include "base/qstring.h"
#include "base/warninglog.h"
#include "script/expression.h"
#include "script/script.h"

static void LevelExpression_Release(LevelExpression* ptExpression) {
    for (int32 i = 0; i < ptExpression->nQTaskRefs; i++)
        QReference_DeleteAndClear(&ptExpression->aptQTaskRef[i], &QTask_tQTaskRefMemPool);
    ptExpression->nQTaskRefs = 0;
}

// Holds the task the word names by the number before its first ".", when that is a live id.
static void LevelExpression_HoldTask(LevelExpression* ptExpression, const char* zWord) {
    const char* pcEnd = strchr(zWord, '.');
    if (!pcEnd) pcEnd = zWord + strlen(zWord);
    const char* pcStart = pcEnd;
    while (pcStart > zWord && isdigit((unsigned char)pcStart[-1])) pcStart--;
    if (pcStart == pcEnd || pcEnd - pcStart > 4) return;  // no number, or one of 4096 and more
    int32 nId = 0;
    for (const char* pc = pcStart; pc < pcEnd; pc++) nId = nId * 10 + (*pc - '0');
    QTask* ptQTask = LevelQTaskID_GetTask(nId);
    if (!ptQTask || ptExpression->nQTaskRefs >= LEVELEXPRESSION_MAX_TASKS) return;
    for (int32 i = 0; i < ptExpression->nQTaskRefs; i++)
        if (QReference_GetObjectOrNull(ptExpression->aptQTaskRef[i]) == ptQTask) return;
    ptExpression->aptQTaskRef[ptExpression->nQTaskRefs++] = QTaskRef_New(ptQTask, __FILE__, __LINE__);
}

void LevelExpression_Compile(LevelExpression* ptExpression, QTask* ptOwner) {
    LevelExpression_Release(ptExpression);
    Expression_Free(ptExpression->ptExpression);
    ptExpression->ptExpression = nullptr;
    char zOut[LEVELEXPRESSION_TEXT_SIZE];
    int32 nOut = 0;
    auto append = [&](const char* zText) {
        int32 nLength = (int32)strlen(zText);
        if (nLength > LEVELEXPRESSION_TEXT_SIZE - 1 - nOut) nLength = LEVELEXPRESSION_TEXT_SIZE - 1 - nOut;
        memcpy(zOut + nOut, zText, (size_t)nLength);
        nOut += nLength;
    };
    const char* pc = ptExpression->zSource ? ptExpression->zSource : "";
    for (;;) {
        while (*pc == ' ' || *pc == '\t' || *pc == '\r' || *pc == '\n') pc++;
        if (!*pc) break;
        char zWord[LEVELEXPRESSION_WORD_SIZE];
        const char* pcNext = pc;
        if (!String_ParseToken(pc, &pcNext, zWord, sizeof(zWord), 0) || pcNext == pc) {
            if (pc[0] == '/' && pc[1] == '/') {
                while (*pc && *pc != '\n') pc++;
            } else {
                const char zChar[2] = {*pc++, 0};
                append(zChar);
            }
            continue;
        }
        pc = pcNext;
        if (!isdigit((unsigned char)zWord[0]) && zWord[0] != '"') {
            LevelExpression_HoldTask(ptExpression, zWord);
            if (strncmp(zWord, "this.", 5) == 0 && ptOwner) {
                char zName[TASKNAME_SIZE + 1];
                char zRewritten[LEVELEXPRESSION_WORD_SIZE + TASKNAME_SIZE + 2];
                snprintf(zRewritten, sizeof(zRewritten), "%s.%s", Task_GetName(ptOwner, zName), zWord + 5);
                // A word longer than a word may be is cut, as a word of the text would be.
                zRewritten[sizeof(zWord) - 1] = 0;
                memcpy(zWord, zRewritten, strlen(zRewritten) + 1);
            }
            if (strstr(zWord, ".isExists")) snprintf(zWord, sizeof(zWord), "1");
        }
        append(zWord);
    }
    zOut[nOut] = 0;
    Mem_Free(ptExpression->zCompiled);
    ptExpression->zCompiled = (char*)MEM_ALLOC(nOut + 1, 1);
    memcpy(ptExpression->zCompiled, zOut, (size_t)nOut + 1);
    // A tree exists only beside a non-empty compiled text: LevelExpression_IsSet relies on it.
    if (nOut == 0) return;
    Script_PushWarningLevel(SCRIPT_WARNINGLEVEL_NO_WARNINGS);
    char zStop[16];
    ptExpression->ptExpression = Script_ParseWholeExpression(zOut, zStop, sizeof(zStop));
    Script_PopWarningLevel();
    // The script reader takes a character it has no token for ("%", "#") as the end of the text:
    // "LevelTimer_1.nTick % 2" would be read as the tick count. Such a text is refused instead,
    // and said once, so that the designer sees why the object does not react.
    if (zStop[0]) {
        char zName[TASKNAME_SIZE + 1];
        WarningLog_Printf("Level expression \"%s\" of %s is not used: its text cannot be read past %s.",
                          ptExpression->zSource, ptOwner ? Task_GetName(ptOwner, zName) : "no object", zStop);
    }
}

void LevelExpression_CheckTasks(LevelExpression* ptExpression) {
    for (int32 i = 0; i < ptExpression->nQTaskRefs; i++) {
        if (QReference_GetObjectOrNull(ptExpression->aptQTaskRef[i])) continue;
        LevelExpression_Release(ptExpression);
        Mem_Free(ptExpression->zCompiled);
        ptExpression->zCompiled = nullptr;
        Expression_Free(ptExpression->ptExpression);
        ptExpression->ptExpression = nullptr;
        return;
    }
}

float LevelExpression_EvaluateChecked(LevelExpression* ptExpression, QTask* ptOwner) {
    if (ptExpression->zCompiled) LevelExpression_CheckTasks(ptExpression);
    if (!ptExpression->zCompiled) LevelExpression_Compile(ptExpression, ptOwner);
    if (!ptExpression->ptExpression) return 0.0f;
    return (float)Expression_EvaluateFloat(ptExpression->ptExpression);
}

void LevelExpression_Free(LevelExpression* ptExpression) {
    LevelExpression_Release(ptExpression);
    Mem_Free(ptExpression->zSource);
    Mem_Free(ptExpression->zCompiled);
    Expression_Free(ptExpression->ptExpression);
    ptExpression->zSource = nullptr;
    ptExpression->zCompiled = nullptr;
    ptExpression->ptExpression = nullptr;
}
