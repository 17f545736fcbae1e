// What the world calls in the folders built on top of it: the environment (the occluders, the
// hazing layers, the terrain lightmaps, the tiled terrain, the current light, the model
// lightmaps), the game (the mission, the network pump of a load), the humans (model variants) and
// the multiplayer session (the network pass, the log). One slot record, declared once below, each
// providing module installing its part at its own start-up row; tests put fakes over them. An
// empty slot means the service is not there and the world does without it, as its text says:
// the render visit skips that step, a material query has no tiled terrain. The world's own modules
// (shadow volumes, model objects, sector interiors) are called directly.
#pragma once

#include "base/qtypes.h"
#include "base/slots.h"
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

// SLOT(name, what an empty slot means, function type)
#define WORLD_SLOTS(SLOT)                                                                                              \
    /* ---- the render visit, in the order it calls them ---------------------------------------- */                   \
    /* The per-frame occluder update, first of all. */                                                                 \
    SLOT(pfOcclusionUpdate, "nothing is hidden behind occluders", void(void))                                          \
    /* The hazing-layer pool and fog-layer snapshot emptied. */                                                        \
    SLOT(pfResetHazingFrame, "the hazing layers are not reset each frame", void(void))                                 \
    /* The visible terrain lightmaps of the frame emptied. */                                                          \
    SLOT(pfResetTerrainLightmaps, "the terrain lightmaps are not reset each frame", void(void))                        \
    /* One network pass before each render list. */                                                                    \
    SLOT(pfRunNetworkInterrupt, "the network is not served while a frame draws", void(void))                           \
    /* ---- the tiled terrain of material queries ----------------------------------------------- */                   \
    /* True when the world carries a tiled terrain. */                                                                 \
    SLOT(pfHasTiledTerrain, "material queries find no tiled terrain", int(World* ptWorld))                             \
    /* Walks the first point down nLevels levels of the collision tree; the levels walked. */                          \
    SLOT(pfWalkSharedPath, "material queries find no tiled terrain",                                                   \
         int32(World* ptWorld, const Vector3d* ptPoint, TiledTerrainWalk* ptState, int32 nLevels))                     \
    /* Continues from the shared walk for one point; the world's material slot 1 or 0. */                              \
    SLOT(pfGetMaterialAtPoint, "material queries find no tiled terrain",                                               \
         void*(TiledTerrainWalk* ptState, const Vector3d* ptPoint, int32 nLevelsWalked))                               \
    /* Frees the tiled terrain a world still carries when it is deleted. */                                            \
    SLOT(pfFreeTiledTerrain, "a deleted world's tiled terrain is not freed", void(World* ptWorld))                     \
    /* ---- the environment's current light ---------------------------------------------------- */                    \
    /* The global light's ambient colour (1 = normal, above 1 brightens). */                                           \
    SLOT(pfGetAmbientColour, "the ambient light is (1, 1, 1)", void(float* avColour))                                  \
    /* The global light's directional part: its colour and the unit direction to it; 0 when there */                   \
    /* is no directional light. */                                                                                     \
    SLOT(pfGetDirectionalLight, "there is no directional light", int(float* avColour, Vector3* ptDirection))           \
    /* The texel of a lightmapped model's lightmap (an object's lightmap slot) on page nPage at */                     \
    /* (u, v): red, green, blue; 0 when the lightmap holds no data. */                                                 \
    SLOT(pfSampleLightmap, "the lightmaps hold no light",                                                              \
         int(void* ptLightmap, uint16 nPage, float u, float v, uint8* anRGB))                                          \
    /* The texture of page nPage of an object's lightmap slot, which the lightmapped drawing binds */                  \
    /* by a render record's lightmap index; null past the last page or without a texture. */                           \
    SLOT(pfGetLightmapPage, "lightmapped models are drawn lit, as without lightmaps",                                  \
         const Texture*(void* ptLightmap, uint16 nPage))                                                               \
    /* ---- the game's level load ------------------------------------------------------------------ */                \
    /* The current mission number (location x 10 + level). */                                                          \
    SLOT(pfGetMission, "the water's envmaps have no folder of their location", int32(void))                            \
    SLOT(pfPumpNetworkWhileLoading, "nothing keeps the network alive while a level file loads",                        \
         void(const char* zLabel))                                                                                     \
    /* ---- humans ------------------------------------------------------------------------------ */                   \
    /* May replace a model name (nSize bytes at zName) in place by one of its numbered variants, */                    \
    /* picked at random; other names stay. */                                                                          \
    SLOT(pfPickModelVariant, "every model name stays as it is", void(char* zName, int32 nSize))                        \
    /* ---- multiplayer -------------------------------------------------------------------------- */                  \
    SLOT(pfNetLog, "the motion splines' corrections go to stderr", void(const char* zText))

struct WorldSlots {
    WORLD_SLOTS(SLOT_FIELD)
};
// World_GetSlots (never null), World_InstallSlots and World_RemoveSlots (a provider's part),
// World_GetSlotTable (the report and the tests' fakes).
SLOTS_DECLARE(World, WorldSlots);
