// Editor bone objects: creation with the defaults, the model and its players rebuilt on
// "UpdateInternalData" and after a save game, the animation list walked as each animation ends,
// the blinking, the weapon model expression, following the parent and the shadow request.
#include "world/editboneobj.h"

#include <cstddef>
#include <cstring>

#include "app/random.h"
#include "app/serialize.h"
#include "base/mem.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "script/script.h"
#include "world/anim/animres.h"
#include "world/shadowvolume.h"
#include "world/world.h"
#include "world/worldslots.h"

// Keeps an editor-placed skinned model posed, animated and attached according to its parameters.
// UpdateInternalData turns the parameters into a model, a skeleton entry and one or two players;
// each Run watches the current player and moves through the animation list by nListPos, which is
// -1 when no list is playing. With a transition time, a blender owns both players and they take
// turns. The object holds one reference to its skeleton entry, and players are built on that
// entry, so they have to be deleted before it is released.
#define EDITBONEOBJ_SHADOW_LIMIT 204800.0f

// The type stays undefined and the list null until registration fills them in. All objects of the
// type draw from the one blink generator.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
    RandomState tRandom = {};  // the blink generator
} editbone;

uint16 EditBoneObj_GetType(void) { return editbone.eType; }
ParamList* EditBoneObj_GetParameterList(void) { return editbone.ptList; }

// The cast relies on the QTask lying at the very start of EditBoneObj; T is the way back.
static EditBoneObj* AsEditBone(QTask* ptQTask) { return reinterpret_cast<EditBoneObj*>(ptQTask); }
static ModelObj* M(EditBoneObj* o) { return &o->tBone.tModelObj; }
static DynCubeObj* D(EditBoneObj* o) { return &o->tBone.tModelObj.tDynCubeObj; }
static QTask* T(EditBoneObj* o) { return &o->tBone.tModelObj.tDynCubeObj.tQObj.tQTask; }

// Gives a count below EDITBONEOBJ_BLINK_PERIOD. A draw of 0 starts the blink on the next Run.
int32 EditBoneObj_DrawBlinkCountdown(void) {
    return (int32)(Random_Next(&editbone.tRandom) % EDITBONEOBJ_BLINK_PERIOD);
}

static int EditBoneObj_IsSeparator(char c) { return c == ',' || c == ' ' || c == '\t' || c == '\n'; }

static void EditBoneObj_Reattach(EditBoneObj* o) {
    ModelObj* m = M(o);
    // The index is reset before the parent is asked, so when no parent fills in the record it
    // reads as unattached instead of keeping an old bone.
    m->tAttachment.nAttachIndex = -1;
    m->tAttachment.nAttachSubIndex = 0;
    QTask_TriggerParentEvent(T(o), ModelObj_GetAttachEvent(), &m->tAttachment);
    ModelObj_UpdateRelativePlacement(m);
}

// Clearing the pointer makes a second call do nothing, so the reference is given back once.
static void EditBoneObj_ReleaseSkeleton(EditBoneObj* o) {
    if (o->ptSkeleton) AnimRes_ReleaseEntry(o->ptSkeleton);
    o->ptSkeleton = nullptr;
}

// The blender owns both players; without one the first player is the only one.
static void EditBoneObj_DeletePlayers(EditBoneObj* o) {
    // Deleting the blender takes both players with it; deleting a player as well would free it
    // twice.
    if (o->ptBlender)
        QTask_Delete(&o->ptBlender->tAnimator.tQTask);
    else if (o->aptPlayer[0])
        QTask_Delete(&o->aptPlayer[0]->tAnimator.tQTask);
    o->ptBlender = nullptr;
    o->aptPlayer[0] = o->aptPlayer[1] = o->ptCurrent = nullptr;
}

static AnimController* EditBoneObj_NewPlayer(EditBoneObj* o) {
    AnimController* c = AnimController_New(T(o), T(o), o->ptSkeleton);
    // The spline setting is read only when a player is made, so a change to the parameter takes
    // effect at the next rebuild.
    AnimController_SetSmooth(c, o->isSpline != 0);
    return c;
}

