// The request "CreateBulletHole": a decal on the surface a trace met. Explosions send it for their
// scorch mark, blood for its splashes and stains; the decal module answers it on the surfaces that
// take decals. The record lives on the sender's stack and is valid only during the call.
#pragma once

#include "base/qtypes.h"

struct GameTexture;
struct QTask;
struct TraceResult;

struct BulletHoleRequest {
    const TraceResult* ptHit;  // the surface met; its first field is the hit task
    int32 nFlags;              // 0 for an ordinary decal
    GameTexture* ptTexture;
    float vHalfSize;           // half the side of the decal, world units
};

// The "CreateBulletHole" event, made on first use.
uint16 BulletHole_GetCreateEvent(void);
// 1 when the task's type answers "CreateBulletHole".
int BulletHole_IsAccepted(QTask* ptQTask);
// Sends the request to the hit task when its type takes decals; 1 when it was sent.
int BulletHole_Request(const BulletHoleRequest* ptRequest);
