// The multiplayer half of the status screen: the round timer, money, spawn cost and shop lines,
// the texts of each session mode, the radar, the scoreboard, the objective line and the network
// statistics graph, drawn each frame from the record the session fills (statusscreennet.h) and
// what the level holds (the mission, the spawn areas, the bodies). The texts come from a pool the
// screen makes once, so a frame allocates nothing.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/console.h"
#include "app/debugconsole.h"
#include "app/levelqtaskid.h"
#include "app/textgrid.h"
#include "game/options/language.h"
#include "game/game.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/humans/remote/humanremote.h"
#include "gameplay/objects/alarm/computerobject.h"
#include "gameplay/objects/level/levelflow.h"
#include "gameplay/objects/mission/netlobby.h"
#include "gameplay/objects/mission/netmission.h"
#include "gameplay/objects/mission/spawnarea.h"
#include "menus/computer/computerobjectives.h"
#include "menus/hud/statusscreen.h"
#include "menus/hud/statusscreennet.h"
#include "menus/menumanager.h"
#include "render/display.h"
#include "render/draw2d.h"
#include "render/font.h"
#include "render/qvertex.h"
#include "render/screentext.h"
#include "world/bonemodelobj.h"

static struct {
    int isNetStats = 0;
} statusscreenmp;

// Colours on the 0..128 scale.
struct StatusColour {
    float r, g, b;
};
static const StatusColour kBlue = {51.2f, 76.8f, 128.0f}, kWhite = {128.0f, 128.0f, 128.0f},
                          kDead = {128.0f, 51.2f, 38.4f}, kRed = {96.0f, 16.0f, 16.0f}, kYellow = {128.0f, 96.0f, 0.0f},
                          kGreen = {16.0f, 96.0f, 16.0f}, kGrey = {127.0f, 127.0f, 127.0f};

enum { STATUSSCREEN_LEFT = 0, STATUSSCREEN_CENTRE = TEXTGRID_ALIGN_CENTRE, STATUSSCREEN_RIGHT = TEXTGRID_ALIGN_RIGHT };

int StatusScreen_IsNetStats(void) { return statusscreenmp.isNetStats; }
void StatusScreen_SetNetStats(int isOn) { statusscreenmp.isNetStats = isOn ? 1 : 0; }

float StatusScreen_StepRadar(float vRange, int isZoomIn) {
    float v = isZoomIn ? vRange + STATUSSCREEN_RADAR_STEP : vRange - STATUSSCREEN_RADAR_STEP;
    return v < STATUSSCREEN_RADAR_MIN ? STATUSSCREEN_RADAR_MIN : v > STATUSSCREEN_RADAR_MAX ? STATUSSCREEN_RADAR_MAX : v;
}

// The radar's zoom keys are the sight's: ZoomOut (0x4000000) and ZoomIn (0x2000000), on the press.
void StatusScreen_RunMultiplayer(StatusScreen* s, uint32 nPressedFlags) {
    s->vBlinkPhase += 1.0f / 15.0f;
    if (s->vBlinkPhase > 2.0f) s->vBlinkPhase = 0.0f;
    if (s->nScoreboardTicks > 0) s->nScoreboardTicks--;
    if (s->vRadarRange < STATUSSCREEN_RADAR_MIN) s->vRadarRange = STATUSSCREEN_RADAR_MIN;
    if (nPressedFlags & 0x4000000u) s->vRadarRange = StatusScreen_StepRadar(s->vRadarRange, 0);
    if (nPressedFlags & 0x2000000u) s->vRadarRange = StatusScreen_StepRadar(s->vRadarRange, 1);
}

/*
==============================================================================
DRAWING HELPERS
==============================================================================
*/
// One line of text from the pool at whole pixels; null when the pool is used up or there is no font.
static ScreenText* StatusScreen_Text(StatusScreen* s, float x, float y, const char* zText, const StatusColour& c,
                                     int32 nAlign) {
    if (!s->ptFont || s->nTextsUsed >= STATUSSCREEN_TEXTS) return nullptr;
    ScreenText*& t = s->aptTexts[s->nTextsUsed++];
    if (!t) t = ScreenText_Create(s->ptFont, 0.0f, 0.0f, "");
    ScreenText_SetString(t, zText);
    t->nFlags = (t->nFlags & ~(TEXTGRID_ALIGN_CENTRE | TEXTGRID_ALIGN_RIGHT)) | nAlign;
    ScreenText_SetColour(t, c.r, c.g, c.b);
    ScreenText_SetPosition(t, (float)(int32)x, (float)(int32)y);
    ScreenText_Draw(t);
    return t;
}

