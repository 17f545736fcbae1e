// Magic objects: the definition table and DefineMagicObj, the creation of the objects of a model's
// magic points, and the task types MagicObj, BoneMagicObj and MagicObjContainer. Main thread only.
#include "world/magicobj.h"

#include <cstring>

#include "app/enumtype.h"
#include "app/tasktypedesc.h"
#include "base/bytes.h"
#include "base/error.h"
#include "base/mem.h"
#include "base/quaternion.h"
#include "script/script.h"
#include "world/anim/animcontroller.h"
#include "world/anim/animres.h"
#include "world/bonedyncubeobjdraw.h"
#include "world/world.h"

// Turns the named points of a model into tasks and keeps them in step with it. Scripts or
// MagicObj_SetDefinition fill a table by name; ModelObj_CreateMagicObj looks up a point there, or
// falls back to a model of the same name, and hands the new task a MagicObjCreateInfo with its
// placement and owner. Later the update event carries a parent's placement down to its children,
// and the enter event draws them. The ids are shared through this record, so MagicObj_Init must
// run before the task types are registered, as their handler rows read its events.
static struct {
    MagicObjDefinition atEntry[MAGICOBJ_MAX_DEFINITIONS];
    int32 nCount;
    uint16 eUpdate = QTASK_MAX_EVENTS, eParse = QTASK_MAX_EVENTS, eSize = QTASK_MAX_EVENTS;
    uint16 eEnter = QTASK_MAX_EVENTS, eSetParameters = QTASK_MAX_EVENTS, eCreate = QTASK_MAX_EVENTS;
    uint16 eEnumerateEnvmap = QTASK_MAX_EVENTS;
    uint16 eType = QTASK_TYPE_UNDEFINED, eBoneType = QTASK_TYPE_UNDEFINED, eContainerType = QTASK_TYPE_UNDEFINED;
    ParamEnum* ptChoices;  // the configurations' task-type choices, while their type is registered
    int isInit;
} magicobj;

// QTASK_TYPE_UNDEFINED before the type is registered, and the same holds for the two getters
// below.
uint16 MagicObj_GetType(void) { return magicobj.eType; }
uint16 BoneMagicObj_GetType(void) { return magicobj.eBoneType; }
uint16 MagicObjContainer_GetType(void) { return magicobj.eContainerType; }
// This and the other events made by MagicObj_Init read QTASK_MAX_EVENTS while they do not exist,
// so test for that before triggering one.
uint16 MagicObj_GetUpdateEvent(void) { return magicobj.eUpdate; }
uint16 MagicObj_GetParseParametersEvent(void) { return magicobj.eParse; }
uint16 MagicObj_GetParameterSizeEvent(void) { return magicobj.eSize; }
uint16 MagicObj_GetEnterEvent(void) { return magicobj.eEnter; }
uint16 MagicObj_GetSetParametersEvent(void) { return magicobj.eSetParameters; }
// Unlike the events above, this one is made by MagicObj_RegisterTaskType and goes away with the
// type.
uint16 MagicObj_GetCreateEvent(void) { return magicobj.eCreate; }

// Clears the whole buffer first, so the result is terminated even when a long name is cut to
// MAGICOBJ_NAME_SIZE - 1 characters. A null source gives an empty name. The two buffers must not
// overlap, as the clearing would wipe the source.
static void MagicObj_CopyName(char* zDest, const char* zSource) {
    memset(zDest, 0, MAGICOBJ_NAME_SIZE);
    for (int32 i = 0; zSource && i < MAGICOBJ_NAME_SIZE - 1 && zSource[i]; i++) zDest[i] = zSource[i];
}

// The handler of an event in a task type, or null (an unregistered type has none).
static QTaskEventHandler MagicObj_TypeHandler(uint16 eType, uint16 eEvent) {
    // An event that was not created holds QTASK_MAX_EVENTS and fails here too, so callers can pass
    // the shared ids without a test of their own.
    if (eType >= QTASK_MAX_QTASK_TYPES || eEvent >= QTASK_MAX_EVENTS || !QTaskType_IsUsed(eType)) return nullptr;
    return QTask_GetQTaskEventHandler(eType, eEvent);
}

/*
==============================================================================
DEFINITION TABLE
==============================================================================
*/

MagicObjDefinition* MagicObj_FindDefinition(const char* zName) {
    // An empty name marks a free slot, so it cannot be looked up.
    if (!zName || !zName[0]) return nullptr;
    // Searches from the front, so of two entries with one name the lower index wins.
    for (int32 i = 0; i < magicobj.nCount; i++) {
        MagicObjDefinition* ptEntry = &magicobj.atEntry[i];
        if (ptEntry->zName[0] && strncmp(ptEntry->zName, zName, MAGICOBJ_NAME_SIZE) == 0) return ptEntry;
    }
    return nullptr;
}

MagicObjDefinition* MagicObj_NewDefinitionSlot(void) {
    // Slots emptied by MagicObj_ClearDefinition are used again before the table grows.
    for (int32 i = 0; i < magicobj.nCount; i++)
        if (!magicobj.atEntry[i].zName[0]) return &magicobj.atEntry[i];
    if (magicobj.nCount >= MAGICOBJ_MAX_DEFINITIONS) return nullptr;
    // nCount is one past the highest slot handed out and does not shrink when an entry is cleared.
    // The caller has to fill in a name, or the next call returns the same slot.
    MagicObjDefinition* ptEntry = &magicobj.atEntry[magicobj.nCount++];
    memset(ptEntry, 0, sizeof(*ptEntry));
    return ptEntry;
}

