// Magic objects: the sub-objects a model carries at its named magic points (door leaves, wheels,
// rotors, pins, hit zones, glass, interior sectors). When a model object gets a model, one task is
// made for every magic point of it (ModelObj_CreateMagicObj), of the type the table of definitions
// names for the point's name. The task follows its owner ("UpdateMagicObj"), is drawn when its owner
// is drawn ("MagicObjEnter"), never collides with itself or its owner, and goes with its owner's
// model.
//
// The definition table. Data scripts fill it with the native DefineMagicObj(name, model, task type,
// the type's own arguments...); the editor's configurations (MagicObjConfig, game data) put their
// own entries in it. The lookup by name is exact and takes the first entry that matches, so a
// second DefineMagicObj of a name changes nothing. The table holds 1024 entries; a definition
// beyond them is refused with a script warning.
//
// Ownership. A parameter block made by DefineMagicObj belongs to its entry and is freed with it
// (MagicObj_Shutdown); the block of a configuration's entry stays the configuration's.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "render/modelfile.h"
#include "world/bonemodelobj.h"
#include "world/rigidmodelobj.h"

struct ParamEnum;
struct ScriptArgList;

#define MAGICOBJ_MAX_DEFINITIONS 1024
#define MAGICOBJ_NAME_SIZE 16

struct MagicObjDefinition {
    char zName[MAGICOBJ_NAME_SIZE];   // empty: the entry is free
    char zModel[MAGICOBJ_NAME_SIZE];  // the virtual model the object shows (may name none)
    uint16 eTaskType;
    void* pxParameters;  // the type's parameter block, or null
    int32 isOwnBlock;    // 1: made by DefineMagicObj, freed with the entry
};

// A magic point of a model: the mesh file's attachment entry (name, position in the model frame,
// rotation by columns, product count, bone).
typedef ModelFileAttachment MagicPoint;

// The creation record of every magic-object type is the rigid objects' one (RigidCreateInfo, whose
// last field is the definition's parameter block).
typedef RigidCreateInfo MagicObjCreateInfo;

// "GetParseMagicObjParameters": the block to fill, the native's arguments, the first argument of
// the type (3).
struct MagicObjParseInfo {
    void* pxParameters;
    ScriptArgList* ptArguments;
    int32 nFirstArgument;
};

// "UpdateMagicObj": the sender's position and orientation, and the sender.
struct MagicObjUpdateInfo {
    const Vector3d* pvPosition;
    const Matrix3* ptOrientation;
    QTask* ptSender;
};

// "MagicObjEnter": the owner's placement and whether it passed its visibility test.
struct MagicObjEnterInfo {
    Vector3d vPosition;
    Matrix3 tOrientation;
    int32 isVisible;
};

// "SetMagicObjParameters", sent to a new magic object after its creation.
struct MagicObjParametersInfo {
    const char* pzModel;
    World* ptWorld;
    QTask* ptOwner;
    void* pxParameters;
};

// "MagicObjUpdateTagItems": the task whose tag items hold the values, and the configuration.
struct MagicObjTagInfo {
    QTask* ptTagOwner;
    QTask* ptConfig;
};

struct MagicObj {
    RigidDynCubeObj tRigid;
    QTask* ptOwner;
};

struct BoneMagicObj {
    BoneDynCubeObj tBone;
    QTask* ptOwner;
};

struct MagicObjContainer {
    QTask tQTask;
    QTask* ptOwner;
};

// ---- start-up ------------------------------------------------------------------------------
// The five magic-object events and the native DefineMagicObj.
void MagicObj_Init(void);
// Frees the events and every entry's own block; the table is emptied.
void MagicObj_Shutdown(void);
void MagicObj_RegisterTaskType(void);
void MagicObj_UnregisterTaskType(void);
void BoneMagicObj_RegisterTaskType(void);
void BoneMagicObj_UnregisterTaskType(void);
void MagicObjContainer_RegisterTaskType(void);
void MagicObjContainer_UnregisterTaskType(void);
// The root type's default "EnumerateEnvmap" handler: the event walks the whole task tree.
void Envmap_LinkEnumerateChildren(void);
void Envmap_UnlinkEnumerateChildren(void);
void Envmap_EnumerateChildren(QTask* ptQTask, void* pxContext);

// ---- the definition table ------------------------------------------------------------------
MagicObjDefinition* MagicObj_FindDefinition(const char* zName);
// The first free entry, else the one after the last used; null when all 1024 are used.
MagicObjDefinition* MagicObj_NewDefinitionSlot(void);
void MagicObj_ClearDefinition(MagicObjDefinition* ptEntry);
// Replaces any entry of that name; null for an empty name or a full table.
MagicObjDefinition* MagicObj_SetDefinition(const char* zName, const char* zModel, uint16 eTaskType, void* pxParameters);
int32 MagicObj_GetDefinitionCount(void);
// The name of entry n ("" when it is free or beyond the count).
const char* MagicObj_GetDefinitionName(int32 nIndex);

// ---- the configurations' choice list of task types -------------------------------------------
// Made empty by the configuration type's registration (MagicObj_ResetConfigChoices); a type
// registered later appends its constant's name. Null while no configuration type is registered.
void MagicObj_ResetConfigChoices(void);
void MagicObj_FreeConfigChoices(void);
ParamEnum* MagicObj_GetConfigChoices(void);
void MagicObj_AddConfigChoice(const char* zConstant);

// ---- creation --------------------------------------------------------------------------------
// The magic object of one point of ptObject's model under ptParent (see modelobj.h).
QTask* ModelObj_CreateMagicObj(ModelObj* ptObject, QTask* ptParent, QTask* ptOwner, const MagicPoint* ptPoint,
                               int isNoCollision, int isRegister);
void ModelObj_CreateMagicObjs(ModelObj* ptObject, QTask* ptParent, QTask* ptOwner, int isNoCollision, int isRegister);
// The animators' service: the magic object of an animation's attach-object record (its 72-byte
// magic point) under the controller, owned by it and following its placement track from the first
// key. Null when the model is not a model object or the point's type is not built.
QTask* MagicObj_CreateAttachedObject(QTask* ptController, QTask* ptModel, const struct AnimAttachObject* ptAttach,
                                     int isRegister);
// A container with no parent task that holds the magic objects of the owner.
QTask* MagicObjContainer_New(QTask* ptParent, QTask* ptOwner);

// ---- ids -------------------------------------------------------------------------------------
uint16 MagicObj_GetType(void);
uint16 BoneMagicObj_GetType(void);
uint16 MagicObjContainer_GetType(void);
uint16 MagicObj_GetUpdateEvent(void);
uint16 MagicObj_GetParseParametersEvent(void);
uint16 MagicObj_GetParameterSizeEvent(void);
uint16 MagicObj_GetEnterEvent(void);
uint16 MagicObj_GetSetParametersEvent(void);
uint16 MagicObj_GetCreateEvent(void);

// The handlers derived types call first.
void MagicObj_CreateHandler(QTask* ptQTask, void* pxContext);
void MagicObj_DeleteHandler(QTask* ptQTask);
