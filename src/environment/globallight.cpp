// The global light and its keyframes. The pre-draw hook runs before every view: it applies the
// camera's time of day (only when it changed), moves the flat skies to it, and writes the current
// values to the renderer's fog and to this module's light tables. A keyframe's Delete and the
// light's update set the current time to "no time yet", so the next view recomputes.
#include "environment/globallight.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "environment/sky.h"
#include "environment/timekeys.h"
#include "render/lightsource.h"
#include "render/texture.h"
#include "world/viewport.h"
#include "world/world.h"
#include "world/worldslots.h"

// This is close to the lowest finite float, so no real time of day equals it and the pre-draw
// hook's inequality test is bound to trigger an interpolation.
#define GLOBALLIGHT_NO_TIME -3.4e38f
// A keyframe's density is multiplied by this on its way to the renderer and the tables, so a
// density of 2 becomes 0.001. The light itself keeps the unscaled density.
#define GLOBALLIGHT_FOG_SCALE 0.0005f

// The module's only state, shared by the handlers, the hook and the getters. The label buffers sit
// here because the field rows built at registration point into them, and static storage keeps
// those pointers valid after the registering function has returned.
static struct {
    uint16 eLight, eKey;
    ParamList *ptLightList, *ptKeyList;
    GlobalLight* ptCurrent;
    GlobalLightKeyframe* ptUpdating;  // the keyframe whose update runs the light's (no re-entry)
    float vEditorTime;
    GlobalLightTables tTables;
    char azLabels[GLOBALLIGHT_CATEGORIES][4][48];
} globallight;

uint16 GlobalLight_GetType(void) { return globallight.eLight; }
uint16 GlobalLightKeyframe_GetType(void) { return globallight.eKey; }
GlobalLight* GlobalLight_GetCurrent(void) { return globallight.ptCurrent; }
const GlobalLightTables* GlobalLight_GetTables(void) { return &globallight.tTables; }
float GlobalLight_GetEditorTime(void) { return globallight.vEditorTime; }

// Reads the light's own interpolated values and not the tables, so a fresh GlobalLight_Apply shows
// here before the next view has copied it to the tables.
void GlobalLight_GetAmbientColour(float* avColour) {
    const GlobalLight* p = globallight.ptCurrent;
    for (int c = 0; c < 3; c++) avColour[c] = p ? p->atCategory[0].avAmbient[c] : 1.0f;
}

/*
==============================================================================
KEYFRAMES
==============================================================================
*/

// The values of a keyframe that blend, in the order of the light's own.
static void GlobalLight_Copy(GlobalLight* p, const GlobalLightKeyframe* a, const GlobalLightKeyframe* b, float f) {
    // With no second keyframe the first one serves as both ends, so the result is its own values
    // whatever f is.
    const GlobalLightKeyframe* q = b ? b : a;
    TimeKeys_Lerp(p->avSky, a->avSky, q->avSky, f, 3);
    TimeKeys_Lerp(p->avWaterAmbient, a->avWaterAmbient, q->avWaterAmbient, f, 3);
    TimeKeys_Lerp(p->avWaterColour, a->avWaterColour, q->avWaterColour, f, 3);
    for (int i = 0; i < GLOBALLIGHT_CATEGORIES; i++) {
        // avScale is left out of the blend and keeps what the create handler put there.
        GlobalLightCategory* c = &p->atCategory[i];
        const GlobalLightKeyCategory *ca = &a->atCategory[i], *cb = &q->atCategory[i];
        TimeKeys_Lerp(c->avAmbient, ca->avAmbient, cb->avAmbient, f, 3);
        TimeKeys_Lerp(c->avFogColour, ca->avFogColour, cb->avFogColour, f, 3);
        TimeKeys_Lerp(&c->vFogDensity, &ca->vFogDensity, &cb->vFogDensity, f, 1);
    }
}

