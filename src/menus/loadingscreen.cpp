// The loading screen record: built by LoadingScreen_Show (picture, fonts, status line, tips),
// drawn and presented whole by LoadingScreen_Draw at each step of a level load, freed by its
// creator. A step total of 0 draws an empty bar instead of dividing by it.
#include "menus/loadingscreen.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "app/appslots.h"
#include "app/textgrid.h"
#include "base/appcontext.h"
#include "base/error.h"
#include "base/file.h"
#include "base/mem.h"
#include "base/resource.h"
#include "game/missionlist.h"
#include "menus/hintsscreen.h"
#include "render/display.h"
#include "render/draw2d.h"
#include "render/font.h"
#include "render/qvertex.h"
#include "render/screentext.h"

// Builds the record in LoadingScreen_Show, then redraws one full frame per call while a level
// loads. Advance and Print change the record and call Draw, which takes its measures from
// LoadingScreen_GetLayout, queues the parts from front to back, renders and swaps. Parts that
// could not or need not be made stay null, and both Draw and Free test for that. The network mode
// decides whether the title exists and whether Print does anything. Packs are loaded just long
// enough to build the parts that need them.
#define LOADINGSCREEN_PACK "LOCAL:menusystem/loadingscreen.res"
#define LOADINGSCREEN_LANGUAGE_PACK "LANGUAGE:menusystem.res"
#define LOADINGSCREEN_TEXT_DRAW_FLAG 0x40000000
#define LOADINGSCREEN_BOX_FLAGS 0x80000

// The loading-screen font of a name under "common/fonts/", with the suffix of the display's width.
static void LoadingScreen_FontName(const char* zSuffix, char* zOut, int32 nSize) {
    // The widest font set that still fits the display is taken: a width of 1152 with the suffix
    // "small" gives loadfontsmall1024.fnt, and any width below 800 gives the 640 set.
    int32 nWidth = Display_GetMode()->nWidth;
    const char* zResolution = nWidth >= 1280 ? "1280" : nWidth >= 1024 ? "1024" : nWidth >= 800 ? "800" : "640";
    snprintf(zOut, (size_t)nSize, "LOCAL:common/fonts/loadfont%s%s.fnt", zSuffix, zResolution);
}

// A pack made available: used as it is when loaded, else read and parsed (fatal when it cannot
// be read). Returns 1 when this call loaded it.
static int LoadingScreen_LoadPack(const char* zPath) {
    Resource* ptResource = nullptr;
    // Answering 0 tells the caller that the pack was there before, so it must not unload it;
    // somebody else may still be using it.
    if (Resource_Find(zPath, &ptResource)) return 0;
    int32 nSize = 0;
    void* pxData = File_Exists(zPath) ? File_Load(zPath, &nSize) : nullptr;
    if (!pxData) Error_FatalExit("Failed to load resource: '%s'", zPath);
    Resource_ParseFile(zPath, pxData, nSize);
    return 1;
}

static int LoadingScreen_IsMultiplayer(void) { return App_GetNetworkMode() == 1; }

