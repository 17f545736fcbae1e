// Squad voices: the 19 lines with their four variants, the picker (who speaks, whether, which
// variant and which of the two voices) and each squad's table of lines playing. The repeat guard
// is per line and shared by all squads: the level clock when the line was last started.
#include <cstdio>

#include "app/levelqtaskid.h"
#include "gameplay/ai/actions/aimovelook.h"
#include "gameplay/ai/brain/humanai.h"
#include "gameplay/ai/squad/aisquad.h"
#include "gameplay/objects/level/levelflow.h"

// A line started at tick 1000 is refused up to tick 1149 and may start again at 1150, for
// whichever squad asks.
#define AISQUAD_VOICE_REPEAT 150  // ticks before a line may be heard again

// Indexed by the voice number, then by variant. Every row fills all four variants, so two random
// bits always land on a name; a line with three recordings repeats one, as GV_05 does in two of
// four picks.
static const struct {
    const char* azVariant[4];
    uint8 isCompany;  // not spoken by a one-member squad
} aisquad_atVoices[AISQUAD_VOICES] = {
    {{"GV_01", "GV_02", "GV_01", "GV_02"}, 1}, {{"GV_05", "GV_06", "GV_07", "GV_05"}, 1},
    {{"GV_11", "GV_11", "GV_11", "GV_11"}, 1}, {{"GV_13", "GV_13", "GV_13", "GV_13"}, 1},
    {{"GV_15", "GV_16", "GV_17", "GV_15"}, 0}, {{"GV_19", "GV_19", "GV_19", "GV_19"}, 1},
    {{"GV_26", "GV_27", "GV_26", "GV_27"}, 0}, {{"GV_30", "GV_31", "GV_30", "GV_31"}, 0},
    {{"GV_34", "GV_35", "GV_36", "GV_34"}, 0}, {{"GV_40", "GV_41", "GV_40", "GV_41"}, 0},
    {{"GV_47", "GV_48", "GV_47", "GV_48"}, 0}, {{"GV_62", "GV_63", "GV_64", "GV_66"}, 1},
    {{"GV_75", "GV_76", "GV_75", "GV_76"}, 1}, {{"GV_80", "GV_81", "GV_82", "GV_80"}, 0},
    {{"GV_84", "GV_84", "GV_84", "GV_84"}, 1}, {{"GV_49", "GV_49", "GV_49", "GV_49"}, 0},
    {{"GV_87", "GV_88", "GV_89", "GV_90"}, 0}, {{"GV_91", "GV_92", "GV_93", "GV_94"}, 0},
    {{"GV_60", "GV_60", "GV_60", "GV_60"}, 0},
};

// 0 stands for no start on record, which AISquad_PlayVoice takes as free to play whatever the
// clock says.
static int32 aisquad_anVoiceTimer[AISQUAD_VOICES];

// Needed whenever the level clock starts over: a stamp of 9000 against a new tick of 20 gives
// -8980, which is below the repeat limit and would keep the line silent.
void AISquad_ResetVoiceTimers(void) {
    for (int32& n : aisquad_anVoiceTimer) n = 0;
}

// The unsigned cast catches negative numbers with the same comparison, -1 becoming a huge value.
// An unknown voice answers 0, just like a line that was never started.
int32 AISquad_GetVoiceTimer(int32 eVoice) { return (uint32)eVoice < AISQUAD_VOICES ? aisquad_anVoiceTimer[eVoice] : 0; }

void AISquad_ResetVoiceTimer(int32 eVoice) {
    if ((uint32)eVoice < AISQUAD_VOICES) aisquad_anVoiceTimer[eVoice] = 0;
}

int AISquad_IsCompanyVoice(int32 eVoice) { return (uint32)eVoice < AISQUAD_VOICES && aisquad_atVoices[eVoice].isCompany; }

// Joins the recording and the speaker's voice: variant GV_05 with voice 2 gives "GV_05_02".
void AISquad_GetVoiceName(int32 eVoice, int32 nVariant, int32 nSpeakerVoice, char* zOut, int32 nOutSize) {
    // A voice or variant out of range yields an empty string, written only when the buffer has
    // room for its terminator.
    if ((uint32)eVoice >= AISQUAD_VOICES || (uint32)nVariant >= 4) {
        if (nOutSize > 0) zOut[0] = 0;
        return;
    }
    snprintf(zOut, (size_t)nOutSize, "%s_%02d", aisquad_atVoices[eVoice].azVariant[nVariant], (int)nSpeakerVoice);
}

