// Directional lights and their keyframes. The pre-draw hook applies the camera's time to every
// light whose time changed, then hands each light to the renderer (a dynamic light, made on first
// use) and turns the sky domes towards it. The list of lights is bounded; a light beyond it is
// still a task but lights nothing (and says so once).
#include "environment/dirlight.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/error.h"
#include "base/file.h"
#include "base/matrix3.h"
#include "base/resource.h"
#include "environment/sky.h"
#include "environment/timekeys.h"
#include "render/d3d/d3dshadow.h"
#include "render/lightsource.h"
#include "render/qvertex.h"
#include "render/transcontext.h"
#include "world/viewport.h"
#include "world/world.h"
#include "world/worldslots.h"

// Stored in vCurrentTime to mean "nothing applied yet": it differs from every real time of day, so
// the next Dirlight_SetTime cannot skip the light.
#define DIRLIGHT_NO_TIME -3.4e38f
#define DIRLIGHT_TWO_PI 6.2831855f

// The first nLights entries of aptLights are in use, without gaps and in order of creation. Entry
// 0 counts as the sun, so the order matters and not just the membership.
static struct {
    uint16 eLight, eKey;
    ParamList *ptLightList, *ptKeyList;
    Dirlight* aptLights[DIRLIGHT_MAX_LIGHTS];
    int32 nLights;
    Dirlight* ptUpdating;  // the light whose update a keyframe runs (no re-entry)
    float vEditorTime;
} dirlight;

uint16 Dirlight_GetType(void) { return dirlight.eLight; }
uint16 DirlightKeyframe_GetType(void) { return dirlight.eKey; }
int32 Dirlight_GetCount(void) { return dirlight.nLights; }
// The casts turn a negative index into a huge one (-1 becomes 4294967295), so one comparison
// rejects both ends of the range.
Dirlight* Dirlight_GetLight(int32 n) { return (uint32)n < (uint32)dirlight.nLights ? dirlight.aptLights[n] : nullptr; }

// The first light is the sun: a moon or a second light of the level comes after it in the list.
int Dirlight_GetSunLight(float* avColour, Vector3* ptDirection) {
    // Without a light the outputs are left untouched, so the caller has to test the result before
    // using them.
    const Dirlight* p = Dirlight_GetLight(0);
    if (!p) return 0;
    avColour[0] = p->tFront.vX;
    avColour[1] = p->tFront.vY;
    avColour[2] = p->tFront.vZ;
    *ptDirection = p->tDirection;
    return 1;
}

/*
==============================================================================
KEYFRAMES
==============================================================================
*/

static float Dirlight_Dot(const Vector3* a, const Vector3* b) { return a->vX * b->vX + a->vY * b->vY + a->vZ * b->vZ; }
static Vector3 Dirlight_Cross(const Vector3* a, const Vector3* b) {
    return {a->vY * b->vZ - a->vZ * b->vY, a->vZ * b->vX - a->vX * b->vZ, a->vX * b->vY - a->vY * b->vX};
}
// A zero vector stays zero instead of being divided by its length.
static void Dirlight_Normalise(Vector3* v) {
    float l = std::sqrt(Dirlight_Dot(v, v));
    if (l > 0.0f) v->vX /= l, v->vY /= l, v->vZ /= l;
}