// Players (and the blender) for the current model, the list from its start, the first animation.
static void EditBoneObj_BuildPlayers(EditBoneObj* o) {
    EditBoneObj_DeletePlayers(o);
    // Set before the early return, so that without a skeleton Run and PlayNext find no list to
    // play.
    o->nListPos = -1;
    if (!o->ptSkeleton) return;
    o->aptPlayer[0] = o->ptCurrent = EditBoneObj_NewPlayer(o);
    o->nListPos = 0;
    // With a transition time of 0 there is one player and each animation replaces the last without
    // a blend.
    if (o->vTransitionTime > 0.0f) {
        o->aptPlayer[1] = EditBoneObj_NewPlayer(o);
        o->ptBlender = AnimBlender_New(T(o), &o->aptPlayer[0]->tAnimator, &o->aptPlayer[1]->tAnimator);
    }
    // PlayNext switches players before it starts anything, so with a blender the first animation
    // runs on the second player, blended in from the first, which has none yet.
    EditBoneObj_PlayNext(o);
}

// The model of "Model" (through the variant picker) when it is a skinned model, else none; the
// skeleton key follows it.
static void EditBoneObj_SetModel(EditBoneObj* o) {
    // One byte longer than the parameter and zeroed, so the name is terminated even when it fills
    // the whole field. The variant picker changes this copy only, and "Model" keeps what the user
    // entered.
    char zName[EDITBONEOBJ_NAME_SIZE + 1] = {};
    memcpy(zName, o->zModel, EDITBONEOBJ_NAME_SIZE);
    if (World_GetSlots()->pfPickModelVariant) World_GetSlots()->pfPickModelVariant(zName, (int32)sizeof(zName));
    LODVirModel* ptModel = zName[0] ? MTP_GetVirModel(zName) : nullptr;
    const MeshHeader* H = ModelObj_GetFirstHeader(ptModel);
    // A model without a header or without bones counts as no model, so H is valid wherever ptModel
    // is not null below.
    if (!H || H->tFile.nBones <= 0) ptModel = nullptr;
    EditBoneObj_ReleaseSkeleton(o);
    BoneDynCubeObj_SetBoneModel(&o->tBone, ptModel);
    if (ptModel && o->tBone.ptSkeleton && o->tBone.nBones > 0) {
        const ModelFileMesh& F = H->tFile;
        // The bone names are passed on only when the block holds a full entry for every bone; a
        // shorter one would be read past its end, so null is given instead.
        const char* pxNames =
            F.tBoneNames.isPresent && (int32)F.tBoneNames.anData.size() >= o->tBone.nBones * ANIMRES_BONE_NAME_SIZE
                ? (const char*)F.tBoneNames.anData.data()
                : nullptr;
        o->ptSkeleton = AnimRes_Acquire(nullptr, o->tBone.ptSkeleton, pxNames);
    } else if (ptModel) {
        // A skinned model without bone data shows nothing here.
        BoneDynCubeObj_SetBoneModel(&o->tBone, nullptr);
    }
}

static void EditBoneObj_Place(EditBoneObj* o) {
    // A registered object has to move through the world, which also gets the current radius;
    // otherwise the position is simply stored until the object is added.
    if (M(o)->ptWorld && DynCubeObj_IsRegistered(D(o)))
        World_MoveObject(M(o)->ptWorld, D(o), &o->vPositionParam, BoneDynCubeObj_GetBoundingRadius(&o->tBone));
    else
        D(o)->tQObj.tPosition = o->vPositionParam;
    QTask_TriggerOptionalEventOnEachChildNoContext(T(o), ModelObj_GetUpdateAttachmentEvent());
    // Comes after the move, so that the placement relative to the parent is worked out from the
    // new position.
    EditBoneObj_Reattach(o);
}

/*
==============================================================================
PLAYING
==============================================================================
*/

void EditBoneObj_PlayAnimation(EditBoneObj* o, const char* zName) {
    // Without a model or a player, or with a name the skeleton does not know, the player goes on
    // with what it had.
    if (!M(o)->ptModel || !o->ptCurrent) return;
    AnimHeader* ptAnim = AnimRes_FindAnimation(o->ptSkeleton, zName);
    if (!ptAnim) return;
    AnimController* c = o->ptCurrent;
    AnimController_SetNoTriggers(c, 1);
    AnimController_SetAnimation(c, ptAnim, 0);
    // Adding 0.5 before truncating rounds to the nearest whole speed: 37.6 becomes 38.1 and then
    // 38.
    c->nSpeed = Q_TruncToInt((double)o->vTimeFactor * ANIMCONTROLLER_DEFAULT_SPEED + 0.5);
}