LoadingScreen* LoadingScreen_Show(int32 nStepsTotal, int32 nMissionId, int32 isWithHints) {
    LoadingScreen* ptScreen = (LoadingScreen*)MEM_ALLOC((int32)sizeof(LoadingScreen), 4);
    // Cleared so that every part not made below stays null, which is how Draw and Free know to
    // skip it. Mission 0 gets just the bar and the status line.
    memset(ptScreen, 0, sizeof(*ptScreen));
    int32 nW = Display_GetMode()->nWidth, nH = Display_GetMode()->nHeight;
    RenderView_Init(&ptScreen->tView, 1);
    RenderViewRect tRect = {0.0f, 0.0f, (float)nW, (float)nH};
    RenderView_SetViewport(&ptScreen->tView, &tRect);
    ptScreen->nStepsTotal = nStepsTotal;
    ptScreen->nSteps = 0;
    char zFont[FILE_MAXPATH];
    if (nMissionId != 0) {
        int isPackOurs = LoadingScreen_LoadPack(LOADINGSCREEN_PACK);
        char zPicture[FILE_MAXPATH];
        // The number is padded to two digits, so mission 3 looks for loading03.jpg. It may lie in
        // a loaded pack or as a plain file; the general picture is used when neither has it.
        snprintf(zPicture, sizeof(zPicture), "LOCAL:menusystem/loading%02d.jpg", nMissionId);
        Resource* ptFound = nullptr;
        if (!Resource_Find(zPicture, &ptFound) && !File_Exists(zPicture))
            snprintf(zPicture, sizeof(zPicture), "%s", "LOCAL:menusystem/loading.jpg");
        ptScreen->ptPicture = ScreenImage_Load(zPicture);
        // The pack has to stay loaded until the picture has been searched for and read from it,
        // and it goes away only if this call brought it in.
        if (isPackOurs) Resource_Unload(LOADINGSCREEN_PACK);
        if (isWithHints) {
            int isLanguageOurs = LoadingScreen_LoadPack(LOADINGSCREEN_LANGUAGE_PACK);
            LoadingScreen_FontName("small", zFont, sizeof(zFont));
            // The x given here is provisional, as Draw centres the tips on each frame. The y,
            // three quarters down the display, is kept.
            ptScreen->ptHints = HintsScreen_New(zFont, nullptr, 0.05f * (float)nW, 0.75f * (float)nH, nMissionId);
            if (isLanguageOurs) Resource_Unload(LOADINGSCREEN_LANGUAGE_PACK);
        }
        const Mission* ptMission = Mission_Find(nMissionId);
        if (LoadingScreen_IsMultiplayer() && ptMission) {
            const char* zName = ptMission->zName;
            char zUpper[256];
            size_t i = 0;
            // The name is cut at 255 characters to leave room for the ending zero. The cast to
            // unsigned char is needed because toupper is undefined for negative values other than
            // EOF.
            for (; zName[i] && i < sizeof(zUpper) - 1; i++) zUpper[i] = (char)toupper((unsigned char)zName[i]);
            zUpper[i] = 0;
            LoadingScreen_FontName("big", zFont, sizeof(zFont));
            ptScreen->ptBigFont = FontCache_Get(zFont);
            if (!ptScreen->ptBigFont) FontCache_ReleaseByName(zFont);  // the cache counted the miss
            if (ptScreen->ptBigFont) {
                ptScreen->ptTitleText = ScreenText_Create(ptScreen->ptBigFont, 0.5f * (float)nW, 0.2f * (float)nH, zUpper);
                ptScreen->ptTitleText->nFlags |= 0x80;
            }
        }
    }
    LoadingScreen_FontName("small", zFont, sizeof(zFont));
    ptScreen->ptSmallFont = FontCache_Get(zFont);
    if (!ptScreen->ptSmallFont) FontCache_ReleaseByName(zFont);  // the cache counted the miss
    if (ptScreen->ptSmallFont) {
        ptScreen->ptStatusText = ScreenText_Create(ptScreen->ptSmallFont, 20.0f, 0.92f * (float)nH, "");
        ScreenText_SetColour(ptScreen->ptStatusText, 128.0f, 128.0f, 128.0f);
    }
    // Frames are presented before returning, so the screen is already visible when the caller
    // starts the first load step.
    for (int i = 0; i < 3; i++) LoadingScreen_Draw(ptScreen);
    return ptScreen;
}

// nSteps is added to the count, not set as the new count. Nothing clamps the sum, so the steps of
// a load should add up to no more than the total given to Show, or the fill grows wider than the
// bar.
void LoadingScreen_Advance(LoadingScreen* ptScreen, int32 nSteps) {
    if (!ptScreen) return;
    ptScreen->nSteps += nSteps;
    LoadingScreen_Draw(ptScreen);
}

// Outside multiplayer this neither changes the text nor presents a frame.
void LoadingScreen_Print(LoadingScreen* ptScreen, const char* zText) {
    if (!ptScreen || !LoadingScreen_IsMultiplayer()) return;
    if (ptScreen->ptStatusText) ScreenText_SetString(ptScreen->ptStatusText, zText);
    for (int i = 0; i < 3; i++) LoadingScreen_Draw(ptScreen);
}