// Turns a towards b by f times the angle between them; both must be unit vectors. For a = (1, 0,
// 0), b = (0, 1, 0) and f = 0.5 the angle is 45 degrees, the axis k is (0, 0, 1) and the result is
// about (0.707, 0.707, 0).
void Dirlight_Slerp(Vector3* ptOut, const Vector3* a, const Vector3* b, float f) {
    float c = Dirlight_Dot(a, b);
    // Rounding can bring the dot product of two unit vectors just above 1 or below -1, where acos
    // gives NaN.
    c = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);
    float vAngle = std::acos(c) * f;
    Vector3 k = Dirlight_Cross(a, b);
    // The squared length of the cross product is the squared sine of the angle. Near zero it gives
    // no usable axis, and the sign of c tells equal directions from opposite ones.
    if (Dirlight_Dot(&k, &k) < 1e-12f) {
        if (c > 0.0f) {  // the same direction: nothing to turn
            *ptOut = *a;
            return;
        }
        // Opposite directions have no common plane: turn about an axis perpendicular to a, the
        // horizontal one where a is not vertical, so a sun goes over the top rather than sideways.
        Vector3 tUp = {0.0f, 0.0f, 1.0f}, tX = {1.0f, 0.0f, 0.0f};
        // For a = (1, 0, 0) and b = (-1, 0, 0) this gives k = (0, -1, 0), and the half-way
        // direction is (0, 0, 1), straight up.
        k = Dirlight_Cross(a, &tUp);
        // A vertical a is parallel to tUp and gives a zero cross product again; the x axis is then
        // certain to be perpendicular to it.
        if (Dirlight_Dot(&k, &k) < 1e-12f) k = Dirlight_Cross(a, &tX);
    }
    // The rotation below holds only for a unit axis, and the cross product has the length of the
    // sine.
    Dirlight_Normalise(&k);
    // Rodrigues' rotation of a about k (k is perpendicular to a).
    Vector3 kxa = Dirlight_Cross(&k, a);
    // As k is perpendicular to a, the formula's third term, the one along k, is zero and is left
    // out.
    float s = std::sin(vAngle), co = std::cos(vAngle);
    *ptOut = {a->vX * co + kxa.vX * s, a->vY * co + kxa.vY * s, a->vZ * co + kxa.vZ * s};
    Dirlight_Normalise(ptOut);
}

// Sets the direction and both colours from the keyframes at vCurrentTime. It relies on vEarliest
// and vLatest being up to date and leaves the renderer's light alone; Dirlight_PushLights copies
// the values there.
void Dirlight_Apply(Dirlight* p) {
    QTask* ptFirst = QTask_GetFirstChildOfType(&p->tObj.tQObj.tQTask, dirlight.eKey);
    // A light without keyframes is black and points straight up, so its direction is still a unit
    // vector for the code that reads it.
    if (!ptFirst) {
        p->tFront = p->tBack = {0.0f, 0.0f, 0.0f};
        p->tDirection = {0.0f, 0.0f, 1.0f};
        return;
    }
    TimeKeys k = {ptFirst, nullptr, 0.0f};
    // When all keyframes share one time, or there is just one, there is nothing to search and the
    // first child is used unblended.
    if (p->vEarliest != p->vLatest)
        k = TimeKeys_Find(&p->tObj.tQObj.tQTask, dirlight.eKey, (int32)offsetof(DirlightKeyframe, vAppliedTime),
                          p->vCurrentTime);
    if (!k.ptBefore) k = {ptFirst, nullptr, 0.0f};  // a time that compares with nothing (NaN)
    const DirlightKeyframe* a = reinterpret_cast<const DirlightKeyframe*>(k.ptBefore);
    // With no later keyframe both ends are the same one, and blending it with itself leaves the
    // colours unchanged.
    const DirlightKeyframe* b = k.ptAfter ? reinterpret_cast<const DirlightKeyframe*>(k.ptAfter) : a;
    // The three colour components are passed as an array of floats, so vX, vY and vZ must stay
    // adjacent in Vector3.
    TimeKeys_Lerp(&p->tFront.vX, a->avFront, b->avFront, k.vBlend, 3);
    TimeKeys_Lerp(&p->tBack.vX, a->avBack, b->avBack, k.vBlend, 3);
    if (b == a) p->tDirection = a->tDirection;
    else Dirlight_Slerp(&p->tDirection, &a->tDirection, &b->tDirection, k.vBlend);
}

void Dirlight_SetTime(float vTime) {
    for (int32 i = 0; i < dirlight.nLights; i++) {
        Dirlight* p = dirlight.aptLights[i];
        // The skip looks at the time alone. Code that changes keyframes must first put
        // DIRLIGHT_NO_TIME into vCurrentTime, or the old values stay. A NaN time equals nothing
        // and is applied on every call.
        if (p->vCurrentTime == vTime) continue;
        p->vCurrentTime = vTime;
        Dirlight_Apply(p);
    }
}

