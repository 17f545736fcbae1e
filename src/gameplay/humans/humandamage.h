// The damage record of a human: damage booked per body zone, each zone scaled by the multiplier
// of a zone configuration table (the player settings or an AI difficulty entry), summed into a
// total that the death test compares with the record's limit. The record also holds the two blood
// effects of the latest hits as weak references.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"
#include "task/qtask.h"

// The body zones, numbered as the damage record and the configuration tables index them.
enum BodyZone {
    BODYZONE_RIGHT_FOOT = 0,
    BODYZONE_RIGHT_LOWER_LEG = 1,
    BODYZONE_RIGHT_UPPER_LEG = 2,
    BODYZONE_RIGHT_HAND = 3,
    BODYZONE_RIGHT_LOWER_ARM = 4,
    BODYZONE_RIGHT_UPPER_ARM = 5,
    BODYZONE_LEFT_FOOT = 6,
    BODYZONE_LEFT_LOWER_LEG = 7,
    BODYZONE_LEFT_UPPER_LEG = 8,
    BODYZONE_LEFT_HAND = 9,
    BODYZONE_LEFT_LOWER_ARM = 10,
    BODYZONE_LEFT_UPPER_ARM = 11,
    BODYZONE_UPPER_BODY = 12,
    BODYZONE_CHEST = 13,
    BODYZONE_BACK = 14,
    BODYZONE_GROIN = 15,
    BODYZONE_HEAD = 16,
    BODYZONE_COUNT = 17,
};
// True for a zone the record and the tables have (0..16).
inline int BodyZone_IsValid(int32 eZone) { return (uint32)eZone < (uint32)BODYZONE_COUNT; }

// One zone entry of a configuration table: 15 words, of which the first is the multiplier; the
// rest belong to the table's owner.
#define HUMANDAMAGE_ZONE_WORDS 15
struct HumanZoneConfig {
    float vMultiplier;
    int32 anOwner[HUMANDAMAGE_ZONE_WORDS - 1];
};
static_assert(sizeof(HumanZoneConfig) == HUMANDAMAGE_ZONE_WORDS * 4, "a zone entry is 15 words");

struct HumanDamageZone {
    float vDamage;
    float vMultiplier;  // copied from the table at reset
};

struct HumanDamage {
    float vTotal;  // saved as the human's "Damage"
    float vLimit;  // the human dies when vTotal reaches it
    const HumanZoneConfig* ptZoneConfig;  // BODYZONE_COUNT entries in zone order, or null
    HumanDamageZone atZone[BODYZONE_COUNT];
    int32 eLastZone;  // -1: none yet
    QTaskRef* ptBloodSprayRef;
    QTaskRef* ptBloodMistRef;
};

// Takes the table and the limit, resets the zones, no last zone and no effects.
void HumanDamage_Init(HumanDamage* ptDamage, const HumanZoneConfig* ptZoneConfig, float vLimit);
// Total 0; every zone 0 with its multiplier reloaded from the table (1 without a table).
void HumanDamage_Reset(HumanDamage* ptDamage);
// Releases the two effect references.
void HumanDamage_Release(HumanDamage* ptDamage);
// The table's entry of a zone; null for a zone outside 0..16 or without a table.
const HumanZoneConfig* HumanDamage_GetZoneConfig(const HumanDamage* ptDamage, int32 eZone);

// The context of "DeathZoneHitTestEvent": the death zone, the vector it gives, its position and
// its reach (the largest of its half-dimensions times its model's scale). Inside the reach the
// zone's own shape decides: its trace from the root bone to the zone's position meets a surface
// exactly when the root bone lies outside.
struct HumanDeathZoneHit {
    QTask* ptZone;
    Vector3 tVector;
    Vector3d tPosition;
    float vReach;
};
#define HUMANDAMAGE_DEATHZONE_MIN_VECTOR 50.0f
#define HUMANDAMAGE_DEATHZONE_AMOUNT 10000.0f