void MagicObj_ClearDefinition(MagicObjDefinition* ptEntry) {
    if (!ptEntry) return;
    // Parameter blocks allocated by DefineMagicObj belong to the entry; those given to
    // MagicObj_SetDefinition stay with the caller and are just forgotten.
    if (ptEntry->isOwnBlock) Mem_Free(ptEntry->pxParameters);
    // Emptying the name frees the slot while the other entries keep their indices.
    ptEntry->zName[0] = 0;
    ptEntry->pxParameters = nullptr;
    ptEntry->isOwnBlock = 0;
}

MagicObjDefinition* MagicObj_SetDefinition(const char* zName, const char* zModel, uint16 eTaskType, void* pxParameters) {
    if (!zName || !zName[0]) return nullptr;
    // Replaces the first entry of that name, where DefineMagicObj appends. The old name is wiped
    // here, so zName must not point into the table, as the result of MagicObj_GetDefinitionName
    // does.
    MagicObj_ClearDefinition(MagicObj_FindDefinition(zName));
    // Takes the first free slot, which lies at or before the one just cleared, so the new entry
    // also wins over a later duplicate of the name.
    MagicObjDefinition* ptEntry = MagicObj_NewDefinitionSlot();
    // Reached when a new name meets a full table; replacing an existing name has just freed a
    // slot.
    if (!ptEntry) {
        Error_Warning("MagicObj_SetDefinition: the table holds %d definitions; \"%s\" is not defined",
                      MAGICOBJ_MAX_DEFINITIONS, zName);
        return nullptr;
    }
    MagicObj_CopyName(ptEntry->zName, zName);
    MagicObj_CopyName(ptEntry->zModel, zModel);
    ptEntry->eTaskType = eTaskType;
    // The entry borrows this block, so it has to outlive the definition.
    ptEntry->pxParameters = pxParameters;
    ptEntry->isOwnBlock = 0;
    return ptEntry;
}

// Counts cleared slots too; MagicObj_GetDefinitionName returns an empty string for those, and a
// caller listing the table should skip them.
int32 MagicObj_GetDefinitionCount(void) { return magicobj.nCount; }

const char* MagicObj_GetDefinitionName(int32 nIndex) {
    if (nIndex < 0 || nIndex >= magicobj.nCount) return "";
    return magicobj.atEntry[nIndex].zName;
}

// DefineMagicObj(name, model, task type, the type's arguments...): appends a definition; an earlier
// one of the same name keeps winning the lookup. A full table refuses it.
static ScriptValue* MagicObj_NativeDefine(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgs) {
    (void)pxContext;
    // Tests nCount alone, so slots cleared in the middle of the table are not used from scripts.
    if (magicobj.nCount >= MAGICOBJ_MAX_DEFINITIONS) {
        Script_Warning("DefineMagicObj: the table holds %d definitions; definition refused", MAGICOBJ_MAX_DEFINITIONS);
        return ScriptValue_SetInt(ptResult, 0);
    }
    // Built aside and copied in at the end, so the type's handlers below run before the entry can
    // be found.
    MagicObjDefinition tEntry;
    memset(&tEntry, 0, sizeof(tEntry));
    Script_GetStringArg(ptArgs, 0, tEntry.zName, MAGICOBJ_NAME_SIZE);
    Script_GetStringArg(ptArgs, 1, tEntry.zModel, MAGICOBJ_NAME_SIZE);
    int32 eType = Script_GetIntArg(ptArgs, 2);
    tEntry.eTaskType = (uint16)eType;
    // Tests the full integer, because the cast to 16 bits would turn 65541 into the valid-looking
    // 5.
    if (eType < 0 || eType >= QTASK_MAX_QTASK_TYPES) tEntry.eTaskType = QTASK_TYPE_UNDEFINED;
    if (QTaskEventHandler pfSize = MagicObj_TypeHandler(tEntry.eTaskType, magicobj.eSize)) {
        int32 nSize = 0;
        // Called without a task: the answer depends on the type alone, so a size handler must not
        // touch its first argument. The same goes for the parse handler.
        pfSize(nullptr, &nSize);
        // A type that reports no size gets no block, and its parser is not called.
        if (nSize > 0) {
            tEntry.pxParameters = MEM_ALLOC(nSize, 4);
            // Values that the parser leaves alone read as zero.
            memset(tEntry.pxParameters, 0, (size_t)nSize);
            tEntry.isOwnBlock = 1;
            if (QTaskEventHandler pfParse = MagicObj_TypeHandler(tEntry.eTaskType, magicobj.eParse)) {
                // The type's own arguments start at index 3, after name, model and task type.
                MagicObjParseInfo tInfo{tEntry.pxParameters, ptArgs, 3};
                pfParse(nullptr, &tInfo);
            }
        }
    }
    // The copy takes over the parameter block, which is later freed through the table.
    magicobj.atEntry[magicobj.nCount++] = tEntry;
    return ScriptValue_SetInt(ptResult, 1);
}

void MagicObj_Init(void) {
    magicobj.eUpdate = QTask_NewQTaskEvent(QTask_GetBaseType(), "UpdateMagicObj");
    magicobj.eParse = QTask_NewQTaskEvent(QTask_GetBaseType(), "GetParseMagicObjParameters");
    magicobj.eSize = QTask_NewQTaskEvent(QTask_GetBaseType(), "GetMagicObjParameterSize");
    magicobj.eEnter = QTask_NewQTaskEvent(QTask_GetBaseType(), "MagicObjEnter");
    magicobj.eSetParameters = QTask_NewQTaskEvent(QTask_GetBaseType(), "SetMagicObjParameters");
    Script_RegisterIntFunction("DefineMagicObj", MagicObj_NativeDefine, nullptr, -1);
    // Drops entries without freeing their blocks, so MagicObj_Shutdown has to come before a second
    // start.
    magicobj.nCount = 0;
    magicobj.isInit = 1;
}