// 1 or 2: the digit sum of the brain's level task id (or of its place in memory without one).
static int32 AISquad_SpeakerVoice(HumanAI* ptSpeaker) {
    const int32 nId = LevelQTaskID_Find(&ptSpeaker->tQTask);
    // Without a level id the address decides, so the chosen voice may differ from one run to the
    // next; with an id it stays the same.
    unsigned long long n = nId >= 0 ? (unsigned long long)nId : (unsigned long long)(uintptr_t)ptSpeaker >> 4;
    int32 nSum = 0;
    // Id 347 sums to 14, which is even, so voice 1; id 12 sums to 3, so voice 2. Id 0 skips the
    // loop and gets voice 1.
    for (; n; n /= 10) nSum += (int32)(n % 10);
    return 1 + nSum % 2;
}

// Takes charge of the sound. On a full table the sound is deleted and 0 returned, so the caller
// must not use ptSound after that.
int AISquad_AddVoice(AISquad* s, QTask* ptSound, HumanAI* ptSpeaker) {
    if (s->nVoices >= AISQUAD_VOICE_SLOTS) {
        QTaskRef* r = AISquad_Ref(ptSound);
        QTaskRef_DeleteTask(&r);
        return 0;
    }
    AISquadVoice* v = &s->atVoice[s->nVoices++];
    // Both tasks are held by reference, so AISquad_UpdateVoices can tell when either has gone;
    // AISquad_RemoveVoice releases the pair.
    v->ptSound = AISquad_Ref(ptSound);
    v->ptSpeaker = AISquad_Ref(&ptSpeaker->tQTask);
    return 1;
}

// Returns the sound, or null when the line is held back, cannot be made or finds no slot in the
// squad's table.
QTask* AISquad_PlayVoice(int32 eVoice, AISquad* s, HumanAI* ptSpeaker) {
    LevelFlow* ptFlow = LevelFlow_Get();
    if (!s || !ptSpeaker || !ptFlow || (uint32)eVoice >= AISQUAD_VOICES) return nullptr;
    const int32 nNow = ptFlow->nTick;
    if (nNow - aisquad_anVoiceTimer[eVoice] < AISQUAD_VOICE_REPEAT && aisquad_anVoiceTimer[eVoice] != 0) return nullptr;
    if (aisquad_atVoices[eVoice].isCompany && AISquad_MemberCount(s) == 1) return nullptr;
    if (ptSpeaker->tBody.isSpeechBlocked) return nullptr;
    // Stamped before the sound is made, so an attempt that yields no sound also holds the line
    // back for every squad.
    aisquad_anVoiceTimer[eVoice] = nNow;
    const int32 nVariant = (int32)(HumanAI_Random() & 3u);
    char zName[32];
    AISquad_GetVoiceName(eVoice, nVariant, AISquad_SpeakerVoice(ptSpeaker), zName, (int32)sizeof(zName));
    QTask* ptSound = HumanAI_PlayVoiceSound(zName, ptSpeaker, 1);
    if (!ptSound) return nullptr;
    return AISquad_AddVoice(s, ptSound, ptSpeaker) ? ptSound : nullptr;
}

static void AISquad_RemoveVoice(AISquad* s, int32 i) {
    AISquad_Release(&s->atVoice[i].ptSound);
    AISquad_Release(&s->atVoice[i].ptSpeaker);
    // The last entry fills the gap, so the order is not kept. The vacated slot is then blanked, as
    // its references now belong to slot i.
    s->atVoice[i] = s->atVoice[--s->nVoices];
    s->atVoice[s->nVoices] = AISquadVoice{};
}

void AISquad_UpdateVoices(AISquad* s) {
    // Walks from the end because a removal moves the last entry into slot i, and that entry has
    // already been looked at in this pass.
    for (int32 i = s->nVoices - 1; i >= 0; i--) {
        AISquadVoice* v = &s->atVoice[i];
        HumanAI* ptSpeaker = HumanAI_From(AISquad_RefTask(v->ptSpeaker));
        if (!ptSpeaker || ptSpeaker->tBody.isDead) {
            // The line is cut off with its speaker.
            if (AISquad_RefTask(v->ptSound)) QTaskRef_DeleteTask(&v->ptSound);
            AISquad_RemoveVoice(s, i);
        } else if (!AISquad_RefTask(v->ptSound)) {
            AISquad_RemoveVoice(s, i);
        }
    }
}

// Drops the references only; unlike the cut-off in AISquad_UpdateVoices, it asks for no sound to
// be deleted.
void AISquad_ReleaseVoices(AISquad* s) {
    while (s->nVoices > 0) AISquad_RemoveVoice(s, s->nVoices - 1);
}