// Within one list what is queued later lies under what came before: every frame's box is queued
// after what it frames.
static void StatusScreen_DarkBox(float x, float y, float w, float h) {
    Draw2D_RectW(x, y, w, h, 0.0f, 0.0f, 0.0f, 0.5f, QVERTEX_ALPHA, 0);
}

void StatusScreen_FreeMultiplayer(StatusScreen* s) {
    for (ScreenText*& t : s->aptTexts)
        if (t) ScreenText_Free(t), t = nullptr;
    s->nTextsUsed = 0;
    if (s->ptChatText) ScreenText_Free(s->ptChatText), s->ptChatText = nullptr;
}

void StatusScreen_SetChatLine(const char* zText) {
    if (StatusScreen* s = StatusScreen_Get()) snprintf(s->zChatLine, sizeof(s->zChatLine), "%s", zText ? zText : "");
}

void StatusScreen_SetChatColour(float vRed, float vGreen, float vBlue) {
    if (StatusScreen* s = StatusScreen_Get()) s->avChatColour[0] = vRed * 128.0f, s->avChatColour[1] = vGreen * 128.0f, s->avChatColour[2] = vBlue * 128.0f;
}

// The chat line under the main lines, in its own text (it is drawn before the pool's).
static void StatusScreen_DrawChatLine(StatusScreen* s, float W, float H) {
    if (!s->zChatLine[0] || !s->ptFont) return;
    if (!s->ptChatText) s->ptChatText = ScreenText_Create(s->ptFont, 0.0f, 0.0f, "");
    ScreenText_SetString(s->ptChatText, s->zChatLine);
    const float* c = s->avChatColour;
    if (c[0] == 0.0f && c[1] == 0.0f && c[2] == 0.0f) ScreenText_SetColour(s->ptChatText, kWhite.r, kWhite.g, kWhite.b);
    else ScreenText_SetColour(s->ptChatText, c[0], c[1], c[2]);
    ScreenText_SetPosition(s->ptChatText, (float)(int32)(0.0234375f * W), (float)(int32)(0.5f * H + 6.0f * s->vLineHeight));
    ScreenText_Draw(s->ptChatText);
}

/*
==============================================================================
RADAR
==============================================================================
*/
static Human* StatusScreen_HumanOf(QTask* ptQTask) { return reinterpret_cast<Human*>(ptQTask); }
static const Matrix3* StatusScreen_Orientation(Human* h) { return &h->tBoneDynCubeObj.tModelObj.tOrientation; }

// A world point on the radar: relative to the centre point, in the axes of the view (right,
// forward), scaled by the range and held inside the rim.
static void StatusScreen_RadarPoint(const Vector3d* ptFrom, const Matrix3* M, const Vector3d* p, float vRange,
                                    float vRadius, float* px, float* py) {
    const double d[3] = {p->vX - ptFrom->vX, p->vY - ptFrom->vY, p->vZ - ptFrom->vZ};
    double vRight = 0.0, vForward = 0.0;
    for (int r = 0; r < 3; r++) vRight += M->avM[3 * r + 0] * d[r], vForward += M->avM[3 * r + 1] * d[r];
    double x = vRight / vRange, y = vForward / vRange, l = std::sqrt(x * x + y * y);
    if (l > 1.0) x /= l, y /= l;
    *px = (float)(x * vRadius), *py = (float)(-y * vRadius);
}

static void StatusScreen_Blip(float x, float y, const StatusColour& c, float vAlpha) {
    Draw2D_RectW(x - 2.0f, y - 2.0f, 4.0f, 4.0f, c.r, c.g, c.b, vAlpha, QVERTEX_ALPHA, 0);
}