void MagicObj_Shutdown(void) {
    // The flag keeps the script symbol from being unregistered when start-up did not run or
    // shutdown already has.
    if (magicobj.isInit) Script_UnregisterSymbol("DefineMagicObj");
    magicobj.isInit = 0;
    // Deletes the events in the reverse of their creation order and resets each id, which makes a
    // repeated call skip them.
    for (uint16* pe : {&magicobj.eSetParameters, &magicobj.eEnter, &magicobj.eSize, &magicobj.eParse, &magicobj.eUpdate}) {
        if (*pe != QTASK_MAX_EVENTS) QTask_DeleteEvent(*pe);
        *pe = QTASK_MAX_EVENTS;
    }
    for (int32 i = 0; i < magicobj.nCount; i++) MagicObj_ClearDefinition(&magicobj.atEntry[i]);
    // Emptied, so that a later start-up does not find the old entries (nor write past the table).
    magicobj.nCount = 0;
}

/*
==============================================================================
CONFIGURATION CHOICES
==============================================================================
*/

void MagicObj_ResetConfigChoices(void) {
    // Releases the former list first, so repeated resets do not leak.
    MagicObj_FreeConfigChoices();
    magicobj.ptChoices = new ParamEnum;
    EnumType_Init(magicobj.ptChoices);
}

void MagicObj_FreeConfigChoices(void) {
    if (!magicobj.ptChoices) return;
    EnumType_FreeList(magicobj.ptChoices);
    delete magicobj.ptChoices;
    magicobj.ptChoices = nullptr;
}

// Null without a list; otherwise valid until the next reset or free, so do not keep it beyond
// that.
ParamEnum* MagicObj_GetConfigChoices(void) { return magicobj.ptChoices; }

void MagicObj_AddConfigChoice(const char* zConstant) {
    // Without a list the choice is dropped silently, so MagicObj_ResetConfigChoices has to come
    // first.
    if (magicobj.ptChoices) EnumType_AddPattern(magicobj.ptChoices, zConstant);
}

/*
==============================================================================
CREATION FROM A MODEL'S MAGIC POINTS
==============================================================================
*/