// Hands every light to the renderer and turns the domes to it.
static void Dirlight_PushLights(void) {
    for (int32 i = 0; i < dirlight.nLights; i++) {
        Dirlight* p = dirlight.aptLights[i];
        // As long as ptLight is null the light is added, with its current values; after that the
        // same renderer light is overwritten and updated.
        if (p->ptLight) {
            p->ptLight->tDirection = p->tDirection;
            p->ptLight->tDiffuse = p->tFront;
            p->ptLight->tSecond = p->tBack;
            p->ptLight->bFlag1 = p->isTerrain;
            p->ptLight->bFlag2 = p->isObjects;
            Lightsource_UpdateDynamic(p->ptLight);  // nothing without a display
        } else {
            p->ptLight = Lightsource_AddDynamic(&p->tDirection, &p->tFront, &p->tBack, p->isTerrain, p->isObjects);
        }
        SkyDome_SetSunDirection(&p->tDirection);
    }
}

void Dirlight_PreDraw(CameraChoice* ptCamera) {
    if (!ptCamera) return;
    // The time comes first so that the values pushed next belong to this frame's camera.
    Dirlight_SetTime(ptCamera->vTimeOfDay);
    Dirlight_PushLights();
}

/*
==============================================================================
HANDLERS
==============================================================================
*/

static void Dirlight_CreateHandler(QTask* ptQTask, void*) {
    // The cast holds because the task is the first member all the way down through tObj; the same
    // goes for the other handlers here.
    Dirlight* p = reinterpret_cast<Dirlight*>(ptQTask);
    p->ptWorld = World_ptCurrentWorld;
    p->tDirection = {0.0f, 0.0f, 1.0f};
    p->tFront = p->tBack = {0.0f, 0.0f, 0.0f};
    p->ptLight = nullptr;
    p->isColoured = 0;
    p->isTerrain = p->isObjects = 1;
    p->isHardShadows = D3DShadow_IsSupported() ? 1 : 0;
    p->vRadiosityIntensity = 0.0f;
    p->vShadowIntensity = 0.25f;
    // An empty range makes Dirlight_Apply skip the keyframe search until the update handler has
    // measured the real one.
    p->vEarliest = p->vLatest = 0.0f;
    p->vCurrentTime = DIRLIGHT_NO_TIME;
    snprintf(p->zTextureName, sizeof(p->zTextureName), "sun.tex");
    // The texture is not loaded here: the update handler does that from zTextureName, which is a
    // parameter and may still change.
    p->isLoaded = p->isLinked = 0;
    p->vSize = 32.0f;
    // -1 marks a light that is not in the list; such a light gets no time and no renderer light.
    p->nListIndex = -1;
    if (dirlight.nLights < DIRLIGHT_MAX_LIGHTS) {
        p->nListIndex = dirlight.nLights;
        dirlight.aptLights[dirlight.nLights++] = p;
    } else {
        Error_Message("Too many directional lights: only %d light the level", DIRLIGHT_MAX_LIGHTS);
    }
}

// Undoes what the update handler set up for the sprite. The flags make it harmless to call twice,
// and both the reload and the deletion depend on that.
static void Dirlight_Unlink(Dirlight* p) {
    if (p->isLoaded) Texture_Free(&p->tTexture);
    if (p->isLinked && p->ptWorld) World_RemoveAlwaysDrawn(&p->tObj, p->ptWorld);
    p->isLoaded = p->isLinked = 0;
}

static void Dirlight_DeleteHandler(QTask* ptQTask) {
    Dirlight* p = reinterpret_cast<Dirlight*>(ptQTask);
    Dirlight_Unlink(p);
    if (p->ptLight) Lightsource_RemoveDynamic(p->ptLight);
    p->ptLight = nullptr;
    for (int32 i = 0; i < dirlight.nLights; i++)
        if (dirlight.aptLights[i] == p) {
            // Closes the gap and keeps the order, so if the sun goes, the next oldest light takes
            // its place. With three lights and i = 1, one pointer moves down.
            memmove(&dirlight.aptLights[i], &dirlight.aptLights[i + 1],
                    (size_t)(dirlight.nLights - i - 1) * sizeof(dirlight.aptLights[0]));
            dirlight.nLights--;
            break;
        }
    // The lights behind the gap have moved down by one, so their stored indices are renewed.
    for (int32 i = 0; i < dirlight.nLights; i++) dirlight.aptLights[i]->nListIndex = i;
    // If lights remain, the next Dirlight_PushLights gives the domes a direction again.
    SkyDome_SetSunDirection(nullptr);
}