static void StatusScreen_DrawRadar(StatusScreen* s, const StatusScreenNet* n, Human* ptLocal, float W, float H) {
    const float cx = 0.91f * W + 1.0f, cy = 0.115f * H + 1.0f, vRadius = 59.0f * H / 768.0f, vHalf = 64.0f * H / 768.0f;
    // The heading arrow: the view looks up the radar.
    Draw2D_Line(cx, cy + 4.0f, 1.0f, cx, cy - 6.0f, 1.0f, kWhite.r, kWhite.g, kWhite.b, kWhite.r, kWhite.g, kWhite.b, 1.0f,
                2.0f, 0, 0);
    Vector3d tFrom;
    Matrix3 M;
    if (n->eMode == STATUSNET_MODE_SPAWN && NetLobby_GetCurrentArea()) {
        const SpawnArea* a = NetLobby_GetCurrentArea();
        tFrom = *SpawnArea_GetCameraPosition(a);
        M = *SpawnArea_GetCameraOrientation(a);
    } else if (ptLocal) {
        tFrom = *Human_GetPosition(ptLocal);
        M = *StatusScreen_Orientation(ptLocal);
    } else {
        StatusScreen_DarkBox(cx - vHalf, cy - vHalf, 2.0f * vHalf, 2.0f * vHalf);
        return;
    }
    const float vRange = s->vRadarRange;
    float x, y;
    // The C4 charge's marker for an attacker in play, pulsing yellow once a second, over
    // the other blips.
    if (n->isAttacker && n->eMode == STATUSNET_MODE_PLAY)
        if (const QTask* t = NetMission_GetBombMarker()) {
            const float vPulse = (1.0f + std::cos((float)(Level_GetTicks() % 30) * 0.2094f)) / 2.0f * 80.0f;
            StatusScreen_RadarPoint(&tFrom, &M, &reinterpret_cast<const ComputerHilight*>(t)->tPosition, vRange, vRadius,
                                    &x, &y);
            StatusScreen_Blip(cx + x, cy + y, kYellow, vPulse / 128.0f);
        }
    // Spawn areas of the local team: the defenders see all, the attackers those open at this stage.
    for (int32 i = 0; i < SpawnArea_GetCount(); i++) {
        const SpawnArea* a = SpawnArea_GetByIndex(i);
        if (!a || SpawnArea_GetTeam(a) != n->nLocalTeam) continue;
        if (n->isAttacker && !SpawnArea_IsOpenFor(a, n->nLocalTeam)) continue;
        StatusScreen_RadarPoint(&tFrom, &M, SpawnArea_GetPosition(a), vRange, vRadius, &x, &y);
        StatusScreen_Blip(cx + x, cy + y, kYellow, 1.0f);
    }
    // Team mates: white; a remote one only while in the game, and while he talks on the radio his
    // blip fades in and out over his indicator's run.
    for (int32 i = 0; i < n->nMates; i++) {
        QTask* ptHuman = n->atMates[i].ptHuman;
        Human* h = StatusScreen_HumanOf(ptHuman);
        if (!h || h == ptLocal) continue;
        float vAlpha = 1.0f;
        if (const HumanRemote* r = HumanRemote_From(ptHuman)) {
            if (!r->isInGame) continue;
            if (r->nRadioTicks > 0 && r->nRadioTicksMax > 0) {
                const double c = std::cos(r->nRadioTicks * 8.0 * 3.14159265358979 / r->nRadioTicksMax);
                vAlpha = (float)(1.0 - c * c);
            }
        }
        StatusScreen_RadarPoint(&tFrom, &M, Human_GetPosition(h), vRange, vRadius, &x, &y);
        StatusScreen_Blip(cx + x, cy + y, kWhite, vAlpha);
    }
    // The current objective's places on the map (up to two highlights), blue. A highlight whose
    // object is gone counts but leaves its place unwritten.
    if (const int32 nObjective = NetMission_GetCurrentObjective()) {
        const double vUnset = std::nan("");
        Vector3d atAt[2] = {{vUnset, vUnset, vUnset}, {vUnset, vUnset, vUnset}};
        const int32 nAt = ComputerHilight_GetPositionsByKey(nObjective, &atAt[0], &atAt[1]);
        for (int32 i = 0; i < nAt && i < 2; i++) {
            if (std::isnan(atAt[i].vX)) continue;
            StatusScreen_RadarPoint(&tFrom, &M, &atAt[i], vRange, vRadius, &x, &y);
            StatusScreen_Blip(cx + x, cy + y, kBlue, 1.0f);
        }
    }
    const int32 nLevel = (int32)((s->vRadarRange - STATUSSCREEN_RADAR_MIN) / STATUSSCREEN_RADAR_STEP + 0.5f) + 1;
    char z[96];
    snprintf(z, sizeof(z), "%s %d/%d: %dm", Language_GetText("mp/Range"), nLevel, 5, (int32)(s->vRadarRange / 4096.0f));
    StatusScreen_Text(s, 0.91f * W + vHalf, 0.115f * H + 6.0f + 77.0f * H / 768.0f, z, kWhite, STATUSSCREEN_RIGHT);
    StatusScreen_DarkBox(cx - vHalf, cy - vHalf, 2.0f * vHalf, 2.0f * vHalf);
}