QTask* ModelObj_CreateMagicObj(ModelObj* ptObject, QTask* ptParent, QTask* ptOwner, const MagicPoint* ptPoint,
                               int isNoCollision, int isRegister) {
    char zName[MAGICOBJ_NAME_SIZE];
    // A bounded copy, so the lookups below get a terminated name whatever the point holds.
    MagicObj_CopyName(zName, ptPoint->zName);
    if (ModelObj_IsMagicObjExcluded(zName)) return nullptr;
    // The point's rotation is stored by columns; its third row is made again from the first two.
    Matrix3 R;
    for (int32 r = 0; r < 3; r++)
        for (int32 c = 0; c < 3; c++) R.avM[3 * r + c] = ptPoint->tMatrix[3 * c + r];
    // The cross product of the first two rows, which makes the matrix right-handed whatever third
    // row was stored: (1, 0, 0) and (0, 1, 0) give (0, 0, 1).
    R.avM[6] = R.avM[1] * R.avM[5] - R.avM[2] * R.avM[4];
    R.avM[7] = R.avM[2] * R.avM[3] - R.avM[0] * R.avM[5];
    R.avM[8] = R.avM[0] * R.avM[4] - R.avM[1] * R.avM[3];
    R.nCount = (int32)ptPoint->nReserved;
    Vector3 vLocal{ptPoint->tPosition[0], ptPoint->tPosition[1], ptPoint->tPosition[2]}, vWorld;
    // The offset is turned into world axes first, then added to the object's position.
    ModelObj_MulVector(&vWorld, &ptObject->tOrientation, &vLocal);
    MagicObjCreateInfo tInfo{};
    const Vector3d* p = &ptObject->tDynCubeObj.tQObj.tPosition;
    tInfo.vWorldPosition = Vector3d{p->vX + vWorld.vX, p->vY + vWorld.vY, p->vZ + vWorld.vZ};
    ModelObj_MulOrientation(&tInfo.tWorldOrientation, &ptObject->tOrientation, &R);
    // A point without a definition shows the model of its own name, as the model's kind says.
    MagicObjDefinition tTemporary;
    // The temporary stands outside the branch below because ptDefinition may point to it until the
    // end of the function.
    const MagicObjDefinition* ptDefinition = MagicObj_FindDefinition(zName);
    if (!ptDefinition) {
        memset(&tTemporary, 0, sizeof(tTemporary));
        MagicObj_CopyName(tTemporary.zName, zName);
        MagicObj_CopyName(tTemporary.zModel, zName);
        // The default when neither branch below chooses another type, including the case of a
        // missing model.
        tTemporary.eTaskType = magicobj.eType;
        const MeshHeader* H = ModelObj_GetFirstHeader(MTP_FindVirModel(zName));
        if (!H) tTemporary.zModel[0] = 0;  // a bare point: no model to show
        if (H) {
            // A model with portal data becomes a sector if there is an owner, both sector types
            // are registered and the object is a sector object. Otherwise it stays a plain magic
            // object, even if it has bones, because the bone test belongs to the other branch.
            if (!H->tFile.tPortal.anData.empty()) {
                uint16 eSector = QTaskType_Find("Sector"), eSectorObject = QTaskType_Find("SectorObject");
                if (ptOwner && eSector != QTASK_TYPE_UNDEFINED && eSectorObject != QTASK_TYPE_UNDEFINED &&
                    QTask_IsQTaskTypeDerived(QTask_GetType(&ptObject->tDynCubeObj.tQObj.tQTask), eSectorObject))
                    tTemporary.eTaskType = eSector;
            } else if (H->tFile.nBones > 0) {
                tTemporary.eTaskType = magicobj.eBoneType;
            }
        }
        ptDefinition = &tTemporary;
    }
    uint16 eType = ptDefinition->eTaskType;
    if (eType >= QTASK_MAX_QTASK_TYPES || !QTaskType_IsUsed(eType)) return nullptr;  // the type is not built
    // Points into the definition or the temporary on the stack, so a handler must copy the name if
    // it needs it after creation.
    tInfo.pzModel = ptDefinition->zModel;
    tInfo.ptWorld = ptObject->ptWorld;
    tInfo.vLocalPosition = vLocal;
    tInfo.tLocalOrientation = R;
    // A point on a bone rides on that bone: its place is kept from the bone's joint in the rest
    // pose (where the model gives the point), so that the bone's current turn and place carry it.
    Vector3 vJoint;
    if (ptPoint->iBone >= 0 && QTask_IsQTaskTypeDerived(QTask_GetType(&ptObject->tDynCubeObj.tQObj.tQTask), BoneDynCubeObj_GetType()) &&
        BoneDynCubeObj_GetRestBonePosition(reinterpret_cast<BoneDynCubeObj*>(ptObject), ptPoint->iBone, &vJoint))
        tInfo.vLocalPosition = Vector3{vLocal.vX - vJoint.vX, vLocal.vY - vJoint.vY, vLocal.vZ - vJoint.vZ};
    // The owner may differ from the parent: the parent is the task under which the object is
    // created, the owner is what its collision answer exempts.
    tInfo.ptOwner = ptOwner;
    // The point hangs on the object itself, not on a parent bone; nBone then names the bone within
    // it, negative for none.
    tInfo.nParentBone = -1;
    tInfo.nBone = ptPoint->iBone;
    tInfo.nRenderList = ptObject->tDynCubeObj.nRenderList;
    tInfo.isVertexQuery = ptObject->isVertexQuery;
    tInfo.isRegister = isRegister;
    tInfo.isNoCollision = isNoCollision;
    tInfo.pxParameters = ptDefinition->pxParameters;
    QTask* ptTask = QTask_New(ptParent, eType, &tInfo, __FILE__, __LINE__);
    // Creation can fail for a single point; the callers treat null as nothing made.
    if (!ptTask) return nullptr;
    // Sent after creation and optional, so types without a handler for it are skipped. It carries
    // the definition's parameter block.
    MagicObjParametersInfo tParameters{tInfo.pzModel, tInfo.ptWorld, ptOwner, tInfo.pxParameters};
    if (magicobj.eSetParameters != QTASK_MAX_EVENTS)
        QTask_TriggerOptionalQTaskEvent(ptTask, magicobj.eSetParameters, &tParameters);
    // The attachment fields exist in types derived from ModelObj alone, so the type is tested
    // before the cast.
    if (QTask_IsQTaskTypeDerived(eType, ModelObj_GetType())) {
        ModelObj* m = reinterpret_cast<ModelObj*>(ptTask);
        m->tAttachment.nAttachIndex = -1;
        m->tAttachment.nAttachSubIndex = ptPoint->iBone;
    }
    return ptTask;
}

// Makes one object per attach point and ignores the results, so an excluded or failed point does
// not stop the ones after it.
void ModelObj_CreateMagicObjs(ModelObj* ptObject, QTask* ptParent, QTask* ptOwner, int isNoCollision, int isRegister) {
    const MeshHeader* H = ModelObj_GetFirstHeader(ptObject->ptModel);
    if (!H) return;
    // The point array stays the model's while its objects are made (a model outlives its objects).
    for (const MagicPoint& tPoint : H->tFile.atAttach)
        ModelObj_CreateMagicObj(ptObject, ptParent, ptOwner, &tPoint, isNoCollision, isRegister);
}

QTask* MagicObj_CreateAttachedObject(QTask* ptController, QTask* ptModel, const AnimAttachObject* ptAttach,
                                     int isRegister) {
    // The caller passes a plain task; the type test guards the cast to ModelObj below.
    if (!ptModel || !QTask_IsQTaskTypeDerived(QTask_GetType(ptModel), ModelObj_GetType())) return nullptr;
    // The stored point, field by field (little-endian).
    const uint8* p = ptAttach->axMagicPoint;
    // Rebuilt from packed bytes: the name first, the position at 16, nine matrix floats from 28 to
    // 63 and one more word at 64, so 68 bytes are read.
    MagicPoint tPoint;
    memcpy(tPoint.zName, p, sizeof(tPoint.zName));
    // A name that fills its field has no terminator of its own.
    tPoint.zName[sizeof(tPoint.zName) - 1] = 0;
    for (int32 k = 0; k < 3; k++) tPoint.tPosition[k] = Bytes_GetF32(p + 16 + 4 * k);
    for (int32 k = 0; k < 9; k++) tPoint.tMatrix[k] = Bytes_GetF32(p + 28 + 4 * k);
    memcpy(&tPoint.nReserved, p + 64, 4);
    tPoint.iBone = ptAttach->nBone;
    // The controller serves as both parent and owner, and the 1 switches collision off.
    QTask* ptTask = ModelObj_CreateMagicObj(reinterpret_cast<ModelObj*>(ptModel), ptController, ptController, &tPoint, 1,
                                            isRegister);
    // Lends the object its key list, which MagicObj_InterpolateHandler walks later; the keys must
    // outlive the object.
    if (ptTask && QTask_IsQTaskTypeDerived(QTask_GetType(ptTask), ModelObj_GetType()))
        reinterpret_cast<ModelObj*>(ptTask)->tAttachment.pxPlacementTrack = ptAttach->ptFirstKey;
    return ptTask;
}