// Works out the light's blended values at vCurrentTime from its keyframe children. It relies on
// vEarliest and vLatest, which the light's update handler sets, so a change of keyframe times has
// to go through that handler first.
void GlobalLight_Apply(GlobalLight* p) {
    QTask* ptFirst = QTask_GetFirstChildOfType(&p->tQTask, globallight.eKey);
    // Without keyframes the colours, ambients and densities all go to zero, so nothing remains of
    // a keyframe that has been removed.
    if (!ptFirst) {
        for (GlobalLightCategory& c : p->atCategory) {
            memset(c.avAmbient, 0, sizeof(c.avAmbient));
            memset(c.avFogColour, 0, sizeof(c.avFogColour));
            c.vFogDensity = 0.0f;
        }
        memset(p->avSky, 0, sizeof(p->avSky));
        memset(p->avWaterAmbient, 0, sizeof(p->avWaterAmbient));
        memset(p->avWaterColour, 0, sizeof(p->avWaterColour));
        return;
    }
    // All keyframes share one time, or there is just one: there is no interval to blend across, so
    // the first child is copied as it is. Of several keyframes at the same time, the first child
    // wins.
    if (p->vEarliest == p->vLatest) {
        GlobalLight_Copy(p, reinterpret_cast<GlobalLightKeyframe*>(ptFirst), nullptr, 0.0f);
        return;
    }
    // The search compares vAppliedTime, not vTime. A time typed into the editor has no effect here
    // until the keyframe's update handler has copied it across.
    TimeKeys k = TimeKeys_Find(&p->tQTask, globallight.eKey, (int32)offsetof(GlobalLightKeyframe, vAppliedTime),
                               p->vCurrentTime);
    if (!k.ptBefore) k.ptBefore = ptFirst;  // a time that compares with nothing (NaN)
    // A null ptAfter is allowed: GlobalLight_Copy then takes ptBefore for both ends.
    GlobalLight_Copy(p, reinterpret_cast<GlobalLightKeyframe*>(k.ptBefore),
                     reinterpret_cast<GlobalLightKeyframe*>(k.ptAfter), k.vBlend);
}

void GlobalLight_PreDraw(CameraChoice* ptCamera) {
    GlobalLight* p = globallight.ptCurrent;
    // Without a current light or a camera the tables and the renderer's fog stay as the last view
    // left them.
    if (!p || !ptCamera) return;
    float t = ptCamera->vTimeOfDay;
    // Interpolating is skipped while the camera's time stands still. A NaN time is unequal even to
    // itself, so it is applied again on each view.
    if (t != p->vCurrentTime) {
        p->vCurrentTime = t;
        GlobalLight_Apply(p);
    }
    // This stands outside the test above, so the skies are given the time on every view and not
    // only when it changes.
    FlatSky_SetTimeAll(t);
    GlobalLightTables* r = &globallight.tTables;
    const GlobalLightCategory* c0 = &p->atCategory[0];
    // The scene's ambient and the renderer's single fog come from category 0, the terrain. The
    // loop below stores the values of all categories, that one included, for code that needs them
    // apart.
    memcpy(r->avSceneAmbient, c0->avAmbient, sizeof(r->avSceneAmbient));
    Render_SetFog(c0->avFogColour[0], c0->avFogColour[1], c0->avFogColour[2], c0->vFogDensity * GLOBALLIGHT_FOG_SCALE);
    for (int i = 0; i < GLOBALLIGHT_CATEGORIES; i++) {
        memcpy(r->aavAmbient[i], p->atCategory[i].avAmbient, sizeof(r->aavAmbient[i]));
        memcpy(r->aavFogColour[i], p->atCategory[i].avFogColour, sizeof(r->aavFogColour[i]));
        r->avFog[i] = p->atCategory[i].vFogDensity * GLOBALLIGHT_FOG_SCALE;
    }
    memcpy(r->avSky, p->avSky, sizeof(r->avSky));
    // The global light source takes the ambient of category 1, the first of the object categories,
    // and not the terrain's.
    Lightsource_AddGlobal(p->atCategory[1].avAmbient);  // does nothing without a display
}

/*
==============================================================================
HANDLERS
==============================================================================
*/

static void GlobalLight_CreateHandler(QTask* ptQTask, void*) {
    GlobalLight* p = reinterpret_cast<GlobalLight*>(ptQTask);
    // The light remembers the world that is current at its creation.
    p->ptWorld = World_ptCurrentWorld;
    p->vRadiosityIntensity = 1000.0f;
    p->vRadiosityGamma = 0.8f;
    p->vRadiosityFadeout = 20.0f;
    p->vRadiositySoftness = 0.18f;
    for (GlobalLightCategory& c : p->atCategory) {
        // Zeroing first gives black ambient and no fog density. The fog colour then becomes white,
        // and elements 0, 4 and 8, the diagonal of a 3 by 3 matrix, become 1 so that avScale
        // starts as the identity.
        memset(&c, 0, sizeof(c));
        c.avFogColour[0] = c.avFogColour[1] = c.avFogColour[2] = 1.0f;
        c.avScale[0] = c.avScale[4] = c.avScale[8] = 1.0f;
    }
    for (int c = 0; c < 3; c++) p->avFilterAmbient[c] = 0.0f, p->avFilterScale[c] = 1.0f;
    p->vFilterGamma = 1.0f;
    p->isTerrainShadows = p->isResetFilter = 0;
    p->isUpdateTextures = 1;
    p->vCurrentTime = GLOBALLIGHT_NO_TIME;
    // The newest light takes over at once, even while an older one still exists.
    globallight.ptCurrent = p;
}