// Brings the light in line with its parameters and keyframes. It also runs from a keyframe's
// update, directly and not as an event, so it must stand being repeated.
static void Dirlight_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    Dirlight* p = reinterpret_cast<Dirlight*>(ptQTask);
    // The player's graphics option for stencil shadows lives with the menus (not built): taken as on.
    D3DShadow_SetEnabled(p->isHardShadows && D3DShadow_IsSupported(), p->vShadowIntensity);
    // The range is taken from vAppliedTime, which a keyframe copies from its edited time in its
    // own update.
    if (!TimeKeys_Range(ptQTask, dirlight.eKey, (int32)offsetof(DirlightKeyframe, vAppliedTime), &p->vEarliest,
                        &p->vLatest))
        p->vEarliest = p->vLatest = 0.0f;
    // Without this reset a light already at time 0 would be skipped by the next call. That call
    // moves every listed light to time 0, where it stays until the next pre-draw brings the
    // camera's time.
    p->vCurrentTime = DIRLIGHT_NO_TIME;
    Dirlight_SetTime(0.0f);
    char zPath[96];
    // A name that fills all 32 bytes would have no terminator, and the %s below would read past
    // the field.
    p->zTextureName[DIRLIGHT_TEXTURE_NAME_SIZE - 1] = '\0';
    snprintf(zPath, sizeof(zPath), "LOCAL:common/textures/%s", p->zTextureName);
    // The old texture must be released before the load writes over tTexture, or its handle would
    // be lost.
    Dirlight_Unlink(p);
    // A missing texture is not an error: no load is tried, and the light works without a sprite.
    if ((Resource_Exists(zPath) || File_Exists(zPath)) && Texture_Load(zPath, &p->tTexture, nullptr)) {
        p->isLoaded = 1;
        // Both statements depend on the world: isLinked is set only when the light really went
        // into the always-drawn list.
        if (p->ptWorld) World_AddAlwaysDrawn(p->ptWorld, &p->tObj), p->isLinked = 1;
    }
}

int Dirlight_BuildSprite(const Dirlight* p, const TransContext* c, QVertex* at) {
    // The point is placed from the camera, so moving the camera never brings the sprite nearer. It
    // needs doubles: at 409600000 units neighbouring floats are 32 units apart.
    Vector3d tAt = {c->tPosition.vX + p->tDirection.vX * DIRLIGHT_SPRITE_DISTANCE,
                    c->tPosition.vY + p->tDirection.vY * DIRLIGHT_SPRITE_DISTANCE,
                    c->tPosition.vZ + p->tDirection.vZ * DIRLIGHT_SPRITE_DISTANCE};
    float sx = 0.0f, sy = 0.0f, vDepth = 0.0f;
    if (!TransContext_ProjectPoint(&tAt, &sx, &sy, c, &vDepth)) return 0;
    // The size is added after the projection and so stays in pixels at any zoom: size 32 at (100,
    // 50) spans (84, 34) to (116, 66).
    float h = p->vSize * 0.5f;
    Vector3 t = p->isColoured ? p->tFront : Vector3{1.0f, 1.0f, 1.0f};
    const float z = (float)DIRLIGHT_SPRITE_DISTANCE;
    // The corners zigzag as a strip needs: 0, 1, 2 and 1, 2, 3 are the two triangles, sharing the
    // diagonal from 1 to 2.
    at[0] = {sx - h, sy - h, z, 0.0f, 0.0f, 1.0f, t.vX, t.vY, t.vZ};
    at[1] = {sx + h, sy - h, z, 1.0f, 0.0f, 1.0f, t.vX, t.vY, t.vZ};
    at[2] = {sx - h, sy + h, z, 0.0f, 1.0f, 1.0f, t.vX, t.vY, t.vZ};
    at[3] = {sx + h, sy + h, z, 1.0f, 1.0f, 1.0f, t.vX, t.vY, t.vZ};
    return 1;
}