/*
==============================================================================
MAGICOBJ
==============================================================================
*/

static MagicObj* AsMagicObj(QTask* ptQTask) { return reinterpret_cast<MagicObj*>(ptQTask); }

// What every magic object takes from its creation record: the placement, the owner's render
// list and closest-vertex flag; and the attachment it keeps to its point.
static void MagicObj_TakeRecord(ModelObj* m, QTask** pptOwner, const MagicObjCreateInfo* I) {
    m->tOrientation = I->tWorldOrientation;
    m->tDynCubeObj.tQObj.tPosition = I->vWorldPosition;
    *pptOwner = I->ptOwner;
    m->tDynCubeObj.nRenderList = I->nRenderList;
    m->isVertexQuery = I->isVertexQuery;
}

static void MagicObj_AttachToPoint(ModelObj* m, const MagicObjCreateInfo* I) {
    // Starts from zero, so the attachment is handed over with just the two indices set.
    ModelAttachment tSource{};
    tSource.nAttachIndex = I->nParentBone;
    tSource.nAttachSubIndex = I->nBone;
    ModelObj_Attach(m, &tSource, &I->vLocalPosition, &I->tLocalOrientation);
}

// Builds the object in steps: base initialisation, the record's placement, registration, the model
// with its own points, then the attachment. The base comes first so that it cannot overwrite what
// the record sets.
void MagicObj_CreateHandler(QTask* ptQTask, void* pxContext) {
    MagicObj* ptObject = AsMagicObj(ptQTask);
    const MagicObjCreateInfo* I = static_cast<const MagicObjCreateInfo*>(pxContext);
    RigidDynCubeObj* r = &ptObject->tRigid;
    ModelObj* m = &r->tModelObj;
    r->isSimpleCulling = 0;
    ptObject->ptOwner = nullptr;
    // Created without a record, the object has no world, owner or model, and no placement is set
    // here.
    if (!I) {
        RigidDynCubeObj_InitInstance(r, nullptr);
        return;
    }
    LODVirModel* ptModel = MTP_GetVirModel(I->pzModel);
    RigidDynCubeObj_InitInstance(r, I->ptWorld);
    MagicObj_TakeRecord(m, &ptObject->ptOwner, I);
    // Collision level -1 stands for no collision, as the record asked.
    if (I->isNoCollision) r->nCollisionLod = -1;
    const MeshHeader* H = ModelObj_GetFirstHeader(ptModel);
    // A model without a mesh header still needs an extent for the octree; it gets radius 1.
    float vRadius = H ? H->tFile.vModelRadius : 1.0f;
    if (I->isRegister && I->ptWorld) {
        World_AddObject(I->ptWorld, &m->tDynCubeObj, &I->vWorldPosition, vRadius, r->nRegisterKind);
    } else {
        m->tDynCubeObj.tQObj.vRadius = vRadius;  // kept for the registration that comes with the owner's
    }
    // The points of the object's own model become its children.
    if (ptModel) ModelObj_SetModel(ptModel, m, 1);
    // Stores the placement relative to the point, from which later updates can follow a moving
    // parent.
    MagicObj_AttachToPoint(m, I);
}

void MagicObj_DeleteHandler(QTask* ptQTask) {
    RigidDynCubeObj* r = &AsMagicObj(ptQTask)->tRigid;
    ModelObj* m = &r->tModelObj;
    // Out of the octree before the model goes, so that the tree does not keep a link to a dying
    // object. An object without a world of its own uses the current one.
    if (DynCubeObj_IsRegistered(&m->tDynCubeObj))
        World_RemoveObject(m->ptWorld ? m->ptWorld : World_ptCurrentWorld, &m->tDynCubeObj);
    if (m->ptModel) {
        ModelObj_SetModel(nullptr, m, 1);
        // The lightmap pointers are cleared, not freed, in this handler.
        for (void*& p : r->aptLightmap) p = nullptr;
    }
    ModelObj_FreeDrawn(m);
}

static void MagicObj_RunHandler(QTask* ptQTask) { QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN); }

// Follows the sender, then passes its own placement to its children and its container's entries.
static void MagicObj_Follow(ModelObj* m, const MagicObjUpdateInfo* ptInfo, int isContainerToo) {
    // Keeps pointers to the sender's placement, not copies, so the sender must stay alive while
    // they are in use.
    m->tAttachment.pvParentPosition = ptInfo->pvPosition;
    m->tAttachment.ptParentOrientation = ptInfo->ptOrientation;
    m->tAttachment.pvPointOffset = nullptr;
    m->tAttachment.ptPointOrientation = nullptr;
    // Moves this object before the event goes on, so that children work from its new placement. If
    // the sender gave half a placement or none, the object stays put but still informs its
    // children.
    if (m->tAttachment.pvParentPosition && m->tAttachment.ptParentOrientation) ModelObj_Update(m);
    QTask* ptQTask = &m->tDynCubeObj.tQObj.tQTask;
    // The record is local, but the pointers in it lead to fields of the object, so children may
    // hold them as long as it lives.
    MagicObjUpdateInfo tOwn{&m->tDynCubeObj.tQObj.tPosition, &m->tOrientation, ptQTask};
    QTask_TriggerOptionalEventOnEachChild(ptQTask, magicobj.eUpdate, &tOwn);
    if (isContainerToo && m->ptMagicObjContainer)
        QTask_TriggerOptionalEventOnEachChild(m->ptMagicObjContainer, magicobj.eUpdate, &tOwn);
}