void EditBoneObj_PlayNext(EditBoneObj* o) {
    const char* zList = o->zAnimationList ? o->zAnimationList : "";
    int32 nLength = (int32)strlen(zList);
    // A position equal to the length is let through and gives an empty name, as an empty list does
    // at position 0.
    if (o->nListPos < 0 || o->nListPos > nLength) return;
    if (o->ptBlender) {
        AnimController* ptPrevious = o->ptCurrent;
        // The player that was showing the last animation becomes the blend's source, and the other
        // one receives the new animation below.
        o->ptCurrent = ptPrevious == o->aptPlayer[0] ? o->aptPlayer[1] : o->aptPlayer[0];
        int32 nTicks = Q_TruncToInt((double)o->vTransitionTime * ANIM_TICKS_PER_SECOND + 0.5);
        AnimBlender_Start(o->ptBlender, &ptPrevious->tAnimator, &o->ptCurrent->tAnimator, nTicks);
    }
    char zName[EDITBONEOBJ_ANIM_NAME_SIZE];
    int32 n = 0;
    // Copies up to the next separator or the end; a longer name is cut to leave room for the
    // terminator.
    for (const char* p = zList + o->nListPos; *p && !EditBoneObj_IsSeparator(*p) && n < EDITBONEOBJ_ANIM_NAME_SIZE - 1; p++)
        zName[n++] = *p;
    zName[n] = 0;
    EditBoneObj_PlayAnimation(o, zName);
}

// Past the current name and the separators after it; at the end the list is done or starts again.
static void EditBoneObj_AdvanceList(EditBoneObj* o) {
    const char* zList = o->zAnimationList ? o->zAnimationList : "";
    int32 nLength = (int32)strlen(zList), p = o->nListPos;
    if (p < 0 || p > nLength) {
        o->nListPos = -1;
        return;
    }
    while (p < nLength && !EditBoneObj_IsSeparator(zList[p])) p++;
    while (p < nLength && EditBoneObj_IsSeparator(zList[p])) p++;
    // In "walk, run" position 0 moves past the name to 4 and past the comma and space to 6, the
    // start of "run". From there the end at 9 is reached, which gives 0 for a looping list and -1
    // otherwise. Separators at the end of the list do not add an empty name.
    o->nListPos = p < nLength ? p : (o->isLoopList ? 0 : -1);
}

/*
==============================================================================
HANDLERS
==============================================================================
*/

static void EditBoneObj_CreateHandler(QTask* ptQTask, void*) {
    // Sets every pointer to null and every parameter to its default before anything can rebuild or
    // delete the object. No model is loaded here; that waits for UpdateInternalData.
    EditBoneObj* o = AsEditBone(ptQTask);
    BoneDynCubeObj_InitInstance(&o->tBone, World_ptCurrentWorld);
    o->vPositionParam = Vector3d{0, 0, 0};
    o->tOrientationParam = Matrix3{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
    o->isLoopList = 0;
    o->isSpline = 1;
    memset(o->zModel, 0, sizeof(o->zModel));
    o->isBlinking = 1;
    memset(o->zWeaponModel, 0, sizeof(o->zWeaponModel));
    o->zWeaponModelExpression = nullptr;
    o->zAnimationList = nullptr;
    o->vTimeFactor = 1.0f;
    o->vTransitionTime = 0.0f;
    o->aptPlayer[0] = o->aptPlayer[1] = o->ptCurrent = nullptr;
    o->ptBlender = nullptr;
    o->nListPos = -1;
    o->ptSkeleton = nullptr;
    o->nBlinkCountdown = EditBoneObj_DrawBlinkCountdown();
    if (M(o)->ptWorld) World_AddObject(M(o)->ptWorld, D(o), &o->vPositionParam, BoneDynCubeObj_GetBoundingRadius(&o->tBone), 2);
    EditBoneObj_Reattach(o);
}

// The order matters: the old players go while their skeleton entry is still held, the model brings
// the new entry, the new players are built on it, and the placement comes last because it uses the
// new model's radius.
static void EditBoneObj_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    EditBoneObj* o = AsEditBone(ptQTask);
    M(o)->tOrientation = o->tOrientationParam;
    EditBoneObj_DeletePlayers(o);
    EditBoneObj_SetModel(o);
    EditBoneObj_BuildPlayers(o);
    EditBoneObj_Place(o);
}

