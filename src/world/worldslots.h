// The services the world calls in modules it may not include (the environment, multiplayer) or
// that are built on top of it (shadow volumes, the tiled terrain, model objects and sector
// interiors). The program hands in one table of slots before start-up (programs/zul2/startup.cpp);
// tests hand in fakes. An empty slot means the service is not there and the world does without it:
// the render visit skips that step, a material query has no tiled terrain, a save game restores
// registrations without updating attachments.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"

struct QTask;
struct Texture;
struct World;

// Where the shared walk of a material query stopped in the tiled terrain's collision tree: the
// node reached, its integer centre, half-size, level and orientation code.
struct TiledTerrainWalk {
    World* ptWorld;
    const void* ptNode;
    int32 anCentre[3];
    uint32 nHalfSize;
    int32 nLevel;
    int32 nOrientation;
};

struct WorldServices {
    // ---- the render visit, in the order it calls them --------------------------------------
    void (*pfOcclusionUpdate)(void);      // environment: the per-frame occluder update, first of all
    void (*pfResetHazingFrame)(void);     // environment: hazing-layer pool and fog-layer snapshot emptied
    void (*pfResetTerrainLightmaps)(void);  // environment: the visible terrain lightmaps of the frame emptied
    void (*pfRunNetworkInterrupt)(void);  // multiplayer: one network pass before each render list
    void (*pfShadowVolumeFlush)(void);    // shadow volumes: draw and empty the buffer after each list

    // ---- the tiled terrain of material queries -------------------------------------------------
    // True when the world carries a tiled terrain.
    int (*pfHasTiledTerrain)(World* ptWorld);
    // Walks the first point down nLevels levels of the collision tree; returns the levels walked.
    int32 (*pfWalkSharedPath)(World* ptWorld, const Vector3d* ptPoint, TiledTerrainWalk* ptState, int32 nLevels);
    // Continues from the shared walk for one point; returns the world's material slot 1 or 0.
    void* (*pfGetMaterialAtPoint)(TiledTerrainWalk* ptState, const Vector3d* ptPoint, int32 nLevelsWalked);
    // Frees the tiled terrain a world still carries when it is deleted.
    void (*pfFreeTiledTerrain)(World* ptWorld);

    // ---- the environment's current light ------------------------------------------------------
    // The global light's ambient colour (1 = normal, above 1 brightens); empty: (1, 1, 1).
    void (*pfGetAmbientColour)(float* avColour);
    // The global light's directional part: its colour and the unit direction to it; 0 when there is
    // no directional light (empty: none).
    int (*pfGetDirectionalLight)(float* avColour, Vector3* ptDirection);
    // The texel of a lightmapped model's lightmap (an object's lightmap slot) on page nPage at
    // (u, v): red, green, blue; 0 when the lightmap holds no data (empty: never any).
    int (*pfSampleLightmap)(void* ptLightmap, uint16 nPage, float u, float v, uint8* anRGB);
    // The texture of page nPage of an object's lightmap slot, which the lightmapped drawing binds
    // by a render record's lightmap index; null past the last page or without a texture (empty:
    // lightmapped models are drawn lit, as without lightmaps).
    const Texture* (*pfGetLightmapPage)(void* ptLightmap, uint16 nPage);

    // ---- the game's level load ----------------------------------------------------------------
    // The current mission number (location x 10 + level); empty: the water's envmaps have no
    // per-location folder.
    int32 (*pfGetMission)(void);
    // Keeps the network alive while a level file loads; empty: nothing to keep alive.
    void (*pfPumpNetworkWhileLoading)(const char* zLabel);

    // ---- humans --------------------------------------------------------------------------------
    // May replace a model name (nSize bytes at zName) in place by one of its numbered variants,
    // picked at random; other names stay. Empty: every name stays as it is.
    void (*pfPickModelVariant)(char* zName, int32 nSize);

    // ---- model objects and sector interiors (save-game restore) ------------------------------
    uint16 (*pfGetModelObjType)(void);
    uint16 (*pfGetSectorInteriorObjectType)(void);
    void (*pfVisitAttachments)(QTask* ptQTask);  // ModelObj_VisitAttachments
    // Byte offsets, in a model object, of its orientation (3x3 floats), its orientation relative
    // to the attachment parent and its offset relative to it (3 floats); 0 when there are none.
    int32 nOrientationOffset;
    int32 nRelativeOrientationOffset;
    int32 nRelativePosOffset;
};

// The table stays the caller's and must live while the world is used; null empties every slot.
void World_SetServices(const WorldServices* ptServices);
// Never null: an empty table until one is handed in.
const WorldServices* World_GetServices(void);