static void MagicObj_UpdateMagicObjHandler(QTask* ptQTask, void* pxContext) {
    if (!pxContext) return;
    MagicObj_Follow(&AsMagicObj(ptQTask)->tRigid.tModelObj, static_cast<const MagicObjUpdateInfo*>(pxContext), 1);
}

static void MagicObj_MagicObjEnterHandler(QTask* ptQTask, void* pxContext) {
    const MagicObjEnterInfo* ptInfo = static_cast<const MagicObjEnterInfo*>(pxContext);
    // Without a record the object is passed on as not visible.
    int32 isVisible = ptInfo ? ptInfo->isVisible : 0;
    RigidDynCubeObj_Draw(ptQTask, &isVisible);
}

// The collision filter record: the answer, then the task asked about.
struct MagicObjCollisionRecord {
    // Read through a void pointer, so the field order has to match what the sender of the event
    // lays out.
    uint8 bResult;
    QTask* ptOther;
};

static void MagicObj_AnswerCollision(QTask* ptQTask, QTask* ptOwner, void* pxContext) {
    MagicObjCollisionRecord* ptRecord = static_cast<MagicObjCollisionRecord*>(pxContext);
    // Answers 0 for the object itself and for its owner, 1 for other tasks; a carried object
    // therefore does not collide with its carrier.
    ptRecord->bResult = ptRecord->ptOther != ptQTask && ptRecord->ptOther != ptOwner;
}

static void MagicObj_CollisionEvalHandler(QTask* ptQTask, void* pxContext) {
    MagicObj_AnswerCollision(ptQTask, AsMagicObj(ptQTask)->ptOwner, pxContext);
}

// Plain magic objects take no parameters, so the block sent after creation is ignored.
static void MagicObj_SetParametersHandler(QTask* ptQTask, void* pxContext) {
    (void)ptQTask;
    (void)pxContext;
}

// "Interpolate": the placement between the keys of the object's track at the controllers' time.
static void MagicObj_InterpolateHandler(QTask* ptQTask) {
    ModelObj* m = &AsMagicObj(ptQTask)->tRigid.tModelObj;
    const AnimEvent* k0 = static_cast<const AnimEvent*>(m->tAttachment.pxPlacementTrack);
    // Without a track the relative placement from creation stays as it is.
    if (!k0) return;
    int32 t = AnimController_nCurrentTime;
    // The last key at or before t; a time before the first key takes the first key.
    while (k0->ptNext && k0->ptNext->nTime <= t) k0 = k0->ptNext;
    const AnimEvent* k1 = k0->ptNext;
    Quaternion q = k0->tValue;
    Vector3 p = k0->tVector;
    int32 nCount = k0->tValue.nCount;
    // Blends when a next key exists, the time is not before the first key and the two times
    // differ, which also prevents a division by zero. With keys at 100 and 200, time 150 gives f =
    // 0.5, time 50 takes the first key and time 250 the last.
    if (k1 && k0->nTime <= t && k1->nTime > k0->nTime) {
        float f = (float)(t - k0->nTime) / (float)(k1->nTime - k0->nTime);
        Math_QuatSlerp(&q, &k0->tValue, &k1->tValue, f);
        p = Vector3{k0->tVector.vX + (k1->tVector.vX - k0->tVector.vX) * f,
                    k0->tVector.vY + (k1->tVector.vY - k0->tVector.vY) * f,
                    k0->tVector.vZ + (k1->tVector.vZ - k0->tVector.vZ) * f};
        // Between two keys: the count of the nearer one.
        if (f >= 0.5f) nCount = k1->tValue.nCount;
    }
    Matrix3_FromQuaternion(&m->tRelativeOrientation, &q);
    // Set after the conversion, so the count chosen above is the one that stays.
    m->tRelativeOrientation.nCount = nCount;
    // Changes the relative placement alone; the world placement follows when the object is next
    // updated.
    m->tRelativePos = p;
}

// Needs MagicObj_Init to have run, since the rows use its enter, update and parameter events.
void MagicObj_RegisterTaskType(void) {
    magicobj.eCreate = QTask_NewQTaskEvent(QTask_GetBaseType(), "CreateMagicObj");
    // The null row leaves the type without a handler for the ordinary enter event; drawing comes
    // through the magic enter event instead.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_ENTER, (QTaskEventHandler) nullptr},
        {magicobj.eEnter, MagicObj_MagicObjEnterHandler},
        {QTASK_EVENT_RUN, MagicObj_RunHandler},
        {QTASK_EVENT_CREATE, MagicObj_CreateHandler},
        {magicobj.eUpdate, MagicObj_UpdateMagicObjHandler},
        {QTASK_EVENT_COLLISIONEVAL, MagicObj_CollisionEvalHandler},
        {magicobj.eSetParameters, MagicObj_SetParametersHandler},
        {QTASK_EVENT_DELETE, MagicObj_DeleteHandler},
    };
    const TaskTypeDesc tDesc = {"MagicObj", (int32)sizeof(MagicObj), RigidDynCubeObj_GetType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(atRows)};
    magicobj.eType = TaskTypeDesc_Register(&tDesc);
    uint16 eInterpolate = AnimController_FindEvent("Interpolate", 0);
    // Linked separately because the event may not exist, in which case the object simply has no
    // track playback.
    if (eInterpolate != QTASK_MAX_EVENTS)
        QTask_LinkQTaskEventHandlerNoContext(magicobj.eType, eInterpolate, MagicObj_InterpolateHandler, __FILE__, __LINE__);
    uint16 eShadow = AnimController_FindEvent("GetShadowInfoEvent", 1);
    if (eShadow != QTASK_MAX_EVENTS) QTask_LinkQTaskEventHandler(magicobj.eType, eShadow, nullptr, __FILE__, __LINE__);
    // Comes after registration because the constant carries the id; scripts can pass it as the
    // third argument of DefineMagicObj.
    Script_RegisterIntConstant("TASKTYPE_MAGICOBJ", magicobj.eType);
}