static void EditBoneObj_RunHandler(QTask* ptQTask) {
    EditBoneObj* o = AsEditBone(ptQTask);
    // The players live below this object, so the children run first and the end flag is read after
    // their step.
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
    // Once the list is done nListPos is -1, and the last animation is left on its player.
    if (o->ptCurrent && o->nListPos >= 0 && (AnimController_GetFlags(o->ptCurrent) & ANIMCONTROLLER_ENDED)) {
        EditBoneObj_AdvanceList(o);
        EditBoneObj_PlayNext(o);
    }
    if (!o->isBlinking) return;
    float& vWeight = o->tBone.avMorphWeight[EDITBONEOBJ_BLINK_CHANNEL];
    // The countdown runs below zero to time the blink: -1 sets the full weight, the next two Runs
    // lower it to 0.6 and 0.2, and -4 clears it and draws a new wait. A draw of 2 gives 1, 0, -1,
    // so the blink begins on the third Run.
    switch (--o->nBlinkCountdown) {
        case -1: vWeight = 1.0f; break;
        case -2: vWeight = 0.6f; break;
        case -3: vWeight = 0.2f; break;
        case -4:
            vWeight = 0.0f;
            o->nBlinkCountdown = EditBoneObj_DrawBlinkCountdown();
            break;
        default: break;
    }
}

static void EditBoneObj_AfterLoadHandler(QTask* ptQTask) {
    EditBoneObj* o = AsEditBone(ptQTask);
    // Without an expression the stored weapon model name stands.
    if (!o->zWeaponModelExpression || !o->zWeaponModelExpression[0]) return;
    char zName[EDITBONEOBJ_NAME_SIZE] = {};
    memcpy(zName, o->zWeaponModel, EDITBONEOBJ_NAME_SIZE - 1);
    Script_EvaluateString(zName, (int32)sizeof(zName), o->zWeaponModelExpression);
    // Forces a terminator before the whole field is copied back, so zWeaponModel holds at most
    // EDITBONEOBJ_NAME_SIZE - 1 characters.
    zName[EDITBONEOBJ_NAME_SIZE - 1] = 0;
    memcpy(o->zWeaponModel, zName, EDITBONEOBJ_NAME_SIZE);
}

// Rebuilds the players on the skeleton already held, without loading the model again; the
// animation list starts over from its first name.
static void EditBoneObj_DeSerializeDoneHandler(QTask* ptQTask) { EditBoneObj_BuildPlayers(AsEditBone(ptQTask)); }

static void EditBoneObj_UpdateAttachmentHandler(QTask* ptQTask) {
    EditBoneObj* o = AsEditBone(ptQTask);
    ModelObj* m = M(o);
    if (!m->ptWorld) return;
    // An object that found no parent position earlier asks again on each update.
    if (!m->tAttachment.pvParentPosition) EditBoneObj_Reattach(o);
    ModelObj_Update(m);
    // The parameters follow the live placement; otherwise the next UpdateInternalData would put
    // the object back where it was before its parent moved.
    o->tOrientationParam = m->tOrientation;
    o->vPositionParam = D(o)->tQObj.tPosition;
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, ModelObj_GetUpdateAttachmentEvent());
}

static void EditBoneObj_GetShadowInfoHandler(QTask* ptQTask, void* pxContext) {
    EditBoneObj* o = AsEditBone(ptQTask);
    ShadowInfo* ptInfo = static_cast<ShadowInfo*>(pxContext);
    ptInfo->ptBoneModel = ptQTask;
    // The length is worked out only on request. The model radius is added because the extrusion is
    // measured from the object's position, while its parts can reach that far from it.
    if (ptInfo->isUpdateRequested)
        ptInfo->vExtrusion = ShadowVolume_GetExtrusionLength(&D(o)->tQObj.tPosition, M(o)->ptWorld, EDITBONEOBJ_SHADOW_LIMIT) +
                             BoneDynCubeObj_GetBoundingRadius(&o->tBone);
}