static void GlobalLight_DeleteHandler(QTask* ptQTask) {
    // Only the current light clears the pointer, so deleting an older light leaves the newer one
    // in place. When the current one goes, no older light moves up: there is none until another is
    // created.
    if (globallight.ptCurrent == reinterpret_cast<GlobalLight*>(ptQTask)) globallight.ptCurrent = nullptr;
}

static void GlobalLight_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    GlobalLight* p = reinterpret_cast<GlobalLight*>(ptQTask);
    // The button works as a one-shot request: the flag is cleared once the filter is back at its
    // neutral values of ambient 0, scale 1 and gamma 1.
    if (p->isResetFilter) {
        for (int c = 0; c < 3; c++) p->avFilterAmbient[c] = 0.0f, p->avFilterScale[c] = 1.0f;
        p->vFilterGamma = 1.0f;
        p->isUpdateTextures = 1;
        p->isResetFilter = 0;
    }
    // The renderer has no texture filter pass yet: the values stay here for it.
    p->isUpdateTextures = 0;
    // The range is refreshed before GlobalLight_Apply, which chooses between copying and blending
    // by comparing its two ends. When no range can be found both ends become 0, so no old range
    // survives.
    if (!TimeKeys_Range(ptQTask, globallight.eKey, (int32)offsetof(GlobalLightKeyframe, vAppliedTime), &p->vEarliest,
                        &p->vLatest))
        p->vEarliest = p->vLatest = 0.0f;
    // The light gets its values for time 0 here. The next view with any other time sees the
    // difference and interpolates again: at a camera time of 0.5, 0.5 != 0 leads to a new
    // GlobalLight_Apply.
    p->vCurrentTime = 0.0f;
    GlobalLight_Apply(p);
}

static void GlobalLightKeyframe_CreateHandler(QTask* ptQTask, void*) {
    GlobalLightKeyframe* p = reinterpret_cast<GlobalLightKeyframe*>(ptQTask);
    for (int c = 0; c < 3; c++) p->avSky[c] = p->avWaterColour[c] = 1.0f, p->avWaterAmbient[c] = 0.0f;
    p->vTime = p->vAppliedTime = 0.0f;
    for (GlobalLightKeyCategory& c : p->atCategory) {
        memset(&c, 0, sizeof(c));
        c.avFogColour[0] = c.avFogColour[1] = c.avFogColour[2] = 1.0f;
        // With -1 a category keeps its own values; 0 to 4 would make it copy that category.
        c.nLink = -1;
    }
    p->isLinkAll = 0;
}

static void GlobalLightKeyframe_DeleteHandler(QTask* ptQTask) {
    QTask* ptParent = QTask_GetParent(ptQTask);
    // The parent may be missing or of another type, and the cast is valid only after this check.
    // Resetting the time makes the next view interpolate again, without the deleted keyframe.
    if (ptParent && QTask_GetType(ptParent) == globallight.eLight)
        reinterpret_cast<GlobalLight*>(ptParent)->vCurrentTime = GLOBALLIGHT_NO_TIME;
}

static void GlobalLightKeyframe_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    GlobalLightKeyframe* p = reinterpret_cast<GlobalLightKeyframe*>(ptQTask);
    if (p->isLinkAll) {
        // Category 1's link tells which way the button toggles. If it is not 0, the links become
        // -1, 0, 1, 2, 3, so each category copies the one before it and the terrain stands alone.
        // Category 1 then links to 0, so the next press sets every link back to -1.
        if (p->atCategory[1].nLink != 0)
            for (int i = 0; i < GLOBALLIGHT_CATEGORIES; i++) p->atCategory[i].nLink = i - 1;
        else
            for (GlobalLightKeyCategory& c : p->atCategory) c.nLink = -1;
        p->isLinkAll = 0;
    }
    // This has to precede the light's update below, because the light finds its time range and its
    // neighbouring keyframes by vAppliedTime.
    p->vAppliedTime = p->vTime;
    globallight.vEditorTime = p->vTime;
    QTask* ptParent = QTask_GetParent(ptQTask);
    // If this keyframe's update is entered again while the light's handler is running on its
    // behalf, the test skips the second call and the recursion ends.
    if (ptParent && QTask_GetType(ptParent) == globallight.eLight && globallight.ptUpdating != p) {
        // The previous value is saved and put back, so that an update nested inside another
        // keyframe's update does not lift that keyframe's guard.
        GlobalLightKeyframe* ptOuter = globallight.ptUpdating;
        globallight.ptUpdating = p;
        GlobalLight_UpdateInternalDataHandler(ptParent, nullptr);
        globallight.ptUpdating = ptOuter;
    }
    // Five passes, so that a chain of links reaches its end whatever the order of the categories.
    for (int n = 0; n < GLOBALLIGHT_CATEGORIES; n++)
        for (GlobalLightKeyCategory& c : p->atCategory) {
            // The unsigned cast lets one comparison reject both ends: -1 turns into 4294967295,
            // which is no less than 5, just as a link of 7 is refused. Anything that passes is a
            // valid index into atCategory.
            if ((uint32)c.nLink >= GLOBALLIGHT_CATEGORIES) continue;
            const GlobalLightKeyCategory& s = p->atCategory[c.nLink];
            // One pass is enough for links to earlier categories, as category 2 copies a category
            // 1 that is already up to date. Links that point forward move one step per pass: with
            // 0 to 1, 1 to 2, 2 to 3 and 3 to 4, category 4's values reach category 0 in the
            // fourth pass.
            memcpy(c.avAmbient, s.avAmbient, sizeof(c.avAmbient));
            memcpy(c.avFogColour, s.avFogColour, sizeof(c.avFogColour));
            c.vFogDensity = s.vFogDensity;
        }
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/