void MagicObj_UnregisterTaskType(void) {
    // The type goes before the event that was created for it, the reverse of registration.
    TaskTypeDesc_Unregister(&magicobj.eType);
    if (magicobj.eCreate != QTASK_MAX_EVENTS) QTask_DeleteEvent(magicobj.eCreate);
    Script_UnregisterSymbol("TASKTYPE_MAGICOBJ");
    magicobj.eCreate = QTASK_MAX_EVENTS;
}

/*
==============================================================================
BONEMAGICOBJ
==============================================================================
*/

static BoneMagicObj* AsBoneMagicObj(QTask* ptQTask) { return reinterpret_cast<BoneMagicObj*>(ptQTask); }

static void BoneMagicObj_CreateHandler(QTask* ptQTask, void* pxContext) {
    BoneMagicObj* ptObject = AsBoneMagicObj(ptQTask);
    const MagicObjCreateInfo* I = static_cast<const MagicObjCreateInfo*>(pxContext);
    ModelObj* m = &ptObject->tBone.tModelObj;
    ptObject->ptOwner = nullptr;
    BoneDynCubeObj_InitInstance(&ptObject->tBone, I ? I->ptWorld : nullptr);
    // Without a record it stays an initialised bone object with no model or owner.
    if (!I) return;
    LODVirModel* ptModel = MTP_GetVirModel(I->pzModel);
    // A missing model ends the program here, whereas a plain magic object carries on without one.
    if (!ptModel) Error_FatalExit("VirModel \"%s\" not available", I->pzModel ? I->pzModel : "");
    // Placed at its point from the start; its owner's registration registers it.
    MagicObj_TakeRecord(m, &ptObject->ptOwner, I);
    // The placement is already taken from the record when the model is set.
    BoneDynCubeObj_SetBoneModel(&ptObject->tBone, ptModel);
    MagicObj_AttachToPoint(m, I);
}

static void BoneMagicObj_DeleteHandler(QTask* ptQTask) {
    BoneDynCubeObj* b = &AsBoneMagicObj(ptQTask)->tBone;
    DynCubeObj* ptDyn = &b->tModelObj.tDynCubeObj;
    // The owner's removal takes it out of the octree; a lone delete does it here.
    if (DynCubeObj_IsRegistered(ptDyn)) World_RemoveObject(b->tModelObj.ptWorld ? b->tModelObj.ptWorld : World_ptCurrentWorld, ptDyn);
    // Releases the model after the object has left the octree, in the same order as
    // MagicObj_DeleteHandler.
    BoneDynCubeObj_SetBoneModel(b, nullptr);
    ModelObj_FreeDrawn(&b->tModelObj);
}

static void BoneMagicObj_UpdateMagicObjHandler(QTask* ptQTask, void* pxContext) {
    if (!pxContext) return;
    // The 0 keeps the update to direct children; entries of a container are not reached from here.
    MagicObj_Follow(&AsBoneMagicObj(ptQTask)->tBone.tModelObj, static_cast<const MagicObjUpdateInfo*>(pxContext), 0);
}

// Drawn as a bone object is when its owner is drawn (the ordinary pass).
static void BoneMagicObj_MagicObjEnterHandler(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    BoneDynCubeObj* b = &AsBoneMagicObj(ptQTask)->tBone;
    // Brings the bones up to date immediately before drawing, so the draw object shows the current
    // pose.
    BoneDynCubeObj_UpdateBoneTransforms(b);
    BoneDynCubeObj_Enter(BoneDynCubeObj_GetDrawObject(b), nullptr);
}

static void BoneMagicObj_CollisionEvalHandler(QTask* ptQTask, void* pxContext) {
    MagicObj_AnswerCollision(ptQTask, AsBoneMagicObj(ptQTask)->ptOwner, pxContext);
}

void BoneMagicObj_RegisterTaskType(void) {
    // Like MagicObj, it leaves the ordinary enter event empty; run is empty as well, so the event
    // is not passed to its children.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_ENTER, (QTaskEventHandler) nullptr},
        {magicobj.eEnter, BoneMagicObj_MagicObjEnterHandler},
        {QTASK_EVENT_RUN, (QTaskEventHandlerNoContext) nullptr},
        {QTASK_EVENT_CREATE, BoneMagicObj_CreateHandler},
        {magicobj.eUpdate, BoneMagicObj_UpdateMagicObjHandler},
        {QTASK_EVENT_COLLISIONEVAL, BoneMagicObj_CollisionEvalHandler},
        {QTASK_EVENT_DELETE, BoneMagicObj_DeleteHandler},
    };
    const TaskTypeDesc tDesc = {"BoneMagicObj", (int32)sizeof(BoneMagicObj), BoneDynCubeObj_GetType(),
                                TASKTYPEDESC_NONE, TASKTYPEDESC_TABLE(atRows)};
    magicobj.eBoneType = TaskTypeDesc_Register(&tDesc);
    Script_RegisterIntConstant("TASKTYPE_BONEMAGICOBJ", magicobj.eBoneType);
}