static void EditBoneObj_DeleteHandler(QTask* ptQTask) {
    EditBoneObj* o = AsEditBone(ptQTask);
    // Only cleared, not deleted: a delete here would touch players that are already gone.
    ModelObj* m = M(o);
    // The players went with the children.
    o->aptPlayer[0] = o->aptPlayer[1] = o->ptCurrent = nullptr;
    o->ptBlender = nullptr;
    // Leaves the world before the model is dropped, so the world never holds an object in the
    // middle of being taken apart.
    if (DynCubeObj_IsRegistered(D(o))) World_RemoveObject(m->ptWorld ? m->ptWorld : World_ptCurrentWorld, D(o));
    BoneDynCubeObj_SetBoneModel(&o->tBone, nullptr);
    EditBoneObj_ReleaseSkeleton(o);
    ModelObj_FreeDrawn(m);
    // Both strings belong to the object, unlike the fixed-size name fields, so they are freed with
    // it.
    Mem_Free(o->zWeaponModelExpression);
    Mem_Free(o->zAnimationList);
    o->zWeaponModelExpression = o->zAnimationList = nullptr;
}


/*
==============================================================================
REGISTRATION
==============================================================================
*/

void EditBoneObj_RegisterTaskType(void) {
    // A fixed seed, so the blink waits come in the same sequence after each registration.
    editbone.tRandom = RandomState{0xC9964EF1u, 0xE4657756u, 0xA54750CDu};
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, EditBoneObj, vPositionParam, PARAM_FLAGS_ALL),
        PARAM_FIELD("Orientation", Real32x9, EditBoneObj, tOrientationParam, PARAM_FLAGS_ALL),
        PARAM_FIELD("Loop animation list", Bool8, EditBoneObj, isLoopList, PARAM_FLAGS_ALL),
        PARAM_FIELD("Use spline interpolation", Bool8, EditBoneObj, isSpline, PARAM_FLAGS_ALL),
        PARAM_FIELD("Model", String16, EditBoneObj, zModel, PARAM_FLAGS_ALL),
        PARAM_FIELD("Blinking", Bool8, EditBoneObj, isBlinking, PARAM_FLAGS_ALL),
        PARAM_FIELD("WeaponModel", String16, EditBoneObj, zWeaponModel, PARAM_FLAGS_ALL),
        PARAM_FIELD("WeaponModel Expression", VarString, EditBoneObj, zWeaponModelExpression, PARAM_FLAGS_ALL),
        PARAM_FIELD("Animation list", VarString, EditBoneObj, zAnimationList, PARAM_FLAGS_ALL),
        PARAM_FIELD_RANGE("Time factor", Real32, EditBoneObj, vTimeFactor, PARAM_FLAGS_ALL, 0.1, 2.0),
        PARAM_FIELD_RANGE("Transition time", Real32, EditBoneObj, vTransitionTime, PARAM_FLAGS_ALL, 0.0, 1.0),
    };
    // Some event numbers are known only at run time, so the table is filled on each call, and the
    // modules that hand them out have to be set up first.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, EditBoneObj_CreateHandler},
        {QTASK_EVENT_RUN, EditBoneObj_RunHandler},
        {QTASK_EVENT_DELETE, EditBoneObj_DeleteHandler},
        {ModelObj_GetUpdateAttachmentEvent(), EditBoneObj_UpdateAttachmentHandler},
        {TaskParams_GetUpdateInternalDataEvent(), EditBoneObj_UpdateInternalDataHandler},
        {TaskFiles_GetUpdateInternalDataAfterLoadEvent(), EditBoneObj_AfterLoadHandler},
    };
    // BoneDynCubeObj_GetType is read here as the base type, so the bone object type must be
    // registered before this one.
    const TaskTypeDesc tDesc = {"EditBoneObj", (int32)sizeof(EditBoneObj), BoneDynCubeObj_GetType(),
                                TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL,
                                &editbone.ptList};
    editbone.eType = TaskTypeDesc_Register(&tDesc);
    // Looked up by name; when no such event is found the type is registered without a shadow
    // handler.
    uint16 eShadow = AnimController_FindEvent("GetShadowInfoEvent", 1);
    if (eShadow != QTASK_MAX_EVENTS)
        QTask_LinkQTaskEventHandler(editbone.eType, eShadow, EditBoneObj_GetShadowInfoHandler, __FILE__, __LINE__);
    // The save-game event, where the save games are there.
    if (Serialize_GetDeSerializeDoneEvent() > QTASK_EVENT_CREATE)
        QTask_LinkQTaskEventHandlerNoContext(editbone.eType, Serialize_GetDeSerializeDoneEvent(), EditBoneObj_DeSerializeDoneHandler,
                                             __FILE__, __LINE__);
}

void EditBoneObj_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&editbone.eType); }