// The push buttons are editor actions that files do not carry, but the keyframe's linking button.
static const ParamField globallight_atLightFields[] = {
    PARAM_FIELD("Radiosity intensity ", Real32, GlobalLight, vRadiosityIntensity, PARAM_FLAGS_ALL),
    PARAM_FIELD("Radiosity gamma", Real32, GlobalLight, vRadiosityGamma, PARAM_FLAGS_ALL),
    PARAM_FIELD("Radiosity fadeout", Real32, GlobalLight, vRadiosityFadeout, PARAM_FLAGS_ALL),
    PARAM_FIELD_RANGE("Radiosity dirlight softness", Real32, GlobalLight, vRadiositySoftness, PARAM_FLAGS_ALL, 0.02,
                      0.3),
    PARAM_FIELD("Radiosity terrain shadows", Bool8, GlobalLight, isTerrainShadows, PARAM_FLAGS_ALL),
    PARAM_FIELD("Texture filter ambient colour", RGB, GlobalLight, avFilterAmbient, PARAM_FLAGS_ALL),
    PARAM_FIELD("Texture filter scale", RGB, GlobalLight, avFilterScale, PARAM_FLAGS_ALL),
    PARAM_FIELD_RANGE("Texture filter gamma", Real32, GlobalLight, vFilterGamma, PARAM_FLAGS_ALL, 0.05, 4.0),
    PARAM_FIELD("Update textures", PushButton, GlobalLight, isUpdateTextures, PARAM_FLAGS_EDITOR),
    PARAM_FIELD("Reset texture filter", PushButton, GlobalLight, isResetFilter, PARAM_FLAGS_EDITOR),
};

// These fields stand apart from the linking button because the fields for each category, whose
// labels are only built at registration, go between the two.
static const ParamField globallight_atKeyTail[] = {
    PARAM_FIELD("Sky color", RGB, GlobalLightKeyframe, avSky, PARAM_FLAGS_ALL),
    PARAM_FIELD("Water ambient", RGB, GlobalLightKeyframe, avWaterAmbient, PARAM_FLAGS_ALL),
    PARAM_FIELD("Water color", RGB, GlobalLightKeyframe, avWaterColour, PARAM_FLAGS_ALL),
    PARAM_FIELD("Time", Real32, GlobalLightKeyframe, vTime, PARAM_FLAGS_ALL),
};

// The world's objects are lit by the global light's ambient colour.
static const WorldSlots globallight_tWorldSlots = [] {
    // Only the ambient slot is filled; the others keep their value-initialised state. The table
    // has static storage because the same address is used to install it and to remove it.
    WorldSlots t{};
    t.pfGetAmbientColour = GlobalLight_GetAmbientColour;
    return t;
}();