void BoneMagicObj_UnregisterTaskType(void) {
    TaskTypeDesc_Unregister(&magicobj.eBoneType);
    Script_UnregisterSymbol("TASKTYPE_BONEMAGICOBJ");
}

/*
==============================================================================
MAGICOBJCONTAINER
==============================================================================
*/

static MagicObjContainer* AsContainer(QTask* ptQTask) { return reinterpret_cast<MagicObjContainer*>(ptQTask); }

static void MagicObjContainer_CreateHandler(QTask* ptQTask, void* pxContext) {
    // The context is the owner itself, not a MagicObjCreateInfo, so create containers through
    // MagicObjContainer_New.
    AsContainer(ptQTask)->ptOwner = static_cast<QTask*>(pxContext);
}

static void MagicObjContainer_RunHandler(QTask* ptQTask) {
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
}

static void MagicObjContainer_EnterHandler(QTask* ptQTask, void* pxContext) {
    // The container draws nothing itself; its children receive the same record.
    QTask_TriggerOptionalEventOnEachChild(ptQTask, magicobj.eEnter, pxContext);
}

// Asks the owner's own handler of the event, with the owner as the task.
static void MagicObjContainer_AskOwner(QTask* ptQTask, uint16 eEvent, void* pxContext) {
    QTask* ptOwner = AsContainer(ptQTask)->ptOwner;
    // Without an owner the question goes unanswered and the caller's record is left unchanged.
    if (!ptOwner) return;
    // The handler is looked up by the owner's actual type and called directly; a type without one
    // leaves the record unchanged too.
    if (QTaskEventHandler pf = QTask_GetQTaskEventHandler(QTask_GetType(ptOwner), eEvent)) pf(ptOwner, pxContext);
}

static void MagicObjContainer_AttachHandler(QTask* ptQTask, void* pxContext) {
    MagicObjContainer_AskOwner(ptQTask, ModelObj_GetAttachEvent(), pxContext);
}

// Kept at file level because the handler needs the id again to ask the owner. It is set when the
// container type is registered.
static uint16 magicobj_eShadowInfo = QTASK_MAX_EVENTS;
static void MagicObjContainer_ShadowInfoHandler(QTask* ptQTask, void* pxContext) {
    MagicObjContainer_AskOwner(ptQTask, magicobj_eShadowInfo, pxContext);
}

QTask* MagicObjContainer_New(QTask* ptParent, QTask* ptOwner) {
    // Needs the container type registered; the owner travels as the creation context.
    return QTask_New(ptParent, magicobj.eContainerType, ptOwner, __FILE__, __LINE__);
}

void MagicObjContainer_RegisterTaskType(void) {
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, MagicObjContainer_CreateHandler},
        {QTASK_EVENT_RUN, MagicObjContainer_RunHandler},
        {magicobj.eEnter, MagicObjContainer_EnterHandler},
        {ModelObj_GetAttachEvent(), MagicObjContainer_AttachHandler},
    };
    const TaskTypeDesc tDesc = {"MagicObjContainer", (int32)sizeof(MagicObjContainer), QTask_GetBaseType(),
                                TASKTYPEDESC_NONE, TASKTYPEDESC_TABLE(atRows)};
    magicobj.eContainerType = TaskTypeDesc_Register(&tDesc);
    magicobj_eShadowInfo = AnimController_FindEvent("GetShadowInfoEvent", 1);
    // The event belongs to the animation side and may be missing; the container then works without
    // shadow answers.
    if (magicobj_eShadowInfo != QTASK_MAX_EVENTS)
        QTask_LinkQTaskEventHandler(magicobj.eContainerType, magicobj_eShadowInfo, MagicObjContainer_ShadowInfoHandler,
                                    __FILE__, __LINE__);
}

void MagicObjContainer_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&magicobj.eContainerType); }

/*
==============================================================================
ENVIRONMENT-MAP ENUMERATION
==============================================================================
*/

void Envmap_EnumerateChildren(QTask* ptQTask, void* pxContext) {
    // Linked to the base type, so a task type without its own handler passes the question on to
    // its children and it can travel down the tree.
    QTask_TriggerOptionalEventOnEachChild(ptQTask, magicobj.eEnumerateEnvmap, pxContext);
}

void Envmap_LinkEnumerateChildren(void) {
    magicobj.eEnumerateEnvmap = AnimController_FindEvent("EnumerateEnvmap", 1);
    // The event must be defined before this call; its absence ends the program.
    if (magicobj.eEnumerateEnvmap == QTASK_MAX_EVENTS)
        Error_FatalExit("Envmap_EnumerateChildren: the event \"EnumerateEnvmap\" is not defined");
    QTask_LinkQTaskEventHandler(QTask_GetBaseType(), magicobj.eEnumerateEnvmap, Envmap_EnumerateChildren, __FILE__, __LINE__);
}

void Envmap_UnlinkEnumerateChildren(void) {
    // Nothing was linked, or it was unlinked already.
    if (magicobj.eEnumerateEnvmap == QTASK_MAX_EVENTS) return;
    // Replaces the handler with null but does not delete the event, which was found here and not
    // created here.
    QTask_LinkQTaskEventHandler(QTask_GetBaseType(), magicobj.eEnumerateEnvmap, nullptr, __FILE__, __LINE__);
    magicobj.eEnumerateEnvmap = QTASK_MAX_EVENTS;
}
