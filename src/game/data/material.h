// Surface materials: 64 records that give every surface material of the world its physical
// values, its sounds (footsteps, landings, hits, rain), its penetration values and two impact
// effects. The material script fills them through natives at start-up; the level load hands the
// records to the world's collision code, which reads their first 32 bytes (the engine part).
#pragma once

#include "base/qtypes.h"

#define MATERIAL_COUNT 64
#define MATERIAL_NAME_SIZE 32

struct World;
struct ScriptArgList;

// An impact effect: the effect task type and its parameter block (null when the type keeps none).
struct MaterialEffect {
    uint16 eType;
    void* pxParameters;
};

struct GameMaterial {
    // The engine part: value 0 in word 0, value 2 in word 2, value 1 in word 3, values 3 to 5 in
    // words 5 to 7; words 1 and 4 are not set by the natives.
    float avEngine[8];
    char zName[MATERIAL_NAME_SIZE];
    float vPenetrationPower;
    float vMaxRicochetAngle;
    float vMinThickness;
    uint8 isWalkThrough;
    float vAIEventRange;
    char azWalkSound[8][MATERIAL_NAME_SIZE];
    char azRunSound[8][MATERIAL_NAME_SIZE];
    char zLandSound[MATERIAL_NAME_SIZE];
    char azDeadBodyLandSound[3][MATERIAL_NAME_SIZE];
    char zRainSound[MATERIAL_NAME_SIZE];
    char azBulletHitSound[6][MATERIAL_NAME_SIZE];
    char azGrenadeHitSound[2][MATERIAL_NAME_SIZE];
    MaterialEffect atEffect[2];
    uint8 isDefined;
    char zFurtherName[MATERIAL_NAME_SIZE];
};

// "CreateEffect": the effect's block, the caller's second word, the impact position and three
// further words of the caller.
struct MaterialEffectRequest {
    void* pxParameters;
    intptr_t nWord;
    float avPosition[3];
    intptr_t anWord[3];
};

// Game hub row: the natives and the three events; every defined flag cleared.
void Material_RegisterNatives(void);
void Material_UnregisterNatives(void);  // frees every material first
// Frees both effect blocks of every defined material and clears its defined flag.
void Material_FreeAll(void);
// Frees the table and runs the material script; a script that cannot be loaded is fatal.
void Material_Load(const char* zFile);

// The record of an index 0 to 63; null outside.
GameMaterial* Material_Get(int32 nIndex);
int32 Material_GetActive(void);  // -1 when none
void Material_FillWorldTable(World* ptWorld);
// Sends "CreateEffect" to the type of effect 0 or 1 of a material.
void Material_CreateEffect(GameMaterial* ptMaterial, int32 nEffect, MaterialEffectRequest* ptRequest);
// The debug console's text of one material; returns the length written.
int32 Material_FormatInfo(const GameMaterial* ptMaterial, char* zOut, int32 nSize);
void Material_PrintInfo(int32 nIndex);

uint16 Material_GetEffectSizeEvent(void);
uint16 Material_GetParseEffectEvent(void);
uint16 Material_GetCreateEffectEvent(void);
