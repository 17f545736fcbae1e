// The model record and the description functions that fill it. Every call of a description
// script checks its arguments; a bad line is reported with its line number and changes nothing,
// so one run lists every fault of a description and the model is written from what was accepted.
#include "converter/mesh/convert.h"

#include <strings.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/error.h"
#include "base/resource.h"
#include "converter/mesh/meshconv.h"
#include "converter/mesh/textureref.h"
#include "converter/zarvelapi.h"
#include "converter/zvgfximage.h"
#include "converter/zvreport.h"
#include "script/script.h"

/*
==============================================================================
RECORD
==============================================================================
*/

static uint16 Convert_eQTaskTypeConvert = QTASK_TYPE_UNDEFINED;
// Each kind of file has its own task type below the base type. Until Convert_Init has run, and
// again after Convert_Exit, these hold QTASK_TYPE_UNDEFINED.
static uint16 Convert_eQTaskTypeRigid = QTASK_TYPE_UNDEFINED, Convert_eQTaskTypeShadow = QTASK_TYPE_UNDEFINED;
static uint16 Convert_eQTaskTypeBone = QTASK_TYPE_UNDEFINED, Convert_eQTaskTypeLightmap = QTASK_TYPE_UNDEFINED;
static uint16 Convert_eEnumerateTasksEvent = QTASK_TYPE_UNDEFINED;

uint16 Convert_GetQTaskTypeConvert(void) { return Convert_eQTaskTypeConvert; }
uint16 Convert_GetQTaskTypeLightmap(void) { return Convert_eQTaskTypeLightmap; }

uint16 Convert_GetQTaskType(int32 eType) {
    switch (eType) {
    case CONVERT_TYPE_RIGID: return Convert_eQTaskTypeRigid;
    case CONVERT_TYPE_SHADOW: return Convert_eQTaskTypeShadow;
    case CONVERT_TYPE_BONE: return Convert_eQTaskTypeBone;
    case CONVERT_TYPE_LIGHTMAP: return Convert_eQTaskTypeLightmap;
    default: return QTASK_TYPE_UNDEFINED;
    }
}

// The kind of file a model task type writes; the base type writes none.
static int32 Convert_GetKind(uint16 eQTaskType) {
    // Asks Convert_GetQTaskType for each kind in turn, so the two directions cannot disagree. A
    // new kind has to be added to this list as well as to that switch.
    for (int32 eType : {CONVERT_TYPE_RIGID, CONVERT_TYPE_SHADOW, CONVERT_TYPE_BONE, CONVERT_TYPE_LIGHTMAP})
        if (Convert_GetQTaskType(eType) == eQTaskType) return eType;
    return CONVERT_TYPE_UNDEFINED;
}

// Create: the task system hands over zeroed memory with the task record filled in. The model record
// holds containers, so it is constructed in place; the task record's bytes are put back afterwards
// because constructing the whole instance clears them.
static void Convert_CreateHandler(QTask* ptQTask, void* pxContext) {
    // The context lives on the stack of Convert_New, so its two strings are copied into the record
    // before this returns.
    const ConvertContext* ptContext = static_cast<const ConvertContext*>(pxContext);
    QTask tSaved;
    memcpy(&tSaved, ptQTask, sizeof(tSaved));
    Convert* ptConvert = new (ptQTask) Convert();
    memcpy(&ptConvert->tQTask, &tSaved, sizeof(tSaved));
    ptConvert->eType = Convert_GetKind(QTask_GetType(ptQTask));
    Bones_Init(&ptConvert->tHierarchy);
    // Makes this model's skeleton the current one, so that the Bone and BuildHierarchy lines of
    // its description fill it. Creating another model moves the current pointer on to that one.
    Bones_SetHierarchy(&ptConvert->tHierarchy);
    // The tables have their full size from the start, so a script's index can address an entry
    // directly after a range check, and entries do not move while the description is read. Each
    // entry starts as not defined, which is what the handlers test to refuse a second declaration
    // or a reference to nothing.
    ptConvert->atInternalVertex.assign(CONVERT_MAX_VERTICES, InternalVertex{});
    ptConvert->atInternalNormal.assign(CONVERT_MAX_NORMALS, InternalNormal{});
    ptConvert->atInternalMaterial.assign(CONVERT_MAX_MATERIALS, InternalMaterial{});
    ptConvert->atInternalFace.assign(CONVERT_MAX_FACES, InternalFace{});
    snprintf(ptConvert->zName, sizeof(ptConvert->zName), "%s", ptContext->zName);
    snprintf(ptConvert->zSourceFile, sizeof(ptConvert->zSourceFile), "%s", ptContext->zSourceFile);
}

// Delete: the task system frees the instance after this, so the model record is destroyed here.
static void Convert_DeleteHandler(QTask* ptQTask) {
    Convert* ptConvert = reinterpret_cast<Convert*>(ptQTask);
    // Cleared if it still points into this record; when another model has become current, its
    // pointer must stay.
    if (Bones_GetHierarchy() == &ptConvert->tHierarchy) Bones_SetHierarchy(nullptr);
    // The channels were made with new in Convert_MorphChannel. Undeclared ones are null, which
    // delete accepts.
    for (std::vector<MorphVertexEntry>* ptChannel : ptConvert->aptMorphChannel) delete ptChannel;
    ptConvert->~Convert();
}

// Runs the description as a script. Its lines call the handlers below, which find their model
// through Convert_GetActive, so the model has to be the active one of its level before this event
// is sent; otherwise the geometry lines would be dropped without a message.
static void Convert_ParseHandler(QTask* ptQTask) {
    zvMessage(ZARVEL_LEVEL_UPTODATE, "  Parsing\n");
    zvExecuteScript(reinterpret_cast<Convert*>(ptQTask)->zSourceFile);
}

// The writers that gather faces from several tasks ask the model task which tasks contribute.
static void Convert_EnumerateTasksHandler(QTask* ptQTask, void* pxContext) {
    static_cast<std::vector<QTask*>*>(pxContext)->push_back(ptQTask);
}

uint16 Convert_GetEnumerateTasksEvent(void) { return Convert_eEnumerateTasksEvent; }

// Creates the task by kind and leaves the filling to Convert_CreateHandler. Convert_Init must have
// registered the types first, or the undefined type would be passed on. snprintf cuts a name that
// is longer than its context field.
Convert* Convert_New(int32 eType, const char* zName, const char* zSourceFile) {
    ConvertContext tContext;
    snprintf(tContext.zName, sizeof(tContext.zName), "%s", zName);
    snprintf(tContext.zSourceFile, sizeof(tContext.zSourceFile), "%s", zSourceFile);
    return reinterpret_cast<Convert*>(QTask_New(nullptr, Convert_GetQTaskType(eType), &tContext, __FILE__, __LINE__));
}

