// How a security camera shows itself: the blinking lamp on the lens in the 3-D view, and on the
// mission computer's map (in multiplayer) its marker and its view cone traced against the walls.
// These handlers read the holder's and the lens's state and change nothing but
// isShowConeThisFrame.
#include <cmath>
#include <cstring>

#include "app/flow.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "gameplay/objects/alarm/computerobject.h"
#include "gameplay/objects/alarm/scamera_internal.h"
#include "render/draw2d.h"
#include "render/font.h"
#include "render/transcontext.h"
#include "world/modelobj.h"
#include "world/rigidmodelobj.h"
#include "world/world.h"
#include "world/worldquery.h"

#define SCAMERA_LAMP_FLAGS 0x1040008u
#define SCAMERA_MAP_FLAGS 0x400C0000u
#define SCAMERA_CONE_RAYS 12
#define SCAMERA_SEE_THROUGH_STEP 20.48
#define SCAMERA_CONE_TRACES 8  // see-through surfaces a ray passes at most

static QTask* LT(SCameraLens* l) { return &l->tInterior.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask; }
static SCameraLens* Ln(QTask* p) { return reinterpret_cast<SCameraLens*>(p); }

int32 SCamera_GetMarkerFrames(void) {
    const Font* f = ComputerObject_GetMapSprite(COMPUTEROBJECT_SPRITE_CAMERA_ON);
    return f && f->nGlyphs > 0 ? f->nGlyphs : 1;
}

// The lamp's colour: red while detecting or counting down, else green (yellow for the "313"
// models), halved in the small phase outside a detection.
void SCameraLens_LampColour(const SCameraLens* l, float* pvC1, float* pvC2) {
    const SCamera* c = l->ptHolder;
    const int isAlert = c->isDetection || c->nDetectionTime;
    if (isAlert) {
        *pvC1 = 128.0f;
        *pvC2 = 0.0f;
        return;
    }
    const int is313 = strncmp(c->zCameraModel, "313", 3) == 0;
    *pvC1 = is313 ? 100.0f : 0.0f;
    *pvC2 = is313 ? 100.0f : 128.0f;
    if (!l->isBig) {
        *pvC1 *= 0.5f;
        *pvC2 *= 0.5f;
    }
}

float SCameraLens_LampSize(const SCameraLens* l) { return l->isBig ? 1024.0f : 512.0f; }

void SCameraLens_DrawHandler(QTask* ptQTask, void* pxContext) {
    SCameraLens* l = Ln(ptQTask);
    if (l->ptHolder && l->ptHolder->isOn) {
        const Vector3d P = Game_GetObjectPointPosition(ptQTask, 0);
        const TransContext* t = TransContext_GetActive();
        float x, y, z;
        const GameSprite* s = SCamera_GetLampSprite();
        if (t && s && s->ptFont && TransContext_ProjectPointActive(&P, &x, &y, &z) && z > 0.0f) {
            const float vSize = SCameraLens_LampSize(l);
            const float hx = vSize * t->vScaleX / z, hy = vSize * t->vScaleY / z;
            float c1, c2;
            SCameraLens_LampColour(l, &c1, &c2);
            Draw2D_SpriteQuadColours(s->ptFont, x - hx, y - hy, x + hx, y - hy, x - hx, y + hy, x + hx, y + hy, c1,
                                     c2, 0, c1, c2, 0, c1, c2, 0, c1, c2, 0, 0.5f, 0.5f, 0.5f, 0.5f, z, 0,
                                     SCAMERA_LAMP_FLAGS, 0);
        }
    }
    RigidDynCubeObj_Draw(ptQTask, pxContext);
}

void SCameraLens_DrawComputerObjectHandler(QTask* ptQTask, void* pxContext) {
    SCameraLens* l = Ln(ptQTask);
    SCamera* c = l->ptHolder;
    ComputerDrawRecord* r = static_cast<ComputerDrawRecord*>(pxContext);
    if (Game_eGameMode != GAME_GAMEMODE_MULTIPLAYER || !c || c->isDestroyed || !c->isVisibleOnComputer) return;
    const Vector3d P = SCameraLens_GetPosition(l);
    float av[3], x, y;
    ComputerObject_ToMapFrame(r, &P, av);
    ComputerObject_MapProject(r, av, 0, &x, &y);
    const Font* f = ComputerObject_GetMapSprite(c->isOn ? COMPUTEROBJECT_SPRITE_CAMERA_ON : COMPUTEROBJECT_SPRITE_CAMERA_OFF);
    float c1 = 0.0f, c2 = 128.0f;
    if (SCameraLens_GetTrackedTarget(l)) {
        c1 = 128.0f;
        c2 = 0.0f;
    } else if (l->nTrackTimeOut) {
        c1 = (sinf(6.2831853f * (float)(Flow_GetTicks() % 30) / 30.0f) + 1.0f) * 64.0f;
        c2 = 0.0f;
    }
    ComputerObject_GetDrawTarget()->pfSpriteRect(f, c->isOn ? l->nFrame : 0, x, y, c1, c2, 0.0f, 1.0f,
                                                 COMPUTEROBJECT_DEPTH, SCAMERA_MAP_FLAGS);
}