// Takes components from 0 to 1 and scales them to the 0 to 128 range of the text, so 0.5 becomes
// 64. The new colour shows at the next Draw.
void LoadingScreen_SetTextColour(LoadingScreen* ptScreen, float vRed, float vGreen, float vBlue) {
    if (!ptScreen || !ptScreen->ptStatusText) return;
    ScreenText_SetColour(ptScreen->ptStatusText, vRed * 128.0f, vGreen * 128.0f, vBlue * 128.0f);
}

// Pure arithmetic on the given size. At 1024 by 768 the bar is 819.2 wide and starts at x 102.4, y
// 733.44; with 5 of 20 steps done the fill is 204.8. The status position is cut to whole pixels,
// here 112 and 706.
void LoadingScreen_GetLayout(const LoadingScreen* ptScreen, int32 nWidth, int32 nHeight, LoadingScreenLayout* ptLayout) {
    float W = (float)nWidth, H = (float)nHeight;
    ptLayout->vBarX = (W - 0.8f * W) * 0.5f;
    ptLayout->vBarY = 0.92f * H + 0.035f * H;
    ptLayout->vBarWidth = 0.8f * W;
    ptLayout->vBarHeight = 0.02f * H;
    // A screen made with no steps shows an empty bar: there is nothing to divide by.
    ptLayout->vFillWidth =
        ptScreen->nStepsTotal != 0 ? (float)ptScreen->nSteps * (0.8f * W) / (float)ptScreen->nStepsTotal : 0.0f;
    ptLayout->vStatusX = (float)(int32)(0.01f * W + (W - 0.8f * W) * 0.5f);
    ptLayout->vStatusY = (float)(int32)(0.92f * H);
}

// Callers add the box after the text it backs, which puts it underneath.
static void LoadingScreen_Box(float vX, float vY, float vWidth, float vHeight) {
    Draw2D_RectW(vX, vY, vWidth, vHeight, 0.0f, 0.0f, 0.0f, 0.5f, LOADINGSCREEN_BOX_FLAGS, 0);
}