void Convert_Delete(Convert* ptConvert) { QTask_Delete(&ptConvert->tQTask); }

void Convert_Parse(Convert* ptConvert) { QTask_TriggerQTaskEventNoContext(&ptConvert->tQTask, MeshConv_GetParseEvent()); }

// Null when the current level is not in use, which makes the handlers that start with
// CONVERT_BEGIN return early.
Convert* Convert_GetActive(void) {
    MeshConvLevel* ptLevel = MeshConv_GetActiveState();
    return ptLevel->isUsed ? ptLevel->ptActive : nullptr;
}

// An error of a description line: the text as given, then where the line is.
static void Convert_Error(ScriptArgList* ptArgList, const char* zFormat, ...) __attribute__((format(printf, 2, 3)));
static void Convert_Error(ScriptArgList* ptArgList, const char* zFormat, ...) {
    char zText[ZARVEL_ERROR_TEXT_SIZE];
    va_list tArgs;
    va_start(tArgs, zFormat);
    vsnprintf(zText, sizeof(zText), zFormat, tArgs);
    va_end(tArgs);
    int32 nLine = Script_GetArgumentLine(ptArgList, 0);
    Convert* ptConvert = Convert_GetActive();
    size_t nLength = strlen(zText);
    const char* zEnd = nLength && zText[nLength - 1] == '\n' ? "\n" : "";
    if (*zEnd) zText[nLength - 1] = 0;
    if (nLine > 0 && ptConvert)
        zvError("%s (line %d of '%s')%s", zText, nLine, Zarvel_ShortName(ptConvert->zSourceFile), zEnd);
    else
        zvError("%s%s", zText, zEnd);
}

// A string argument that must fit nSize - 1 characters; a longer one is refused with its line
// rather than cut, so that no name or file silently becomes another.
static int Convert_GetString(ScriptArgList* ptArgList, int32 nArg, char* zBuffer, int32 nSize, const char* zWhat) {
    char zLong[1024];
    Script_GetStringArg(ptArgList, nArg, zLong, sizeof(zLong));
    // The active model is used here without a test, so the caller must have passed CONVERT_BEGIN.
    // On failure the caller's buffer is untouched; on success the copy below includes the
    // terminator.
    if ((int32)strlen(zLong) >= nSize) {
        Convert_Error(ptArgList, "Model \"%s\" has a %s longer than %d characters", Convert_GetActive()->zName, zWhat,
                      nSize - 1);
        return 0;
    }
    memcpy(zBuffer, zLong, strlen(zLong) + 1);
    return 1;
}

static float Convert_Float(ScriptArgList* ptArgList, int32 nArg) { return (float)Script_GetFloatArg(ptArgList, nArg); }

// Reads three arguments in a row, starting at nArg, and multiplies them by the scale in force when
// the line runs. A SetScale line therefore affects the lines after it.
static void Convert_ReadScaled(ScriptArgList* ptArgList, int32 nArg, float* ptOut) {
    float vScale = Scale_Get();
    for (int32 k = 0; k < 3; k++) ptOut[k] = Convert_Float(ptArgList, nArg + k) * vScale;
}

// The number written in zName after zKey, of at most nDigits characters; nNone without the key.
static int32 Convert_NumberAfter(const char* zName, const char* zKey, int32 nDigits, int32 nNone) {
    // The first occurrence of the key decides. With "_m" and two digits, "wall_m12" gives 12 and
    // "wall_m123" gives 12 as well. A key with no digit behind it gives 0, which is not the same
    // as nNone.
    const char* zFound = strstr(zName, zKey);
    if (!zFound) return nNone;
    zFound += strlen(zKey);
    int32 nValue = 0;
    for (int32 i = 0; i < nDigits && zFound[i] >= '0' && zFound[i] <= '9'; i++) nValue = nValue * 10 + (zFound[i] - '0');
    return nValue;
}

/*
==============================================================================
GEOMETRY
==============================================================================
*/

#define CONVERT_BEGIN(isQuiet)                                                               \
    Convert* ptConvert = Convert_GetActive();                                                \
    if (!ptConvert) {                                                                        \
        if (!(isQuiet)) zvError("%s(): No model is being converted.", (const char*)pxContext); \
        return ScriptValue_SetInt(ptResult, 0);                                              \
    }

// The range test must come first, as the second test indexes the table. zUndefined is a printf
// format that has to take the model name and then the vertex number, so each caller can word its
// own message.
static int Convert_CheckVertex(ScriptArgList* ptArgList, Convert* ptConvert, int32 iVertex, const char* zUndefined) {
    if (iVertex < 0 || iVertex >= CONVERT_MAX_VERTICES) {
        Convert_Error(ptArgList, "Model \"%s\" contains an invalid vertex index %d", ptConvert->zName, iVertex);
        return 0;
    }
    if (!ptConvert->atInternalVertex[(size_t)iVertex].isDefined) {
        Convert_Error(ptArgList, zUndefined, ptConvert->zName, iVertex);
        return 0;
    }
    return 1;
}

static ScriptValue* Convert_Vertex(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgList) {
    // Quiet: without an active model the line does nothing, whereas handlers that begin with 0
    // report an error.
    CONVERT_BEGIN(1);
    int32 iVertex = Script_GetIntArg(ptArgList, 0);
    if (iVertex < 0 || iVertex >= CONVERT_MAX_VERTICES) {
        Convert_Error(ptArgList, "Model \"%s\" contains an invalid vertex index %d", ptConvert->zName, iVertex);
        return ScriptValue_SetInt(ptResult, 0);
    }
    InternalVertex* ptVertex = &ptConvert->atInternalVertex[(size_t)iVertex];
    if (ptVertex->isDefined) {
        Convert_Error(ptArgList, "Model \"%s\" has several occurrences of vertex %d", ptConvert->zName, iVertex);
        return ScriptValue_SetInt(ptResult, 0);
    }
    // The list keeps the declared order and, thanks to the test above, holds an index once.
    // Walking it visits the declared vertices without scanning the whole table.
    ptConvert->tInternalVertexList.push_back(iVertex);
    float tScaled[3];
    Convert_ReadScaled(ptArgList, 1, tScaled);
    const MeshConvLevel* ptLevel = MeshConv_GetActiveState();
    // The scaled position is turned by the level's matrix, stored row by row, and then moved by
    // the level's offset, which is not scaled here. With an identity matrix, scale 2 and offset
    // (5, 0, 0), the vertex (1, 0, 0) ends at (7, 0, 0).
    for (int32 r = 0; r < 3; r++)
        ptVertex->tPosition[r] = ptLevel->tMatrix[r * 3] * tScaled[0] + ptLevel->tMatrix[r * 3 + 1] * tScaled[1] +
                                 ptLevel->tMatrix[r * 3 + 2] * tScaled[2] + ptLevel->tPosition[r];
    ptVertex->nInfluences = 0;
    ptVertex->isDefined = 1;
    // -1 stands for no output vertex yet.
    for (int32& iOutput : ptVertex->aiOutputVertex) iOutput = -1;
    return ScriptValue_SetInt(ptResult, 0);
}