// The sprite (only with a loaded texture): drawn at once, behind everything but the sky.
static void Dirlight_EnterHandler(QTask* ptQTask, void*) {
    Dirlight* p = reinterpret_cast<Dirlight*>(ptQTask);
    if (!p->isLoaded || !TransContext_IsActive()) return;
    QVertex at[4];
    if (!Dirlight_BuildSprite(p, TransContext_GetActive(), at)) return;
    QVertex_SetStripTexture(&p->tTexture);
    QVertex_SetStripPalette(nullptr);
    // The strip points to the local array, so its vertices must be used before this handler
    // returns.
    QVertexStrip tStrip = {0, QVERTEX_ALPHA | QVERTEX_LINEAR, -1, 4, at};
    QVertex_RegisterStrip(&tStrip);
}

static void DirlightKeyframe_CreateHandler(QTask* ptQTask, void*) {
    DirlightKeyframe* p = reinterpret_cast<DirlightKeyframe*>(ptQTask);
    p->vBeta = p->vGamma = 0.0f;
    // The direction that both angles at zero give, so it agrees with them before the first update.
    p->tDirection = {1.0f, 0.0f, 0.0f};
    for (int c = 0; c < 3; c++) p->avFront[c] = 1.0f, p->avBack[c] = 0.0f;
    p->vTime = p->vAppliedTime = 0.0f;
}

// Null when the parent is missing or is not exactly a Dirlight, which keeps the cast valid for
// keyframes placed elsewhere.
static Dirlight* DirlightKeyframe_GetLight(QTask* ptQTask) {
    QTask* ptParent = QTask_GetParent(ptQTask);
    return ptParent && QTask_GetType(ptParent) == dirlight.eLight ? reinterpret_cast<Dirlight*>(ptParent) : nullptr;
}

static void DirlightKeyframe_DeleteHandler(QTask* ptQTask) {
    // Only marks the light; the next Dirlight_SetTime applies it again from the keyframes it then
    // has.
    if (Dirlight* p = DirlightKeyframe_GetLight(ptQTask)) p->vCurrentTime = DIRLIGHT_NO_TIME;
}

static void DirlightKeyframe_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    DirlightKeyframe* p = reinterpret_cast<DirlightKeyframe*>(ptQTask);
    Matrix3 m;
    // A full turn less the angle is the same rotation as the negative angle: a beta of 90 degrees
    // turns by 270, which is -90.
    Math_MatrixRotation(&m, 0.0f, DIRLIGHT_TWO_PI - p->vBeta, DIRLIGHT_TWO_PI - p->vGamma);
    p->tDirection = {m.avM[0], m.avM[3], m.avM[6]};  // the first column: the rotation of (1, 0, 0)
    // Must come before the light's update below, which measures and searches the keyframes by
    // vAppliedTime.
    p->vAppliedTime = p->vTime;
    dirlight.vEditorTime = p->vTime;
    Dirlight* ptLight = DirlightKeyframe_GetLight(ptQTask);
    // If the light's update leads back to one of its keyframes, the guard stops it from starting a
    // second time. The outer value is put back afterwards, so updates of different lights can
    // nest.
    if (ptLight && dirlight.ptUpdating != ptLight) {
        Dirlight* ptOuter = dirlight.ptUpdating;
        dirlight.ptUpdating = ptLight;
        Dirlight_UpdateInternalDataHandler(&ptLight->tObj.tQObj.tQTask, nullptr);
        dirlight.ptUpdating = ptOuter;
    }
    // After the light's update this changes nothing, since the lights are at 0 already. It counts
    // when that update was skipped, for a keyframe without a light or inside a running update.
    Dirlight_SetTime(0.0f);
    Dirlight_PushLights();
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/

static const ParamField dirlight_atLightFields[] = {
    PARAM_FIELD("Affects terrain", Bool8, Dirlight, isTerrain, PARAM_FLAGS_ALL),
    PARAM_FIELD("Affects objects", Bool8, Dirlight, isObjects, PARAM_FLAGS_ALL),
    PARAM_FIELD("Hard shadows", Bool8, Dirlight, isHardShadows, PARAM_FLAGS_ALL),
    PARAM_FIELD_RANGE("Radiosity intensity", Real32, Dirlight, vRadiosityIntensity, PARAM_FLAGS_ALL, 0.0, 100.0),
    PARAM_FIELD_RANGE("Shadow intensity", Real32, Dirlight, vShadowIntensity, PARAM_FLAGS_ALL, 0.0, 1.0),
    PARAM_FIELD("Sun/Moon Texture", String32, Dirlight, zTextureName, PARAM_FLAGS_ALL),
    PARAM_FIELD_RANGE("Sun/Moon Size", Real32, Dirlight, vSize, PARAM_FLAGS_ALL, 1.0, 100.0),
    PARAM_FIELD("Sun/Moon Colored", Bool8, Dirlight, isColoured, PARAM_FLAGS_ALL),
};

