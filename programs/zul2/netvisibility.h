// Whether one player sees another: the session's visibility test (net/netgameslots.h), which sets
// the rate at which the server sends a player the others' positions (near rate for those in
// view) and the rate at which a client sends its own.
#pragma once

struct NetworkClient;

// The viewer sees the other player: both bodies are in the world and the other stands within the
// near range, or within the far range (divided by the view's tangent while the viewer zooms) and
// inside the viewer's screen; a player who watches the viewer is always seen. Ranges in world units.
int NetVisibility_IsPlayerVisible(NetworkClient* ptViewer, NetworkClient* ptOther, float vNear, float vFar);
// Whether a point (world units) lies in the screen of a body's eye at the given position, yaw and
// pitch (radians; the body faces +y at yaw 0, pitch up positive), with that horizontal view
// tangent and aspect correction (4 height / 3 width).
int NetVisibility_IsInView(const double avEye[3], float vYaw, float vPitch, float vTangent, float vAspect,
                           const double avPoint[3]);