// An influence is spread over three parallel arrays, so position, weight and bone have to move
// together; otherwise a weight would be paired with another bone's position.
static void Convert_SwapInfluence(InternalVertex* ptVertex, int32 a, int32 b) {
    float tPosition[3];
    memcpy(tPosition, ptVertex->atInfluencePosition[a], sizeof(tPosition));
    memcpy(ptVertex->atInfluencePosition[a], ptVertex->atInfluencePosition[b], sizeof(tPosition));
    memcpy(ptVertex->atInfluencePosition[b], tPosition, sizeof(tPosition));
    float vWeight = ptVertex->avWeight[a];
    ptVertex->avWeight[a] = ptVertex->avWeight[b];
    ptVertex->avWeight[b] = vWeight;
    int32 iBone = ptVertex->aiBone[a];
    ptVertex->aiBone[a] = ptVertex->aiBone[b];
    ptVertex->aiBone[b] = iBone;
}

static ScriptValue* Convert_VertexInfluenceRigid(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgList) {
    CONVERT_BEGIN(1);
    // Bones_GetBoneIndex returns the position that BuildHierarchy sets, so an influence given
    // earlier would store a meaningless bone.
    if (!ptConvert->tHierarchy.isBuilt) {
        Convert_Error(ptArgList, "Model \"%s\" gives influences before its hierarchy is built", ptConvert->zName);
        return ScriptValue_SetInt(ptResult, 0);
    }
    int32 nBone = Script_GetIntArg(ptArgList, 0);
    int32 iVertex = Script_GetIntArg(ptArgList, 1);
    if (!Convert_CheckVertex(ptArgList, ptConvert, iVertex, "Model \"%s\" references invalid vertex %d"))
        return ScriptValue_SetInt(ptResult, 0);
    // -1 is allowed and goes through Bones_GetBoneIndex unchanged.
    if (nBone < -1 || nBone >= ptConvert->tHierarchy.nBones) {
        Convert_Error(ptArgList, "Invalid bone index %d", nBone);
        return ScriptValue_SetInt(ptResult, 0);
    }
    InternalVertex* ptVertex = &ptConvert->atInternalVertex[(size_t)iVertex];
    // Unlike the other faults of this line, this one ends the program: there is no slot left to
    // write to.
    if (ptVertex->nInfluences >= CONVERT_MAX_INFLUENCES)
        Error_FatalExit("Too many influencing vertices in model \"%s\"", ptConvert->zName);
    int32 n = ptVertex->nInfluences;
    Convert_ReadScaled(ptArgList, 2, ptVertex->atInfluencePosition[n]);
    ptVertex->avWeight[n] = Convert_Float(ptArgList, 5);
    ptVertex->aiBone[n] = Bones_GetBoneIndex(nBone);
    // Keeps the greatest weight in slot 0 and leaves the rest unsorted. Weights 0.3, 0.5 and 0.2
    // end as 0.5, 0.3, 0.2: the second changes places with the first and the third stays. An equal
    // weight does not swap. Collision_AddVertex takes its position and bone from slot 0.
    if (ptVertex->avWeight[n] > ptVertex->avWeight[0]) Convert_SwapInfluence(ptVertex, n, 0);
    ptVertex->nInfluences++;
    float vSum = 0.0f;
    for (int32 i = 0; i < ptVertex->nInfluences; i++) vSum += ptVertex->avWeight[i];
    // The sum is checked after each influence and may go 0.01 above 1. The influence just stored
    // is kept even when the sum is reported.
    if (vSum > 1.01f) Convert_Error(ptArgList, "Model \"%s\" has invalid weights in vertex %d", ptConvert->zName, iVertex);
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Convert_Normal(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgList) {
    CONVERT_BEGIN(1);
    int32 iNormal = Script_GetIntArg(ptArgList, 0);
    if (iNormal < 0 || iNormal >= CONVERT_MAX_NORMALS) {
        Convert_Error(ptArgList, "Model \"%s\" contains an invalid normal index %d", ptConvert->zName, iNormal);
        return ScriptValue_SetInt(ptResult, 0);
    }
    InternalNormal* ptNormal = &ptConvert->atInternalNormal[(size_t)iNormal];
    if (ptNormal->isDefined) {
        Convert_Error(ptArgList, "Model \"%s\" has several occurrences of normal %d", ptConvert->zName, iNormal);
        return ScriptValue_SetInt(ptResult, 0);
    }
    ptConvert->tInternalNormalList.push_back(iNormal);
    float x = Convert_Float(ptArgList, 1), y = Convert_Float(ptArgList, 2), z = Convert_Float(ptArgList, 3);
    float vLength = sqrtf(x * x + y * y + z * z);
    // A zero normal is stored as it is, since dividing by its length would give NaN. Otherwise the
    // result has length 1: (0, 3, 4) becomes (0, 0.6, 0.8).
    if (vLength > 0.0f) {
        x /= vLength;
        y /= vLength;
        z /= vLength;
    }
    ptNormal->tNormal[0] = x;
    ptNormal->tNormal[1] = y;
    ptNormal->tNormal[2] = z;
    ptNormal->isDefined = 1;
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Convert_UV(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgList) {
    CONVERT_BEGIN(1);
    int32 iFace = Script_GetIntArg(ptArgList, 0);
    // Texture coordinates belong to the corners of a face, not to vertices, so the Face line must
    // come before its UV line. A second UV line for the same face overwrites the first.
    if (iFace < 0 || iFace >= CONVERT_MAX_FACES || !ptConvert->atInternalFace[(size_t)iFace].isDefined) {
        Convert_Error(ptArgList, "Model \"%s\" contains an invalid reference to face %d", ptConvert->zName, iFace);
        return ScriptValue_SetInt(ptResult, 0);
    }
    InternalFace* ptFace = &ptConvert->atInternalFace[(size_t)iFace];
    for (int32 c = 0; c < 3; c++) {
        ptFace->atUV[c][0] = Convert_Float(ptArgList, 1 + 2 * c);
        // V is turned upside down: 0.25 in the script is stored as 0.75. The three corners read
        // arguments 1 and 2, 3 and 4, 5 and 6.
        ptFace->atUV[c][1] = 1.0f - Convert_Float(ptArgList, 2 + 2 * c);
    }
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Convert_Face(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgList) {
    CONVERT_BEGIN(1);
    int32 iFace = Script_GetIntArg(ptArgList, 0);
    if (iFace < 0 || iFace >= CONVERT_MAX_FACES) {
        Convert_Error(ptArgList, "Model \"%s\" contains an invalid face index %d", ptConvert->zName, iFace);
        return ScriptValue_SetInt(ptResult, 0);
    }
    InternalFace* ptFace = &ptConvert->atInternalFace[(size_t)iFace];
    if (ptFace->isDefined) {
        Convert_Error(ptArgList, "Model \"%s\" has several occurrences of face %d", ptConvert->zName, iFace);
        return ScriptValue_SetInt(ptResult, 0);
    }
    // The references are read into local arrays and checked before the face is touched. A refused
    // line thus leaves the face undefined, and a later line may still declare it.
    int32 aiVertex[3], aiNormal[3];
    for (int32 c = 0; c < 3; c++) {
        aiVertex[c] = Script_GetIntArg(ptArgList, 1 + c);
        if (!Convert_CheckVertex(ptArgList, ptConvert, aiVertex[c], "Model \"%s\" contains an invalid reference to vertex %d"))
            return ScriptValue_SetInt(ptResult, 0);
    }
    for (int32 c = 0; c < 3; c++) {
        // Arguments 1 to 3 are vertices, 4 to 6 normals and 7 the material; each must have been
        // declared earlier in the description.
        aiNormal[c] = Script_GetIntArg(ptArgList, 4 + c);
        if (aiNormal[c] < 0 || aiNormal[c] >= CONVERT_MAX_NORMALS) {
            Convert_Error(ptArgList, "Model \"%s\" contains an invalid normal index %d", ptConvert->zName, aiNormal[c]);
            return ScriptValue_SetInt(ptResult, 0);
        }
        if (!ptConvert->atInternalNormal[(size_t)aiNormal[c]].isDefined) {
            Convert_Error(ptArgList, "Model \"%s\" contains an invalid reference to normal %d", ptConvert->zName,
                          aiNormal[c]);
            return ScriptValue_SetInt(ptResult, 0);
        }
    }
    int32 iMaterial = Script_GetIntArg(ptArgList, 7);
    if (iMaterial < 0 || iMaterial >= CONVERT_MAX_MATERIALS) {
        Convert_Error(ptArgList, "Model \"%s\" contains an invalid material index %d", ptConvert->zName, iMaterial);
        return ScriptValue_SetInt(ptResult, 0);
    }
    const InternalMaterial* ptMaterial = &ptConvert->atInternalMaterial[(size_t)iMaterial];
    if (!ptMaterial->isDefined) {
        Convert_Error(ptArgList, "Model \"%s\" contains an invalid reference to material %d", ptConvert->zName, iMaterial);
        return ScriptValue_SetInt(ptResult, 0);
    }
    memcpy(ptFace->aiVertex, aiVertex, sizeof(aiVertex));
    memcpy(ptFace->aiNormal, aiNormal, sizeof(aiNormal));
    ptFace->iMaterial = iMaterial;
    // The material's portal number is -1 when its name holds no "portal". The word without digits
    // behind it still makes a portal, with number 0.
    ptFace->isPortal = ptMaterial->nPortal != -1;
    ptFace->nPortal = ptMaterial->nPortal;
    // Drawing stops at a transparency of 0.99, and a portal is not drawn at any transparency. With
    // is100TransOnlyCollPoly set, a face collides above 0.99, so one at 1.0 collides undrawn while
    // one at 0.5 is drawn and does not collide. With it clear, a face collides whatever its
    // transparency.
    ptFace->isVisible = !(ptMaterial->vTransparency >= 0.99f || ptFace->isPortal);
    ptFace->isCollision = MeshConv_GetState()->is100TransOnlyCollPoly ? ptMaterial->vTransparency > 0.99f : 1;
    // Without the word in the name the class is 0; "collision1" gives 1. Collision_Write picks its
    // faces by this number.
    ptFace->nCollisionClass = Convert_NumberAfter(ptMaterial->zName, "collision", 2, 0);
    // Nothing is assigned yet; -1 cannot be mistaken for index 0.
    ptFace->iLightmap = ptFace->iLightmapPage = ptFace->iFaceGroup = -1;
    for (int32& iPrimary : ptFace->aiPrimaryVertex) iPrimary = -1;
    ptFace->isDefined = 1;
    // Added after the last check, so code that walks this list meets defined faces.
    ptConvert->tInternalFaceList.push_back(iFace);
    return ScriptValue_SetInt(ptResult, 0);
}

// Accepts a command and does nothing, so that descriptions containing it still run.
static ScriptValue* Convert_Ignore(ScriptValue* ptResult, void*, ScriptArgList*) { return ScriptValue_SetInt(ptResult, 0); }

static ScriptValue* Convert_MagicVertex(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgList) {
    CONVERT_BEGIN(0);
    int32 iMagic = Script_GetIntArg(ptArgList, 0);
    if (iMagic < 0 || iMagic >= CONVERT_MAX_MAGIC) {
        Convert_Error(ptArgList, "Model \"%s\" contains an invalid magic vertex index %d", ptConvert->zName, iMagic);
        return ScriptValue_SetInt(ptResult, 0);
    }
    // The count is the highest index plus one, not the number of lines: declaring index 4 alone
    // gives 5. Argument 1 is not read, and a repeated index overwrites the earlier entry.
    if (iMagic + 1 > ptConvert->nMagicVertices) ptConvert->nMagicVertices = iMagic + 1;
    Convert_ReadScaled(ptArgList, 2, ptConvert->atMagicVertex[iMagic].tPosition);
    ptConvert->atMagicVertex[iMagic].nValue = Script_GetIntArg(ptArgList, 5);
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Convert_NewObject(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgList) {
    CONVERT_BEGIN(1);
    // A further object is reported but still counted, and the lines after it go on filling the
    // same model.
    if (ptConvert->nObjects != 0) Convert_Error(ptArgList, "File \"%s\" contains several objects", ptConvert->zName);
    ptConvert->nObjects++;
    return ScriptValue_SetInt(ptResult, 0);
}

/*
==============================================================================
MATERIALS
==============================================================================
*/

static ScriptValue* Convert_Material(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgList) {
    CONVERT_BEGIN(1);
    int32 iMaterial = Script_GetIntArg(ptArgList, 0);
    if (iMaterial < 0 || iMaterial >= CONVERT_MAX_MATERIALS) {
        Convert_Error(ptArgList, "Model \"%s\" contains an invalid material index %d", ptConvert->zName, iMaterial);
        return ScriptValue_SetInt(ptResult, 0);
    }
    InternalMaterial* ptMaterial = &ptConvert->atInternalMaterial[(size_t)iMaterial];
    if (ptMaterial->isDefined) {
        Convert_Error(ptArgList, "Model \"%s\" has several occurrences of material %d", ptConvert->zName, iMaterial);
        return ScriptValue_SetInt(ptResult, 0);
    }
    char zName[CONVERT_MATERIAL_NAME_SIZE];
    // Read before the record is changed, so a name that is too long leaves the material
    // undeclared.
    if (!Convert_GetString(ptArgList, 1, zName, sizeof(zName), "material name")) return ScriptValue_SetInt(ptResult, 0);
    ptConvert->tInternalMaterialList.push_back(iMaterial);
    *ptMaterial = InternalMaterial{};
    memcpy(ptMaterial->zName, zName, sizeof(zName));
    // The three colours lie one after the other: arguments 2 to 4, 5 to 7 and 8 to 10.
    for (int32 k = 0; k < 3; k++) {
        ptMaterial->tColourA[k] = Convert_Float(ptArgList, 2 + k);
        ptMaterial->tColourB[k] = Convert_Float(ptArgList, 5 + k);
        ptMaterial->tColourC[k] = Convert_Float(ptArgList, 8 + k);
    }
    ptMaterial->vFactorD = Convert_Float(ptArgList, 11);
    ptMaterial->vFactorE = Convert_Float(ptArgList, 12);
    ptMaterial->vTransparency = Convert_Float(ptArgList, 13);
    // The first source of the alpha mark. DiffuseTMap and OpacityTMap can switch it on later, and
    // neither of them switches it off.
    ptMaterial->isAlpha = ptMaterial->vTransparency > 0.0f;
    // -1 marks no texture; a map line whose file does not exist leaves the value as it is.
    ptMaterial->iDiffuseTexture = ptMaterial->iBumpTexture = ptMaterial->iReflectionTexture = -1;
    ptMaterial->isDefined = 1;
    // The name carries extra data: "floor_m07_portal012" gives surface number 7 and portal 12. A
    // name without these keys gives -1 for both.
    ptMaterial->nSurfaceNumber = Convert_NumberAfter(zName, "_m", 2, -1);
    ptMaterial->nPortal = Convert_NumberAfter(zName, "portal", 3, -1);
    return ScriptValue_SetInt(ptResult, 0);
}

// The common first step of the lines that add to a material: its number is argument 0, and its
// Material line must have come earlier. Null means that the error has been reported and the caller
// has nothing left to do.
static InternalMaterial* Convert_GetMaterial(ScriptArgList* ptArgList, Convert* ptConvert) {
    int32 iMaterial = Script_GetIntArg(ptArgList, 0);
    if (iMaterial < 0 || iMaterial >= CONVERT_MAX_MATERIALS) {
        Convert_Error(ptArgList, "Model \"%s\" contains an invalid material index %d", ptConvert->zName, iMaterial);
        return nullptr;
    }
    InternalMaterial* ptMaterial = &ptConvert->atInternalMaterial[(size_t)iMaterial];
    if (!ptMaterial->isDefined) {
        Convert_Error(ptArgList, "Model \"%s\" contains an invalid reference to material %d", ptConvert->zName, iMaterial);
        return nullptr;
    }
    return ptMaterial;
}

static ScriptValue* Convert_MaterialTransparencyType(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgList) {
    CONVERT_BEGIN(1);
    InternalMaterial* ptMaterial = Convert_GetMaterial(ptArgList, ptConvert);
    // The value 1 sets the mark; another value changes nothing and does not clear it.
    if (ptMaterial && Script_GetIntArg(ptArgList, 1) == 1) ptMaterial->isAdditive = 1;
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Convert_MaterialShininess(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgList) {
    CONVERT_BEGIN(1);
    InternalMaterial* ptMaterial = Convert_GetMaterial(ptArgList, ptConvert);
    if (ptMaterial) ptMaterial->vShininess = Convert_Float(ptArgList, 1);
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Convert_OpacityTMap(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgList) {
    CONVERT_BEGIN(1);
    InternalMaterial* ptMaterial = Convert_GetMaterial(ptArgList, ptConvert);
    // The file of the map is not read; the presence of the line alone marks the material as having
    // alpha.
    if (ptMaterial) ptMaterial->isAlpha = 1;
    return ScriptValue_SetInt(ptResult, 0);
}

// The file name without directory and extension.
static std::string Convert_BaseName(const char* zFile) {
    const char* zStart = zFile;
    // Both slash styles and a drive colon end the directory part. The dot is looked for behind it,
    // so one in a directory name is ignored: "maps.old/wall.tga" gives "wall", and "a.b.tga" gives
    // "a.b".
    for (const char* z = zFile; *z; z++)
        if (*z == '/' || *z == '\\' || *z == ':') zStart = z + 1;
    const char* zDot = strrchr(zStart, '.');
    return zDot ? std::string(zStart, (size_t)(zDot - zStart)) : std::string(zStart);
}

static int Convert_TextureExists(const char* zFile) {
    std::string zPath = std::string("LOCAL:") + zFile;
    return Resource_Exists(zPath.c_str());
}

// Writes the texture's conversion line and gives its index in the current model's texture list.
static int32 Convert_UseTexture(const char* zFile) {
    std::string zBase = Convert_BaseName(zFile);
    // The line is added even without a current model; the index is then -1, the same value as for
    // no texture.
    MeshConv_AddTextureLine(zFile, zBase.c_str());
    MeshConvModel* ptModel = MeshConv_GetState()->ptCurrentModel;
    return ptModel ? TextureRef_GetIndex(&ptModel->tListPersonalTex, zBase.c_str()) : -1;
}

// Lowers ASCII letters in place, so the searches for "argb8888" and "anim" in Convert_DiffuseTMap
// match names in any case. zFile must have room for MESHCONV_NAME_SIZE bytes.
static int Convert_GetTextureFile(ScriptArgList* ptArgList, char* zFile) {
    if (!Convert_GetString(ptArgList, 1, zFile, MESHCONV_NAME_SIZE, "texture file name")) return 0;
    for (char* z = zFile; *z; z++)
        if (*z >= 'A' && *z <= 'Z') *z = (char)(*z - 'A' + 'a');
    return 1;
}

static ScriptValue* Convert_DiffuseTMap(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgList) {
    CONVERT_BEGIN(0);
    InternalMaterial* ptMaterial = Convert_GetMaterial(ptArgList, ptConvert);
    char zFile[MESHCONV_NAME_SIZE];
    if (!ptMaterial || !Convert_GetTextureFile(ptArgList, zFile)) return ScriptValue_SetInt(ptResult, 0);
    // A fourth argument gives the format and skips the search for alpha. Otherwise the name is
    // tried, and the image is loaded as a last resort, when the setting asks for it and the file
    // exists.
    if (Script_GetNumberOfArguments(ptArgList) > 3) {
        ptMaterial->nTextureFormat = Script_GetIntArg(ptArgList, 3);
    } else if (strstr(zFile, "argb8888")) {
        ptMaterial->isAlpha = 1;
    } else if (MeshConv_GetState()->isCheckTextureAlpha && Convert_TextureExists(zFile)) {
        GfxImage tImage{};
        std::string zPath = std::string("LOCAL:") + zFile;
        if (GfxImage_LoadWithAlpha(&tImage, zPath.c_str())) {
            if (tImage.pxAlpha && tImage.isAlphaFromImage) ptMaterial->isAlpha = 1;
            GfxImage_Free(&tImage);
        }
    }
    char* zAnim = strstr(zFile, "anim");
    AnimTexture* ptAnim = nullptr;
    if (zAnim) {
        // The pointer to the new entry stays valid because nothing else is added to this list
        // during the call.
        ptConvert->tAnimTextureList.push_back(AnimTexture{0, 0, {}});
        ptAnim = &ptConvert->tAnimTextureList.back();
    }
    // A plain texture goes through once. For an animation, the three characters after "anim" are
    // overwritten with 000, 001 and so on until a file is not found: with 000 to 002 present, 003
    // ends the loop, nFrames is 3, and both iLastTexture and the material hold the index of frame
    // 2. The number given in the script does not matter, as counting starts at 000.
    for (int32 nFrame = 0;; nFrame++) {
        if (zAnim) {
            char zDigits[16];
            snprintf(zDigits, sizeof(zDigits), "%03d", nFrame % 1000);
            // Stops at the terminator, so a name that ends soon after "anim" is not written past
            // its end.
            for (int32 i = 0; i < 3 && zAnim[4 + i]; i++) zAnim[4 + i] = zDigits[i];
        }
        // The limit is needed because the digits are taken modulo 1000: frame 1000 would find file
        // 000 again and the loop would not end.
        if (!Convert_TextureExists(zFile) || nFrame >= 1000) break;
        int32 iTexture = Convert_UseTexture(zFile);
        ptMaterial->iDiffuseTexture = iTexture;
        if (!ptAnim) break;
        ptAnim->tAnimTextureFrameList.push_back(iTexture);
        ptAnim->nFrames++;
        ptAnim->iLastTexture = iTexture;
    }
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Convert_ExtraTMap(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgList) {
    CONVERT_BEGIN(0);
    // One handler serves both commands; pxContext is the command name that Convert_Register passed
    // along.
    int isReflection = !strcmp((const char*)pxContext, "ReflectionTMap");
    InternalMaterial* ptMaterial = Convert_GetMaterial(ptArgList, ptConvert);
    char zFile[MESHCONV_NAME_SIZE];
    // If the file does not exist, the material stays as it was and no message is given.
    if (!ptMaterial || !Convert_GetTextureFile(ptArgList, zFile) || !Convert_TextureExists(zFile))
        return ScriptValue_SetInt(ptResult, 0);
    int32 iTexture = Convert_UseTexture(zFile);
    // Amounts and mode are read while there is a current model; without one, just the index of -1
    // is stored.
    int isModel = MeshConv_GetState()->ptCurrentModel != nullptr;
    if (isReflection) {
        ptMaterial->iReflectionTexture = iTexture;
        if (isModel) ptMaterial->vReflectionAmount = Convert_Float(ptArgList, 2);
        if (isModel && Script_GetNumberOfArguments(ptArgList) > 3) ptMaterial->nReflectionMode = Script_GetIntArg(ptArgList, 3);
    } else {
        ptMaterial->iBumpTexture = iTexture;
        if (isModel) ptMaterial->vBumpAmount = Convert_Float(ptArgList, 2);
    }
    return ScriptValue_SetInt(ptResult, 0);
}

/*
==============================================================================
ATTACH OBJECTS, MORPHS, GLOWS
==============================================================================
*/

static ScriptValue* Convert_AttachObject(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgList) {
    CONVERT_BEGIN(0);
    int32 iAttach = Script_GetIntArg(ptArgList, 1);
    if (iAttach < 0 || iAttach >= CONVERT_MAX_ATTACH) {
        Convert_Error(ptArgList, "Model \"%s\" contains an invalid attach object id %d", ptConvert->zName, iAttach);
        return ScriptValue_SetInt(ptResult, 0);
    }
    if (ptConvert->aisAttachObjectDefined[iAttach]) {
        Convert_Error(ptArgList, "AttachObject with id %d is doubly defined in model %s\n", iAttach, ptConvert->zName);
        return ScriptValue_SetInt(ptResult, 0);
    }
    char zName[CONVERT_ATTACH_NAME_SIZE];
    // The slot is marked as taken after this check, so a refused name leaves the id free for a
    // later line.
    if (!Convert_GetString(ptArgList, 0, zName, sizeof(zName), "attach object name")) return ScriptValue_SetInt(ptResult, 0);
    ConvertAttachObject* ptAttach = &ptConvert->atAttachObject[iAttach];
    ptConvert->aisAttachObjectDefined[iAttach] = 1;
    ptConvert->nAttachObjects++;
    memset(ptAttach, 0, sizeof(*ptAttach));
    memcpy(ptAttach->zName, zName, sizeof(zName));
    // Arguments 2 to 10 are the nine matrix values, taken unscaled; 11 to 13 are the position,
    // which is scaled.
    for (int32 k = 0; k < 9; k++) ptAttach->tMatrix[k] = Convert_Float(ptArgList, 2 + k);
    Convert_ReadScaled(ptArgList, 11, ptAttach->tPosition);
    // The object sits on bone 0 until an AttachObjectBoneID line says otherwise. That line has to
    // follow this one, because the whole record has just been cleared.
    ptAttach->iBone = 0;
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Convert_AttachObjectBoneID(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgList) {
    CONVERT_BEGIN(0);
    int32 iAttach = Script_GetIntArg(ptArgList, 0);
    int32 nBone = Script_GetIntArg(ptArgList, 1);
    if (iAttach < 0 || iAttach >= CONVERT_MAX_ATTACH) {
        Convert_Error(ptArgList, "Model \"%s\" contains an invalid attach object id %d", ptConvert->zName, iAttach);
        return ScriptValue_SetInt(ptResult, 0);
    }
    ConvertAttachObject* ptAttach = &ptConvert->atAttachObject[iAttach];
    // Without a built skeleton there are no stored positions, so the object gets -1 whatever
    // number was given. The warning is kept for numbers above 0; -1 and 0 pass quietly.
    if (!ptConvert->tHierarchy.isBuilt) {
        if (nBone > 0)
            zvMessage(ZARVEL_LEVEL_PROGRESS, "Warning: Model is attached to bone, but no hierarchy information is available\n");
        ptAttach->iBone = -1;
    } else if (nBone < -1 || nBone >= ptConvert->tHierarchy.nBones) {
        Convert_Error(ptArgList, "Model is attached to non-existent bone");
    } else {
        ptAttach->iBone = Bones_GetBoneIndex(nBone);
    }
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Convert_MorphChannel(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgList) {
    CONVERT_BEGIN(0);
    int32 nChannel = Script_GetIntArg(ptArgList, 0);
    if (nChannel < 0 || nChannel >= CONVERT_MAX_MORPH) {
        Convert_Error(ptArgList, "Morph channel %d is out of range, only %d morph channels supported", nChannel,
                      CONVERT_MAX_MORPH);
    } else if (ptConvert->aptMorphChannel[nChannel]) {
        Convert_Error(ptArgList, "Morph channel %d redefinition", nChannel);
    } else {
        // Owned by the model record and freed in Convert_DeleteHandler. A channel without any
        // MorphVertex line stays as an empty list.
        ptConvert->aptMorphChannel[nChannel] = new std::vector<MorphVertexEntry>();
    }
    return ScriptValue_SetInt(ptResult, 0);
}

// The vertex of a morph entry is checked here: the morph chunk later looks up its output
// vertices by this index.
static ScriptValue* Convert_MorphVertex(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgList) {
    CONVERT_BEGIN(0);
    MorphVertexEntry tEntry;
    Convert_ReadScaled(ptArgList, 2, tEntry.tOffset);
    // MorphChannel must have made the list and Vertex the target before an entry is added. Entries
    // are appended without a search, so a vertex named twice in a channel gives two entries.
    int32 nChannel = Script_GetIntArg(ptArgList, 0);
    tEntry.iVertex = Script_GetIntArg(ptArgList, 1);
    if (nChannel < 0 || nChannel >= CONVERT_MAX_MORPH) {
        Convert_Error(ptArgList, "Morph channel %d is out of range, only %d morph channels supported", nChannel,
                      CONVERT_MAX_MORPH);
    } else if (!ptConvert->aptMorphChannel[nChannel]) {
        Convert_Error(ptArgList, "Morph channel %d is not defined", nChannel);
    } else if (Convert_CheckVertex(ptArgList, ptConvert, tEntry.iVertex, "Model \"%s\" references invalid vertex %d")) {
        ptConvert->aptMorphChannel[nChannel]->push_back(tEntry);
    }
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Convert_Glow(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgList) {
    CONVERT_BEGIN(0);
    ConvertGlow tGlow;
    Convert_ReadScaled(ptArgList, 0, tGlow.tPosition);
    // The size is a length and follows the scale like the position; the three values after it are
    // taken as given.
    tGlow.vSize = Convert_Float(ptArgList, 3) * Scale_Get();
    for (int32 k = 0; k < 3; k++) tGlow.avValue[k] = Convert_Float(ptArgList, 4 + k);
    ptConvert->tGlowVector.push_back(tGlow);
    return ScriptValue_SetInt(ptResult, 0);
}

/*
==============================================================================
MODEL COMMANDS
==============================================================================
*/

static int Convert_GetModelName(ScriptArgList* ptArgList, int32 nArg, char* zName) {
    // Checks the length itself because Convert_GetString needs an active model for its message,
    // and a model command may run without one. The message shows at most the first 40 characters
    // of the name.
    char zLong[1024];
    Script_GetStringArg(ptArgList, nArg, zLong, sizeof(zLong));
    if (strlen(zLong) >= MESHCONV_NAME_SIZE) {
        zvError("Model name \"%.40s...\" is longer than %d characters.", zLong, MESHCONV_NAME_SIZE - 1);
        return 0;
    }
    memcpy(zName, zLong, strlen(zLong) + 1);
    return 1;
}

// The type goes into the shared state before pfConvert runs, since pfConvert receives nothing but
// the name. The name and platform checks come first, so a refused command leaves the state as it
// was.
static void Convert_RunModelCommand(ScriptArgList* ptArgList, int32 eType, void (*pfConvert)(const char*)) {
    char zName[MESHCONV_NAME_SIZE];
    if (!Convert_GetModelName(ptArgList, 0, zName)) return;
    if (MeshConv_GetState()->eTargetPlatform != 0) {
        zvError("Platform not supported");
        return;
    }
    MeshConv_GetState()->eConvertQTaskType = Convert_GetQTaskType(eType);
    pfConvert(zName);
}

// The three complete-model commands differ just in the type they pass. The two NotVirtual ones
// pair the same rigid and bone types with another conversion function.
static ScriptValue* Convert_CreateCompleteModelRigid(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    Convert_RunModelCommand(ptArgList, CONVERT_TYPE_RIGID, MeshConv_ConvertModelLODs);
    return ScriptValue_SetInt(ptResult, 0);
}
static ScriptValue* Convert_CreateCompleteModelBone(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    Convert_RunModelCommand(ptArgList, CONVERT_TYPE_BONE, MeshConv_ConvertModelLODs);
    return ScriptValue_SetInt(ptResult, 0);
}
static ScriptValue* Convert_CreateCompleteModelLightmap(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    Convert_RunModelCommand(ptArgList, CONVERT_TYPE_LIGHTMAP, MeshConv_ConvertModelLODs);
    return ScriptValue_SetInt(ptResult, 0);
}
static ScriptValue* Convert_CreateModelRigidNotVirtual(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    Convert_RunModelCommand(ptArgList, CONVERT_TYPE_RIGID, MeshConv_ConvertModelNotVirtual);
    return ScriptValue_SetInt(ptResult, 0);
}
static ScriptValue* Convert_CreateModelBoneNotVirtual(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    Convert_RunModelCommand(ptArgList, CONVERT_TYPE_BONE, MeshConv_ConvertModelNotVirtual);
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Convert_CreateShadowVolume(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    Convert_RunModelCommand(ptArgList, CONVERT_TYPE_SHADOW, MeshConv_ConvertShadowVolume);
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Convert_CreateVirtualModel(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    char zVirName[MESHCONV_NAME_SIZE], zName[MESHCONV_NAME_SIZE];
    // Argument 0 is the virtual name and argument 1 the model name. Both are checked first, so
    // nothing is created when either is too long.
    if (!Convert_GetModelName(ptArgList, 0, zVirName) || !Convert_GetModelName(ptArgList, 1, zName))
        return ScriptValue_SetInt(ptResult, 0);
    if (MeshConv_GetState()->eTargetPlatform != 0) {
        zvError("Platform not supported");
        return ScriptValue_SetInt(ptResult, 0);
    }
    MeshConv_CreateVirModel(zVirName, zName);
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Convert_AddToTextureScript(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    char zName[MESHCONV_NAME_SIZE];
    if (!Convert_GetModelName(ptArgList, 0, zName)) return ScriptValue_SetInt(ptResult, 0);
    // The extension is added here, so the script gives the name without one: "tex/wall" leads to
    // the source "tex/wall.tga" and the base name "wall".
    std::string zSource = std::string(zName) + ".tga";
    MeshConv_AddTextureLine(zSource.c_str(), Convert_BaseName(zName).c_str());
    return ScriptValue_SetInt(ptResult, 0);
}

static void Convert_Register(const char* zName, ScriptFunction pfHandler, int32 nArguments) {
    // The name doubles as the handler's context, where CONVERT_BEGIN prints it and
    // Convert_ExtraTMap compares it. Handlers do not write to it. Since the pointer itself is
    // handed over, the text has to outlive the registration, as the literals in Convert_Init do.
    Script_RegisterFunction(zName, pfHandler, const_cast<char*>(zName), nArguments);
}

// The base type comes first because the four file types name it as their parent, and the handlers
// are linked once, to the base. Each type has the size of Convert, since the create handler builds
// a full record in the task's own memory. The parse event must exist before this runs.
void Convert_Init(void) {
    int32 nSize = (int32)sizeof(Convert);
    Convert_eQTaskTypeConvert = QTaskType_New("Convert", nSize, QTASK_TYPE_UNDEFINED, 0, 0);
    Convert_eQTaskTypeRigid = QTaskType_New("ConvertRigidDirect3D", nSize, Convert_eQTaskTypeConvert, 1, 0);
    Convert_eQTaskTypeShadow = QTaskType_New("ConvertShadowDirect3D", nSize, Convert_eQTaskTypeConvert, 1, 0);
    Convert_eQTaskTypeBone = QTaskType_New("ConvertBoneDirect3D", nSize, Convert_eQTaskTypeConvert, 1, 0);
    Convert_eQTaskTypeLightmap = QTaskType_New("ConvertLightmapDirect3D", nSize, Convert_eQTaskTypeConvert, 1, 0);
    // The parse event is the model converter's, made at its start, so the rows are built here.
    const QTaskHandlerRow atConvert[] = {
        {QTASK_EVENT_CREATE, Convert_CreateHandler},
        {MeshConv_GetParseEvent(), Convert_ParseHandler},
        {QTASK_EVENT_DELETE, Convert_DeleteHandler},
    };
    QTASK_LINK_HANDLERS(Convert_eQTaskTypeConvert, atConvert);
    Convert_Register("CreateModelRigidNotVirtual", Convert_CreateModelRigidNotVirtual, 1);
    Convert_Register("CreateModelBoneNotVirtual", Convert_CreateModelBoneNotVirtual, 1);
    Convert_Register("CreateVirtualModel", Convert_CreateVirtualModel, 2);
    Convert_Register("CreateCompleteModelRigid", Convert_CreateCompleteModelRigid, 1);
    Convert_Register("CreateCompleteModelBone", Convert_CreateCompleteModelBone, 1);
    Convert_Register("CreateShadowVolume", Convert_CreateShadowVolume, 1);
    Convert_Register("CreateCompleteModelLightmap", Convert_CreateCompleteModelLightmap, 1);
    Convert_Register("AddToTextureScript", Convert_AddToTextureScript, 1);
    Convert_Register("Vertex", Convert_Vertex, 4);
    Convert_Register("Normal", Convert_Normal, 8);
    Convert_Register("UV", Convert_UV, 7);
    Convert_Register("Face", Convert_Face, 8);
    Convert_Register("VertexInfluenceRigid", Convert_VertexInfluenceRigid, -1);
    Convert_Register("VertexInfluenceType", Convert_Ignore, 6);
    Convert_Register("MagicVertex", Convert_MagicVertex, 6);
    Convert_Register("NewObject", Convert_NewObject, 1);
    Convert_Register("Material", Convert_Material, 14);
    Convert_Register("MaterialTransparencyType", Convert_MaterialTransparencyType, 2);
    Convert_Register("MaterialShininess", Convert_MaterialShininess, 2);
    // Registered with -1 instead of a count: the texture handlers ask for the number of arguments
    // themselves and read a fourth one when it is there. DiffuseTMap and AmbientTMap share a
    // handler, so the later line with an existing file sets the diffuse texture.
    Convert_Register("DiffuseTMap", Convert_DiffuseTMap, -1);
    Convert_Register("AmbientTMap", Convert_DiffuseTMap, -1);
    Convert_Register("BumpTMap", Convert_ExtraTMap, -1);
    Convert_Register("ReflectionTMap", Convert_ExtraTMap, -1);
    Convert_Register("OpacityTMap", Convert_OpacityTMap, -1);
    Convert_Register("AttachObject", Convert_AttachObject, 14);
    Convert_Register("AttachObjectBoneID", Convert_AttachObjectBoneID, 2);
    Convert_Register("MorphChannel", Convert_MorphChannel, 2);
    Convert_Register("MorphVertex", Convert_MorphVertex, 5);
    Convert_Register("Glow", Convert_Glow, 7);
    // Made after the types so that it can be linked to the base type. Collision_Write triggers
    // this event to collect the tasks whose faces it gathers.
    Convert_eEnumerateTasksEvent = QTask_NewQTaskEvent(QTASK_TYPE_UNDEFINED, "EnumerateTasks");
    QTask_LinkQTaskEventHandler(Convert_eQTaskTypeConvert, Convert_eEnumerateTasksEvent, Convert_EnumerateTasksHandler,
                                __FILE__, __LINE__);
}

// Undoes Convert_Init backwards: the event first, then the four file types, and the base type
// last, when no type made from it is left. Setting the numbers back to undefined keeps
// Convert_GetQTaskType from handing out a deleted type.
void Convert_Exit(void) {
    QTask_DeleteEvent(Convert_eEnumerateTasksEvent);
    Convert_eEnumerateTasksEvent = QTASK_TYPE_UNDEFINED;
    for (uint16* peQTaskType : {&Convert_eQTaskTypeLightmap, &Convert_eQTaskTypeBone, &Convert_eQTaskTypeShadow,
                                &Convert_eQTaskTypeRigid, &Convert_eQTaskTypeConvert}) {
        QTaskType_Delete(*peQTaskType);
        *peQTaskType = QTASK_TYPE_UNDEFINED;
    }
}