void LoadingScreen_Draw(LoadingScreen* ptScreen) {
    if (!ptScreen) return;
    int32 nW = Display_GetMode()->nWidth, nH = Display_GetMode()->nHeight;
    float W = (float)nW, H = (float)nH;
    ScreenImage* ptPicture = ptScreen->ptPicture;
    if (ptPicture) {
        ptPicture->vRed = ptPicture->vGreen = ptPicture->vBlue = 128.0f;
        int32 nPicW = TextGrid_GetMaxRowWidth(ptPicture->ptGrid), nPicH = TextGrid_GetHeight(ptPicture->ptGrid);
        ptPicture->vX = (float)((nW - nPicW) / 2);
        ptPicture->vY = (float)((nH - nPicH) / 2);
    }
    // Without a usable display nothing is queued or presented, so Show, Advance and Print can
    // still be called on a dedicated server.
    if (!AppContext_IsDisplayEnabled() || AppContext_IsDedicatedServer() || !Display_IsSet()) return;
    uint8 nRed, nGreen, nBlue;
    // The clear colour belongs to the display, not to this screen, so it is put back as soon as
    // the black clear is done.
    Display_GetClearColour(&nRed, &nGreen, &nBlue);
    Display_SetClearColour(0, 0, 0);
    Display_Clear();
    Display_SetClearColour(nRed, nGreen, nBlue);
    RenderQueue_Reset();
    RenderView* ptView = &ptScreen->tView;
    RenderViewRect tRect = {0.0f, 0.0f, W, H};
    // Set again on each frame from the current mode, so that the view and the layout below agree
    // on the size.
    RenderView_SetViewport(ptView, &tRect);
    RenderQueue_InitLists(ptView->ptLists, ptView->nLists);
    RenderView_Queue(ptView, 1);
    // Nodes are linked at the head of their list: what is added last is drawn first, so the parts
    // that lie on top are added first.
    LoadingScreenLayout tLayout;
    LoadingScreen_GetLayout(ptScreen, nW, nH, &tLayout);
    // Tips and score.
    float vTop = 0.0f, vGap = 0.0f, vExtent = 0.0f;
    HintsScreen* ptHints = ptScreen->ptHints;
    if (ptHints) {
        vTop = ptHints->vY;
        // vGap and vExtent are still 0 here, so y stays as it was and only x changes: tips 400
        // wide on a 1024 display go to x 312.
        HintsScreen_SetPosition(0.5f * W - 0.5f * ptHints->vWidth, vTop + vGap + vExtent);
        vExtent = ptHints->vHeight + vExtent + vGap;
        HintsScreen_Draw(ptHints);
    }
    // The box reaches 5% of the height above and below the tips. At 768 high, tips at y 576 that
    // are 60 high get a box from 537.6 to 674.4.
    if (vExtent != 0.0f) LoadingScreen_Box(0.025f * W, vTop - 0.05f * H, W - 2.0f * 0.025f * W, 2.0f * 0.05f * H + vExtent);
    // The multiplayer title.
    if (LoadingScreen_IsMultiplayer() && ptScreen->ptTitleText) {
        float vTextW = (float)ScreenText_GetWidth(ptScreen->ptTitleText);
        float vTextH = (float)ScreenText_GetHeight(ptScreen->ptTitleText);
        ScreenText_Draw(ptScreen->ptTitleText);
        LoadingScreen_Box(0.5f * W - 0.6f * vTextW, 0.2f * H - 0.15f * vTextH, 1.2f * vTextW, 1.4f * vTextH);
    }
    // The status line and its box.
    if (ptScreen->ptStatusText) {
        ScreenText* ptText = ptScreen->ptStatusText;
        // The grid is drawn directly at the layout's position, so the position given when the text
        // was created plays no part. The extra flag is added for this call and is not stored in
        // the text.
        TextGrid_Draw(ptText->ptGrid, tLayout.vStatusX, tLayout.vStatusY, ptText->vRed, ptText->vGreen, ptText->vBlue,
                      ptText->vScale, ptText->vZ, ptText->nFlags | LOADINGSCREEN_TEXT_DRAW_FLAG, ptText->vAlpha,
                      ptText->nList);
        int32 nWidest = TextGrid_GetMaxRowWidth(ptText->ptGrid);
        // An empty status line has width 0 and gets no box.
        if (nWidest != 0)
            LoadingScreen_Box(tLayout.vBarX, 0.92f * H - 0.005f * H, 0.01f * W + 0.01f * W + (float)nWidest,
                              2.0f * 0.005f * H + (float)TextGrid_GetHeight(ptText->ptGrid));
    }
    // The bar: its fill over its background.
    Draw2D_Rect(tLayout.vBarX, tLayout.vBarY, tLayout.vFillWidth, tLayout.vBarHeight, 128.0f, 0.0f, 0.0f, 0, 0);
    Draw2D_Rect(tLayout.vBarX, tLayout.vBarY, tLayout.vBarWidth, tLayout.vBarHeight, 38.4f, 12.8f, 12.8f, 0, 0);
    // Added last, so it lies behind all the other parts.
    if (ptPicture) ScreenImage_DrawStretched(ptPicture, 0.0f, 0.0f, W, H, 0);
    Display_RenderFrame();
    Display_Swap();
}

// Each text is freed before the font it was created with. The tips are a task and go through
// QTask_Delete, and the record itself goes last because the other calls read their pointers from
// it.
void LoadingScreen_Free(LoadingScreen* ptScreen) {
    if (!ptScreen) return;
    RenderView_Free(&ptScreen->tView);
    if (ptScreen->ptPicture) ScreenImage_Free(ptScreen->ptPicture);
    if (ptScreen->ptStatusText) ScreenText_Free(ptScreen->ptStatusText);
    if (ptScreen->ptSmallFont) FontCache_Release(ptScreen->ptSmallFont);
    if (ptScreen->ptTitleText) ScreenText_Free(ptScreen->ptTitleText);
    if (ptScreen->ptBigFont) FontCache_Release(ptScreen->ptBigFont);
    if (ptScreen->ptHints) QTask_Delete(&ptScreen->ptHints->tQTask);
    Mem_Free(ptScreen);
}