// The direction and the applied time are not listed because they are derived: an edit of these
// fields shows only after the keyframe's update event.
static const ParamField dirlight_atKeyFields[] = {
    PARAM_FIELD("Beta", Angle, DirlightKeyframe, vBeta, PARAM_FLAGS_ALL),
    PARAM_FIELD("Gamma", Angle, DirlightKeyframe, vGamma, PARAM_FLAGS_ALL),
    PARAM_FIELD("Front Color", RGB, DirlightKeyframe, avFront, PARAM_FLAGS_ALL),
    PARAM_FIELD("Back Color", RGB, DirlightKeyframe, avBack, PARAM_FLAGS_ALL),
    PARAM_FIELD("Time", Real32, DirlightKeyframe, vTime, PARAM_FLAGS_ALL),
};

// Nothing happens per run; the lights are driven by the pre-draw hook.
static void Dirlight_RunHandler(QTask*) {}

// The world's users of the light (the brightness at a hit) see the sun.
static const WorldSlots dirlight_tWorldSlots = [] {
    // The other slots stay null; only the directional light is supplied from here.
    WorldSlots t{};
    t.pfGetDirectionalLight = Dirlight_GetSunLight;
    return t;
}();

void Dirlight_RegisterTaskType(void) {
    World_InstallSlots(&dirlight_tWorldSlots);
    const uint16 eUpdate = TaskParams_GetUpdateInternalDataEvent();
    const QTaskHandlerRow atLight[] = {
        {QTASK_EVENT_CREATE, Dirlight_CreateHandler},  {QTASK_EVENT_RUN, Dirlight_RunHandler},
        {QTASK_EVENT_DELETE, Dirlight_DeleteHandler},  {eUpdate, Dirlight_UpdateInternalDataHandler},
        {QTASK_EVENT_ENTER, Dirlight_EnterHandler},
    };
    // The light derives from DynCubeObj, so that type has to be registered before this one.
    const TaskTypeDesc tLight = {"Dirlight", (int32)sizeof(Dirlight), DynCubeObj_GetType(),
                                 TASKTYPEDESC_TABLE(dirlight_atLightFields), TASKTYPEDESC_TABLE(atLight),
                                 TASKFILES_SAVE_ALL, &dirlight.ptLightList};
    dirlight.eLight = TaskTypeDesc_Register(&tLight);
    const QTaskHandlerRow atKey[] = {
        {QTASK_EVENT_CREATE, DirlightKeyframe_CreateHandler},
        {QTASK_EVENT_DELETE, DirlightKeyframe_DeleteHandler},
        {eUpdate, DirlightKeyframe_UpdateInternalDataHandler},
    };
    const TaskTypeDesc tKey = {"DirlightKeyframe", (int32)sizeof(DirlightKeyframe), QTask_GetBaseType(),
                               TASKTYPEDESC_TABLE(dirlight_atKeyFields), TASKTYPEDESC_TABLE(atKey),
                               TASKFILES_SAVE_INHERITED, &dirlight.ptKeyList};
    dirlight.eKey = TaskTypeDesc_Register(&tKey);
    // The list restarts empty, so registration has to come before the first light is created.
    dirlight.nLights = 0;
    dirlight.ptUpdating = nullptr;
    Viewport_AddPreDrawHook(Dirlight_PreDraw);
}

void Dirlight_UnregisterTaskType(void) {
    // The slot and the hook go first, so neither the world nor a viewport calls in here while the
    // types are being removed.
    World_RemoveSlots(&dirlight_tWorldSlots);
    Viewport_RemovePreDrawHook(Dirlight_PreDraw);
    TaskTypeDesc_Unregister(&dirlight.eKey);
    TaskTypeDesc_Unregister(&dirlight.eLight);
    // Only drops the pointers; the light tasks themselves are not deleted here.
    dirlight.nLights = 0;
}