// The end of one cone ray: the first opaque hit, through see-through surfaces, else its full length.
static Vector3d SCameraLens_TraceRay(QTask* ptLens, const Vector3d& tFrom, const Vector3d& tTo) {
    World* w = World_ptCurrentWorld;
    if (!w) return tTo;
    Vector3d tStart = tFrom;
    const double dx = tTo.vX - tFrom.vX, dy = tTo.vY - tFrom.vY, dz = tTo.vZ - tFrom.vZ;
    const double vLength = sqrt(dx * dx + dy * dy + dz * dz);
    if (vLength <= 0.0) return tTo;
    for (int32 i = 0; i < SCAMERA_CONE_TRACES; i++) {
        TraceResult r{};
        WorldFilterRecord tFilter = {1, ptLens};  // the filter's answer starts as "counts"
        World_TraceLines(w, &tStart, &tTo, &r, 1, ObjectEvents_GetEvent(OBJECTEVENT_OBJECT_COLLISION_EVALUATE),
                         &tFilter, 0xFFFFFFFFu);
        if (!r.isHit) return tTo;
        const float* pvMaterial = static_cast<const float*>(r.ptFrontMaterial);
        if (!pvMaterial || pvMaterial[0] <= 0.0f) return r.tHitPoint;
        const double s = SCAMERA_SEE_THROUGH_STEP / vLength;
        tStart = {r.tHitPoint.vX + dx * s, r.tHitPoint.vY + dy * s, r.tHitPoint.vZ + dz * s};
        if ((tTo.vX - tStart.vX) * dx + (tTo.vY - tStart.vY) * dy + (tTo.vZ - tStart.vZ) * dz <= 0.0) return tTo;
    }
    return tTo;
}

// The ray ends of the cone, from the eye: the first at the heading plus half the opening, each
// next one a twelfth of the opening further round.
void SCameraLens_ConeRays(SCameraLens* l, Vector3d* ptEye, Vector3d atEnd[SCAMERA_CONE_RAYS]) {
    SCamera* c = l->ptHolder;
    *ptEye = Game_GetObjectPointPosition(LT(l), 1);
    const float* m = l->tInterior.tRigid.tModelObj.tOrientation.avM;
    const float vHeading = atan2f(-m[1], m[4]);  // forward is the second column; 0 along +y
    const float vOpening = (float)c->nViewconeGamma * 3.14159265f / 180.0f;
    const double vRange = (double)c->vViewconeLength * 4096.0;
    for (int32 i = 0; i < SCAMERA_CONE_RAYS; i++) {
        const float a = vHeading + vOpening * 0.5f - (float)i * vOpening / 12.0f;
        const Vector3d tTo = {ptEye->vX - sin(a) * vRange, ptEye->vY + cos(a) * vRange, ptEye->vZ};
        atEnd[i] = SCameraLens_TraceRay(LT(l), *ptEye, tTo);
    }
}

void SCameraLens_DrawCameraConeHandler(QTask* ptQTask, void* pxContext) {
    SCameraLens* l = Ln(ptQTask);
    SCamera* c = l->ptHolder;
    ComputerDrawRecord* r = static_cast<ComputerDrawRecord*>(pxContext);
    const int isShow =
        (Game_eGameMode == GAME_GAMEMODE_MULTIPLAYER && SCameraLens_GetTrackedTarget(l)) || l->isShowConeThisFrame;
    if (!isShow) return;
    l->isShowConeThisFrame = 0;
    if (!c || c->isDestroyed) return;
    Vector3d tEye, atEnd[SCAMERA_CONE_RAYS];
    SCameraLens_ConeRays(l, &tEye, atEnd);
    float av[6], z;
    for (int32 i = 0; i + 1 < SCAMERA_CONE_RAYS; i++) {
        ComputerObject_WorldToMap(r, &tEye, &av[0], &av[1], &z);
        ComputerObject_WorldToMap(r, &atEnd[i], &av[2], &av[3], &z);
        ComputerObject_WorldToMap(r, &atEnd[i + 1], &av[4], &av[5], &z);
        ComputerObject_GetDrawTarget()->pfTriangle(av, COMPUTEROBJECT_DEPTH, SCAMERA_MAP_FLAGS);
    }
}