// The C4 charge its carrier has with him: its picture at the right edge, above the weapon panel.
static void StatusScreen_DrawBombIcon(StatusScreen* s, float W, float H) {
    if (!s->isBombIconLoaded) return;
    const float w = Font_GetSpriteWidth(&s->tBombIcon), h = Font_GetSpriteHeight(&s->tBombIcon);
    const float x = (float)(int32)(0.984375f * W - w), y = (float)(int32)(0.85f * H - 4.0f - h);
    Draw2D_SpriteZW(0, &s->tBombIcon, x, y, kWhite.r, kWhite.g, kWhite.b, 1.0f, 0.0f, QVERTEX_ALPHA, 0);
}

/*
==============================================================================
SCOREBOARD
==============================================================================
*/
static void StatusScreen_DrawScoreboard(StatusScreen* s, const StatusScreenNet* n, float W, float H) {
    static const char* const kTeams[2] = {"ZUL", "Deviradiza"};
    const float c = 0.5f * W, vStep = s->vLineHeight + 8.0f;
    float y = 0.06f * H;
    const float y0 = y;
    char z[128];
    for (int32 nTeam = 0; nTeam < 2; nTeam++) {
        snprintf(z, sizeof(z), "%s: %d", Language_GetText("mp/Score"), n->anTeamScore[nTeam]);
        StatusScreen_Text(s, c + 0.25f * W, y, z, kWhite, STATUSSCREEN_RIGHT);
        snprintf(z, sizeof(z), "%s: %s", Language_GetText("mp/Team"), kTeams[nTeam]);
        StatusScreen_Text(s, c - 0.3f * W, y, z, kWhite, STATUSSCREEN_LEFT);
        y += vStep;
        StatusScreen_Text(s, c - 0.3f * W + 20.0f, y, Language_GetText("mp/Name"), kWhite, STATUSSCREEN_LEFT);
        StatusScreen_Text(s, c + 0.02f * W, y, Language_GetText("computer/OBJECTIVES"), kWhite, STATUSSCREEN_RIGHT);
        StatusScreen_Text(s, c + 0.14f * W, y, Language_GetText("mp/Kills/Deaths"), kWhite, STATUSSCREEN_CENTRE);
        StatusScreen_Text(s, c + 0.25f * W, y, Language_GetText("mp/Ping/PL"), kWhite, STATUSSCREEN_RIGHT);
        y += vStep;
        for (int32 i = 0; i < n->anRows[nTeam] && i < STATUSNET_MAX_PLAYERS; i++) {
            const StatusNetRow* r = &n->aatRows[nTeam][i];
            const StatusColour& k = r->eColour == STATUSNET_ROW_LOCAL  ? kBlue
                                    : r->eColour == STATUSNET_ROW_DEAD ? kDead
                                                                       : kWhite;
            ScreenText* t = StatusScreen_Text(s, c - 0.3f * W, y, r->zId, k, STATUSSCREEN_LEFT);
            const float vNameX = c - 0.3f * W + (t ? (float)ScreenText_GetMaxRowWidth(t) : 0.0f) + 20.0f;
            StatusScreen_Text(s, vNameX, y, r->zName, k, STATUSSCREEN_LEFT);
            if (r->zObjectives[0]) StatusScreen_Text(s, c + 0.02f * W, y, r->zObjectives, k, STATUSSCREEN_RIGHT);
            StatusScreen_Text(s, c + 0.14f * W, y, r->zScore, k, STATUSSCREEN_CENTRE);
            StatusScreen_Text(s, c + 0.25f * W, y, r->zPing, k, STATUSSCREEN_RIGHT);
            y += vStep;
        }
        y += vStep;
    }
    StatusScreen_DarkBox(c - 0.32f * W, y0 - 8.0f, 0.64f * W, y - y0);
}