void GlobalLight_RegisterTaskType(void) {
    World_InstallSlots(&globallight_tWorldSlots);
    // The update event's number is known only at run time, which is why the handler rows are local
    // arrays and not static tables.
    const uint16 eUpdate = TaskParams_GetUpdateInternalDataEvent();
    const QTaskHandlerRow atLight[] = {
        {QTASK_EVENT_CREATE, GlobalLight_CreateHandler},
        {QTASK_EVENT_DELETE, GlobalLight_DeleteHandler},
        {eUpdate, GlobalLight_UpdateInternalDataHandler},
    };
    const TaskTypeDesc tLight = {"GlobalLight", (int32)sizeof(GlobalLight), QTask_GetBaseType(),
                                 TASKTYPEDESC_TABLE(globallight_atLightFields), TASKTYPEDESC_TABLE(atLight),
                                 TASKFILES_SAVE_ALL, &globallight.ptLightList};
    globallight.eLight = TaskTypeDesc_Register(&tLight);
    // The keyframe: the linking button, four values per category (terrain first), the tail.
    ParamField atKeyFields[1 + 4 * GLOBALLIGHT_CATEGORIES + Q_ARRAYSIZE(globallight_atKeyTail)] = {
        PARAM_FIELD("Link All Sliders", PushButton, GlobalLightKeyframe, isLinkAll, PARAM_FLAGS_ALL),
    };
    // Counting starts after the linking button, already in slot 0. Five categories of four fields
    // and the four tail fields bring it to 25, exactly the size of the array, so a new field for
    // each category needs a larger factor there.
    int32 nFields = 1;
    // The order of these formats must match the four field rows written below, which pick their
    // labels by the same index.
    static const char* const azForm[4] = {"Ambient color %s", "Fog color %s", "Fog density %s", "Link setting %s"};
    for (int i = 0; i < GLOBALLIGHT_CATEGORIES; i++) {
        // The longest name, "object category 4", has 17 characters, and the longest label made
        // from it has 31, so both fit their buffers of 24 and 48.
        char zName[24];
        if (i == 0) snprintf(zName, sizeof(zName), "terrain");
        else snprintf(zName, sizeof(zName), "object category %d", i);
        for (int k = 0; k < 4; k++)
            snprintf(globallight.azLabels[i][k], sizeof(globallight.azLabels[i][k]), azForm[k], zName);
        // The rows need offsets from the start of the keyframe, and offsetof on the array gives
        // only the first category. A category takes 68 bytes, so category 2 starts 136 bytes into
        // atCategory, and its nLink, 64 bytes further, lies at 200.
        const size_t nBase = offsetof(GlobalLightKeyframe, atCategory) + (size_t)i * sizeof(GlobalLightKeyCategory);
        const auto& az = globallight.azLabels[i];
        atKeyFields[nFields++] =
            PARAM_FIELD_AT(az[0], RGB, nBase + offsetof(GlobalLightKeyCategory, avAmbient), PARAM_FLAGS_ALL);
        atKeyFields[nFields++] =
            PARAM_FIELD_AT(az[1], RGB, nBase + offsetof(GlobalLightKeyCategory, avFogColour), PARAM_FLAGS_ALL);
        atKeyFields[nFields++] =
            PARAM_FIELD_AT(az[2], Real32, nBase + offsetof(GlobalLightKeyCategory, vFogDensity), PARAM_FLAGS_ALL);
        atKeyFields[nFields++] =
            PARAM_FIELD_AT(az[3], Int32, nBase + offsetof(GlobalLightKeyCategory, nLink), PARAM_FLAGS_ALL);
    }
    // The tail comes last, and nFields then holds the total handed to the type description.
    for (const ParamField& t : globallight_atKeyTail) atKeyFields[nFields++] = t;
    const QTaskHandlerRow atKey[] = {
        {QTASK_EVENT_CREATE, GlobalLightKeyframe_CreateHandler},
        {QTASK_EVENT_DELETE, GlobalLightKeyframe_DeleteHandler},
        {eUpdate, GlobalLightKeyframe_UpdateInternalDataHandler},
    };
    const TaskTypeDesc tKey = {"GlobalLightKeyframe", (int32)sizeof(GlobalLightKeyframe), QTask_GetBaseType(),
                               atKeyFields, nFields, TASKTYPEDESC_TABLE(atKey), TASKFILES_SAVE_INHERITED,
                               &globallight.ptKeyList};
    globallight.eKey = TaskTypeDesc_Register(&tKey);
    // Both pointers start out null, so nothing from an earlier registration can be taken for a
    // live task.
    globallight.ptCurrent = nullptr;
    globallight.ptUpdating = nullptr;
    Viewport_AddPreDrawHook(GlobalLight_PreDraw);
}

void GlobalLight_UnregisterTaskType(void) {
    // The world slot and the view hook are taken out before the types go, so neither calls into
    // this module once its types are gone.
    World_RemoveSlots(&globallight_tWorldSlots);
    Viewport_RemovePreDrawHook(GlobalLight_PreDraw);
    TaskTypeDesc_Unregister(&globallight.eKey);
    TaskTypeDesc_Unregister(&globallight.eLight);
    globallight.ptCurrent = nullptr;
}