/*
==============================================================================
NETWORK STATISTICS
==============================================================================
*/
// One row of the graph: a vertical line per packet, newer to the right, 1 pixel for 18 bytes up
// to 50 (red at the cap, yellow for a failed send).
static void StatusScreen_DrawPackets(const StatusNetPacket* at, int32 nCount, float x0, float yBase) {
    for (int32 i = 0; i < nCount; i++) {
        const StatusNetPacket* p = &at[i];
        if (p->nAgeMs < 0 || p->nAgeMs >= STATUSNET_GRAPH_MS) continue;
        const float x = x0 + 260.0f - (float)p->nAgeMs * 260.0f / (float)STATUSNET_GRAPH_MS;
        float h = (float)p->nBytes / 18.0f;
        const bool isCapped = h > 50.0f;
        if (isCapped) h = 50.0f;
        const StatusColour& k = p->isFlagged ? kYellow : isCapped ? kRed : kGreen;
        Draw2D_Rect(x, yBase - h, 1.0f, h, k.r, k.g, k.b, 0, 0);
    }
}

static void StatusScreen_DrawNetStats(StatusScreen* s, const StatusScreenNet* n, float W) {
    const float x0 = W - 293.0f;
    char z[64];
    StatusScreen_DrawPackets(n->aatPackets[0], n->anPackets[0], x0, 60.0f);
    snprintf(z, sizeof(z), "%.1f kBps IN", (double)n->vInRate);
    StatusScreen_Text(s, x0, 62.0f, z, kWhite, STATUSSCREEN_LEFT);
    StatusScreen_DrawPackets(n->aatPackets[1], n->anPackets[1], x0, 130.0f);
    snprintf(z, sizeof(z), "%.1f - %.1f kBps OUT", (double)n->vOutRate, (double)n->vOutPeak);
    StatusScreen_Text(s, x0, 132.0f, z, kWhite, STATUSSCREEN_LEFT);
    StatusScreen_Text(s, x0, 146.0f, n->zFps, kWhite, STATUSSCREEN_LEFT);
    StatusScreen_DarkBox(x0 - 4.0f, 4.0f, 268.0f, 160.0f);
}

void StatusScreen_FormatMapChange(int32 nTicks, char* zOut, int32 nSize) {
    const int32 nSeconds = nTicks / 30, m = nSeconds / 60, n = nSeconds % 60;
    snprintf(zOut, (size_t)nSize, "Until map change: %d minute%s, %d second%s", m, m == 1 ? "" : "s", n, n == 1 ? "" : "s");
}

/*
==============================================================================
THE FRAME
==============================================================================
*/
static void StatusScreen_DrawModeLines(StatusScreen* s, const StatusScreenNet* n, float W, float H) {
    char z[192];
    const float c = 0.5f * W;
    switch (n->eMode) {
    case STATUSNET_MODE_SPECTATE:
        if (!n->zSpectated[0]) break;  // nobody followed: the lines stay empty
        snprintf(z, sizeof(z), "%s %s\n", Language_GetText("mp/Spectating"), n->zSpectated);
        StatusScreen_Text(s, c, 0.67f * H, z, kGreen, STATUSSCREEN_CENTRE);
        StatusScreen_Text(s, c, 0.7f * H, Language_GetText("mp/switchplayer"), kGrey, STATUSSCREEN_CENTRE);
        StatusScreen_Text(s, c, 0.73f * H, Language_GetText("mp/switchview"), kGrey, STATUSSCREEN_CENTRE);
        break;
    case STATUSNET_MODE_SPAWN: {
        if (s->isScoreboardShown) break;
        const SpawnArea* a = NetLobby_GetCurrentArea();
        snprintf(z, sizeof(z), "%s [%d] - %s [%d]", Language_GetText("Objective"), NetMission_GetCurrentObjective(),
                 Language_GetText("mp/Spawn Area"), a ? SpawnArea_GetNumber(a) : 0);
        StatusScreen_Text(s, c, 0.45f * H, z, kYellow, STATUSSCREEN_CENTRE);
        StatusScreen_Text(s, c, 0.55f * H, Language_GetText("mp/selectspawn"), kWhite, STATUSSCREEN_CENTRE);
        StatusScreen_Text(s, c, 0.58f * H, Language_GetText("mp/presscancel"), kWhite, STATUSSCREEN_CENTRE);
        break;
    }
    case STATUSNET_MODE_DEAD:
        StatusScreen_Text(s, c, 0.45f * H, Language_GetText("mp/YouDied"), kYellow, STATUSSCREEN_CENTRE);
        StatusScreen_Text(s, c, 0.55f * H, Language_GetText("mp/gotospec"), kWhite, STATUSSCREEN_CENTRE);
        break;
    default:
        break;
    }
}

int32 StatusScreen_WrapText(const Font* ptFont, const char* zText, float vWidth, char (*azLines)[STATUSSCREEN_LINE],
                            int32 nLines) {
    int32 nUsed = 0;
    if (!ptFont || !zText || nLines <= 0) return 0;
    char* zLine = nullptr;
    const char* p = zText;
    while (*p) {
        if (*p == ' ') {
            p++;
            continue;
        }
        if (*p == '\n') {  // a break of the text's own: the next word starts a line
            p++;
            zLine = nullptr;
            continue;
        }
        size_t nWord = strcspn(p, " \n");
        if (zLine) {
            // The word on the open line, behind a space, when the line stays within the width.
            char zTry[STATUSSCREEN_LINE];
            snprintf(zTry, sizeof(zTry), "%s %.*s", zLine, (int)nWord, p);
            if ((float)Font_GetTextWidth(zTry, ptFont) <= vWidth && strlen(zTry) + 1 < sizeof(zTry)) {
                memcpy(zLine, zTry, strlen(zTry) + 1);
                p += nWord;
                continue;
            }
        }
        if (nUsed == nLines) break;  // no line left: the rest is not shown
        zLine = azLines[nUsed++];
        snprintf(zLine, STATUSSCREEN_LINE, "%.*s", (int)nWord, p);  // a word wider than a line stands alone
        p += nWord;
    }
    return nUsed;
}

// The mission briefing over a dark box: the mission's name, the description's heading and its
// text in eight lines, the two teams' objective boxes with their first three objectives (two lines
// each; the local player's own team's texts on his team's side), and the fire hint.
static void StatusScreen_DrawBriefing(StatusScreen* s, const StatusScreenNet* n, float W, float H) {
    static char aazLines[8][STATUSSCREEN_LINE];
    const float c = 0.5f * W, vLine = s->vLineHeight;
    char zKey[48];
    snprintf(zKey, sizeof(zKey), "Mission %02d Name", Game_nMission);
    StatusScreen_Text(s, c, 0.1f * H, Language_GetText(zKey), kGrey, STATUSSCREEN_CENTRE);
    StatusScreen_Text(s, c, 0.85f * H, Language_GetText("mp/pressfire"), kGrey, STATUSSCREEN_CENTRE);
    const StatusColour kDesc = {115.2f, 115.2f, 128.0f};
    StatusScreen_Text(s, c - 290.0f, 0.16f * H, Language_GetText("mp/missiondesc"), kDesc, STATUSSCREEN_LEFT);
    snprintf(zKey, sizeof(zKey), "Mission %02d Desc", Game_nMission);
    const int32 nDesc = StatusScreen_WrapText(s->ptFont, Language_GetText(zKey), 549.0f, aazLines, 8);
    for (int32 i = 0; i < nDesc; i++)
        StatusScreen_Text(s, c - 275.0f, 0.16f * H + 4.0f + (float)(i + 1) * vLine, aazLines[i], kDesc, STATUSSCREEN_LEFT);
    // The objective boxes: team 0's on the left, team 1's on the right.
    const float yTop = 0.5f * H, yFirst = yTop + vLine + 6.0f, vEach = 2.0f * vLine + 6.0f;
    const float yEnd = yFirst + 3.0f * vEach;
    static const char* const kHeadings[2] = {"mp/zulobj", "mp/conobj"};
    const float axLeft[2] = {c - 305.0f, c};
    for (int32 nSide = 0; nSide < 2; nSide++) {
        const float x = axLeft[nSide] + 10.0f;
        StatusScreen_Text(s, x, yTop, Language_GetText(kHeadings[nSide]), kWhite, STATUSSCREEN_LEFT);
        const bool isOwn = nSide == (n->nLocalTeam == 1 ? 1 : 0);
        for (int32 k = 0; k < 3; k++) {
            const ComputerObjective* o =
                isOwn ? DefineComputerObjective_GetObjective(k) : DefineComputerObjective_GetOtherObjective(k);
            if (!o || !o->zTextKey[0]) continue;
            char zText[LANGUAGE_TEXT_SIZE + 16];
            snprintf(zText, sizeof(zText), "%d. %s", (int)(k + 1), Language_GetText(o->zTextKey));
            const int32 nUsed = StatusScreen_WrapText(s->ptFont, zText, 269.0f, aazLines, 2);
            for (int32 i = 0; i < nUsed; i++)
                StatusScreen_Text(s, x, yFirst + (float)k * vEach + (float)i * vLine, aazLines[i], kDesc,
                                  STATUSSCREEN_LEFT);
        }
        StatusScreen_DarkBox(axLeft[nSide], yTop - 6.0f, 305.0f, yEnd - yTop + 6.0f);
    }
    StatusScreen_DarkBox(c - 300.0f, 0.08f * H, 600.0f, 0.8f * H);
}

void StatusScreen_DrawMultiplayer(StatusScreen* s, const StatusScreenNet* n, int isInView, int isScoreKey) {
    const DisplayMode* ptMode = Display_GetMode();
    const float W = ptMode ? (float)ptMode->nWidth : 640.0f, H = ptMode ? (float)ptMode->nHeight : 480.0f;
    s->nTextsUsed = 0;
    StatusScreen_DrawChatLine(s, W, H);
    char z[192];
    const int32 eMode = n->eMode;
    HumanPlayer* ptPlayer = HumanPlayer_GetCurrent();
    Human* ptLocal = ptPlayer ? &ptPlayer->tHuman : nullptr;
    if (isInView) {
        const LevelFlow* ptFlow = LevelFlow_Get();
        if (ptFlow && ptFlow->vMaxPlayTime > 0.0f) {
            StatusScreen_FormatMapChange(LevelFlow_GetRemainingTicks(), z, (int32)sizeof(z));
            StatusScreen_Text(s, 0.5f * W, 0.91f * H, z, kWhite, STATUSSCREEN_CENTRE);
        }
        if (NetMission_IsWarmup())
            snprintf(z, sizeof(z), "%s: %02d", Language_GetText("mp/Countdown"), NetMission_GetWarmupSecondsLeft());
        else
            NetMission_GetTimeText((int32)sizeof(z), z);
        StatusScreen_Text(s, 0.5f * W, 0.91f * H, z, kWhite, STATUSSCREEN_CENTRE);
        const bool isPlaying = eMode == STATUSNET_MODE_SHOP || eMode == STATUSNET_MODE_RADIO ||
                               eMode == STATUSNET_MODE_WARMUP || eMode == STATUSNET_MODE_PLAY;
        if (eMode != STATUSNET_MODE_BRIEFING && (eMode == STATUSNET_MODE_SPAWN || (isPlaying && !n->isLocalDead))) {
            StatusScreen_DrawRadar(s, n, ptLocal, W, H);
            if (n->isBombCarrier) StatusScreen_DrawBombIcon(s, W, H);
        }
        snprintf(z, sizeof(z), "$%d", n->nMoney);
        StatusScreen_Text(s, 0.0234375f * W, 0.3f * H, z, kWhite, STATUSSCREEN_LEFT);
        const bool isTooDear = n->isLocalPlayer && n->isLocalDead && n->nSpawnCost > n->nMoney;
        if (!n->isLocalPlayer)
            snprintf(z, sizeof(z), "?NO PLAYER");
        else if (!n->isLocalDead)
            snprintf(z, sizeof(z), "%s", Language_GetText("mp/PLAYERALIVE"));
        else if (n->nSpawnCost == 0)
            snprintf(z, sizeof(z), "%s", Language_GetText("mp/SPAWNFREE"));
        else
            snprintf(z, sizeof(z), "%s: %d", Language_GetText("mp/SPAWNCOST"), n->nSpawnCost);
        StatusScreen_Text(s, 0.0234375f * W, 0.3375f * H, z, isTooDear ? kRed : kBlue, STATUSSCREEN_LEFT);
        if (n->isShopOpen && eMode == STATUSNET_MODE_PLAY)
            StatusScreen_Text(s, 0.0234375f * W, 0.375f * H, Language_GetText("mp/SHOPOPEN"), kWhite, STATUSSCREEN_LEFT);
        if (eMode == STATUSNET_MODE_OVER) {
            StatusScreen_Text(s, 0.5f * W, 0.44f * H, Language_GetText(n->isMapOver ? "mp/MapFinished" : "mp/RoundFinished"),
                              kWhite, STATUSSCREEN_CENTRE);
            StatusScreen_Text(s, 0.5f * W, 0.44f * H + 30.0f,
                              Language_GetText(n->isMapOver ? "mp/NextMap" : "mp/RestartingMap"), kWhite,
                              STATUSSCREEN_CENTRE);
        }
        if (eMode == STATUSNET_MODE_BRIEFING) StatusScreen_DrawBriefing(s, n, W, H);
        else StatusScreen_DrawModeLines(s, n, W, H);
    }
    // The scoreboard: its key held, or after a round once the hold ran out. The menus rest while it
    // is up and come back as they were when it goes.
    // The graph goes first so that it lies over the scoreboard, which may reach under it.
    if (statusscreenmp.isNetStats) StatusScreen_DrawNetStats(s, n, W);
    const int isShown = isScoreKey || (eMode == STATUSNET_MODE_OVER && s->nScoreboardTicks == 0);
    if (isShown) {
        StatusScreen_Text(s, 0.5f * W, 0.01f * H, n->zMapState, kGreen, STATUSSCREEN_CENTRE);
        StatusScreen_DrawScoreboard(s, n, W, H);
    }
    s->isScoreboardShown = isShown;
    const int isPark = isShown || s->zChatLine[0];
    if (isPark && !s->isMenusParked) MenuManager_Suspend();
    if (!isPark && s->isMenusParked) MenuManager_Resume();
    s->isMenusParked = isPark;
    const bool isRoundLeft = NetMission_GetRoundSecondsLeft() > 0;
    if (isRoundLeft && ((isShown && eMode != STATUSNET_MODE_SELECTTEAM && eMode != STATUSNET_MODE_OVER &&
                         eMode != STATUSNET_MODE_BRIEFING) ||
                        eMode == STATUSNET_MODE_SPAWN)) {
        char zTags[96] = "", zCurrent[128] = "";
        ComputerObjectives_GetMessagePrefix(zTags, (int32)sizeof(zTags), zCurrent);
        snprintf(z, sizeof(z), "%s %d: %s", Language_GetText("Objective"), NetMission_GetCurrentObjective(), zTags);
        StatusScreen_Text(s, 0.5f * W, 0.955f * H, z, kWhite, STATUSSCREEN_CENTRE);
    }
}

/*
==============================================================================
THE "netstats" COMMAND
==============================================================================
*/
static void StatusScreen_NetStatsCommand(int32 nArgs, char** azArgs, void*) {
    if (nArgs >= 2) {
        const int32 n = atoi(azArgs[1]);
        if (n == 0 || n == 1) StatusScreen_SetNetStats(n);
    }
    char z[32];
    snprintf(z, sizeof(z), "netstats %d\n", statusscreenmp.isNetStats);
    DebugConsole_Print(z);
}

void StatusScreen_RegisterMultiplayer(void) {
    Console_AddGlobalCommand("netstats", "[0|1]", "Show the network statistics graph.", StatusScreen_NetStatsCommand, nullptr);
}

void StatusScreen_UnregisterMultiplayer(void) {
    Console_RemoveGlobalCommand("netstats");
    statusscreenmp.isNetStats = 0;
}
