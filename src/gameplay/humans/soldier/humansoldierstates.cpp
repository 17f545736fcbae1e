// The soldier's body state machine and its weapon states: the anim-number table, the 153-slot
// init table (no exits), the pre-update that turns the brain's channels into the signal word, the
// states, and the upper body's weapon states. Transitions are tested in the order each state lists
// them; the first that applies is taken. Filled once at registration; nothing here is saved but
// the machine's words (the Human's save list).
#include "gameplay/humans/soldier/humansoldierstates.h"

#include <cmath>
#include <cstring>

#include "app/levelqtaskid.h"
#include "game/data/material.h"
#include "game/data/weapontype.h"
#include "game/gameservices.h"
#include "gameplay/ai/brain/aievent.h"
#include "gameplay/humans/humanmove.h"
#include "gameplay/humans/soldier/humansoldier.h"
#include "gameplay/ai/brain/humanai.h"
#include "gameplay/humans/soldier/humansoldierdamage.h"
#include "gameplay/humans/view/humanview.h"
#include "gameplay/humans/weapontypeanim.h"
#include "gameplay/objects/doors/door.h"
#include "gameplay/objects/frame/levelobject.h"
#include "gameplay/objects/interact/switch.h"
#include "gameplay/weapons/fire/stationarygun.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "sound/soundsys.h"
#include "world/anim/animres.h"
#include "world/modelobj.h"
#include "world/anim/humananim.h"

// Indexed by state number. An init sets the pose and the animation, then stores the state's update
// in the machine's pfCurrent, so this table is the way into a state and pfCurrent is what carries
// it on. A state may have several updates: Stand picks a relaxed or a tense one, Hit an upper-body
// or a full-body one.
static StateMachineFunction humansoldierstates_apfInit[HUMANSOLDIER_STATES];
static StateMachineFunction humansoldierstates_apfExit[HUMANSOLDIER_STATES];  // all empty
// Maps an animation number, as the states pass it to the play functions, to an animation slot.
// HumanSoldier_InitAnimTable fills it from runs of numbers.
static int32 humansoldierstates_anAnim[HUMANSOLDIER_STATES];
static int32 humansoldierstates_nDeathCounter;  // 0..10, shared by every soldier

// Signal 0x200 (fire) present, absent within 4 ticks, present within 4, absent within 4.
static const StateSequenceStep humansoldierstates_atDoubleFire[] = {
    {1, 0, HUMANSOLDIER_SIGNAL_FIRE}, {0, 4, HUMANSOLDIER_SIGNAL_FIRE},
    {1, 4, HUMANSOLDIER_SIGNAL_FIRE}, {0, 4, HUMANSOLDIER_SIGNAL_FIRE}};
// The 4 is the step count of the array above and is written by hand, as is the count of 1 that
// HumanSoldier_GetSequences reports. A new step or sequence needs the matching number changed too.
static const StateSequence humansoldierstates_atSequences[] = {{4, humansoldierstates_atDoubleFire}};

// The state machine hands its functions a plain task. The cast holds only for a soldier's task, so
// these states must not be registered for another type.
static HumanSoldier* S(QTask* ptOwner) { return reinterpret_cast<HumanSoldier*>(ptOwner); }
static Human* H(HumanSoldier* s) { return &s->tHuman; }
static QTask* T(HumanSoldier* s) { return HumanSoldier_Task(s); }
// Null for a soldier without a weapon handler, so the result is tested before it is used.
static WeaponHandler* Handler(HumanSoldier* s) { return reinterpret_cast<WeaponHandler*>(s->tHuman.ptWeaponHandler); }
static int32 Sig(HumanSoldier* s) { return s->tHuman.State.bStateSignal; }
// True when at least one bit of b is set, not when all of them are. Callers pass several bits to
// ask for "this or that", as the stationary gun does with death and custom.
static int Has(HumanSoldier* s, int32 b) { return (Sig(s) & b) != 0; }
static QTask* Brain(HumanSoldier* s) { return s->tHuman.ptHumanAI; }

// Gives 0..n-1, for example 0, 1 or 2 for n = 3. A zero n answers 0 instead of dividing by zero.
static uint32 HumanSoldier_RandomInt(uint32 n) { return n ? HumanSoldier_Random() % n : 0; }

// The transitions of this machine go through here, so the state number is given together with the
// table size. HumanSoldier_Common passes the result on, and its callers take nonzero as "a
// transition was made, do nothing more this tick".
int HumanSoldier_SetState(HumanSoldier* s, int32 nState) {
    return StateMachine_SetState(&s->tHuman.State, T(s), nState, HUMANSOLDIER_STATES);
}

/*
==============================================================================
WORDS OF THE STATES
==============================================================================
*/
static int HumanSoldier_IsAnimated(HumanSoldier* s) { return s->tHuman.tAnimState.ptFullBody != nullptr; }
static int HumanSoldier_HasUpperBody(HumanSoldier* s) { return s->tHuman.tAnimState.ptUpperBody != nullptr; }

static void HumanSoldier_PlayFull(HumanSoldier* s, int32 nAnim, float vBlend = 0.0f) {
    // A soldier without a full-body controller skips the animation but still runs the rest of the
    // state's init.
    if (HumanSoldier_IsAnimated(s)) HumanAnim_PlayFullBodyByIndex(T(s), nAnim, 0, vBlend);
}
static void HumanSoldier_PlayUpper(HumanSoldier* s, int32 nAnim, float vBlend = 0.0f) {
    // Nothing plays without a full body or while the upper body is disabled. The weapon states
    // still change in that case, because HumanSoldier_To sets the state whether or not the
    // animation started.
    if (HumanSoldier_IsAnimated(s) && s->tHuman.tAnimState.isUpperBodyEnabled)
        HumanAnim_PlayUpperBodyByIndex(T(s), nAnim, 0, vBlend);
}
static void HumanSoldier_BlendOut(HumanSoldier* s, float vSeconds = 0.0f) {
    if (HumanSoldier_HasUpperBody(s)) HumanAnim_BlendOutUpperBody(T(s), vSeconds);
}
// Still: the animation's own translation is off.
static void Still(HumanSoldier* s) {
    // The flag alone would leave the last translation in the field, so the field is zeroed as
    // well.
    s->tHuman.isDisableDeltaTranslation = 1;
    s->tHuman.tDeltaTranslation = Vector3{0, 0, 0};
}
// Lets the animation move the body again. Moves, rolls and falls use it, while stances and hit
// reactions use Still.
static void Free(HumanSoldier* s) { s->tHuman.isDisableDeltaTranslation = 0; }
static void Lock(HumanSoldier* s) {
    // Bit 0 is the lock. While it is set HumanSoldier_IsWeaponBlocked answers 1 and the weapon
    // states give up the upper body, so the full-body animation shows on the whole soldier.
    s->isUpperBodyLocked |= 1;
    HumanSoldier_BlendOut(s);
}
static void Unlock(HumanSoldier* s) {
    // The test matters: Stand unlocks at each entry, and without it that would blend out a weapon
    // animation playing on an upper body that was never locked.
    if (!(s->isUpperBodyLocked & 1)) return;
    s->isUpperBodyLocked &= ~1;
    HumanSoldier_BlendOut(s);
}
// Velocity (S, A): S units a tick in the direction A of the soldier's frame, 0 ahead (+y),
// +pi/2 to its left. The movement's helper counts its angle from the right-hand axis (+x).
static void Velocity(HumanSoldier* s, float vSpeed, float vAngle) {
    // A quarter turn converts between the two conventions. Ahead, 0 becomes pi/2, which is +y. The
    // left strafe's pi/2 becomes pi, which is -x, and the right strafe's -pi/2 becomes 0, which is
    // +x.
    Human_SetWalkVelocity(H(s), vSpeed, vAngle + 1.5707964f);
}
static void Pose(HumanSoldier* s, int32 ePose) { s->tHuman.ePose = ePose; }
static void Footstep(HumanSoldier* s, int isRunning) { Human_SetRunning(H(s), isRunning); }
static int OnGround(HumanSoldier* s) { return Has(s, HUMAN_SIGNAL_ON_GROUND); }
// Zero also for a soldier without a brain. The idle poses use it to choose their blend time: no
// blend before the brain's first update, a soft one after it.
static int FirstUpdateSent(HumanSoldier* s) {
    return Brain(s) && HumanAI_HasSentFirstUpdate(Brain(s));
}

void HumanSoldier_ReleaseTrigger(HumanSoldier* s) {
    WeaponHandler* ptHandler = Handler(s);
    if (!ptHandler) return;
    // Only trigger 0 is released, the one the fire requests of this file use. The status goes back
    // to idle at once, which the death entry reads to tell whether the handler was busy.
    ptHandler->atTrigger[0].isReleaseDue = 1;
    ptHandler->eStatus = WEAPONSTATUS_IDLE;
}

// The weapon animation table chosen for the soldier: the first when it was built for the
// soldier's model, else the second; null without a held weapon or a table.
static WeaponTypeAnim* HumanSoldier_WeaponTable(HumanSoldier* s, WeaponType** pptType) {
    // The type is written on each call that asks for it, null without a handler, whether or not a
    // table is found. Callers therefore have to test the table and not only the type.
    if (pptType) *pptType = Handler(s) ? Weapon_GetActiveWeaponType(Handler(s)) : nullptr;
    return Human_GetActiveWeaponAnim(H(s), nullptr);
}

// Whether the held weapon's table resolved the slot to an animation made for this weapon kind.
static int HumanSoldier_IsWeaponMove(HumanSoldier* s, int32 nSlot) {
    WeaponType* ptType = nullptr;
    const WeaponTypeAnim* ptTable = HumanSoldier_WeaponTable(s, &ptType);
    const AnimHeader* ptAnim = ptTable ? WeaponTypeAnim_GetSlot(ptTable, nSlot) : nullptr;
    // The type is read only after a slot was resolved through the held weapon's table. Kinds
    // outside 0..3 have no word to look for and count as having no move of their own.
    if (!ptAnim || ptType->eWeaponType < 0 || ptType->eWeaponType > 3) return 0;
    const char* zName = ptAnim->zName.c_str();
    // The match is by a word in the animation's name: pistol for kind 1, knife for kind 3, rifle
    // for kinds 0 and 2.
    const char* zKind = ptType->eWeaponType == 1 ? "pistol" : ptType->eWeaponType == 3 ? "knife" : "rifle";
    if (strstr(zName, zKind)) return 1;
    // The first character is tested because strstr finds an empty string in any name, which would
    // turn each weapon without an animation name into a match.
    return ptType->zAnimName[0] && strstr(zName, ptType->zAnimName) != nullptr;
}

// The rows most states begin with: falling, a hit, death. nDeath is the state the family enters
// (71 standing, 55 kneeling, 45 prone); nHit -1 for a state without hit reactions.
static int HumanSoldier_Common(HumanSoldier* s, int32 nHit, int32 nDeath) {
    // The order decides what a blow that both hits and kills does: the hit state is entered first,
    // and its update, which tests death before a new hit, goes on to the death. A soldier killed
    // in the air passes through Fall, which has its own rows for hit and death.
    if (!OnGround(s)) return HumanSoldier_SetState(s, HUMANSOLDIER_STATE_FALL);
    // With nHit at -1 the signal is not answered here, but the pre-update carries the bit over to
    // the next tick, so a roll or a stance change does not drop it.
    if (nHit >= 0 && Has(s, HUMANSOLDIER_SIGNAL_HIT)) return HumanSoldier_SetState(s, nHit);
    if (Has(s, HUMAN_SIGNAL_DEATH)) return HumanSoldier_SetState(s, nDeath);
    return 0;
}

/*
==============================================================================
THE PRE-UPDATE
==============================================================================
*/
// A level object used by its level task id (channel 27): a switch is pressed, a door flips and
// the body goes to UseDoor, a stationary gun takes the body to StationaryGun; then "Activate".
static void HumanSoldier_UseObject(HumanSoldier* s) {
    const int32 nId = s->iActivateTaskID;
    // The unsigned compare refuses negative ids together with those of 4096 and above. An id
    // without a living task ends the use quietly.
    QTask* ptObject = (uint32)nId < 4096u ? LevelQTaskID_GetTask(nId) : nullptr;
    if (!ptObject) return;
    Human* h = H(s);
    // Set before any state change, because the stationary gun's init and its leaving code read the
    // object back from the human.
    Human_SetUseObject(h, ptObject);
    int32 eKind = 0;
    // The object writes its kind through the pointer. The event is optional, so eKind keeps its
    // starting value when the object does not answer.
    QTask_TriggerOptionalQTaskEvent(ptObject, ObjectEvents_GetEvent(OBJECTEVENT_GET_ACTIVATE), &eKind);
    if (eKind == LEVELOBJECT_ACTIVATE_SWITCH) {
        if (Switch* ptSwitch = Switch_From(ptObject)) Switch_SetPressed(ptSwitch, 0);
    } else if (eKind == LEVELOBJECT_ACTIVATE_DOOR) {
        if (Door* ptDoor = Door_From(ptObject)) Door_ToggleOpen(ptDoor, Human_GetPosition(h));
        HumanSoldier_SetState(s, HUMANSOLDIER_STATE_USE_DOOR);
    } else if (eKind == LEVELOBJECT_ACTIVATE_STATIONARYGUN) {
        HumanSoldier_SetState(s, HUMANSOLDIER_STATE_STATIONARY_GUN);
    }
    // The object's "Activate" gets the using human first, as the player's dispatch sends it.
    QTask* ptUser = T(s);
    // The use object is read back and not assumed: if it is gone by now, "Activate" is not sent.
    if (Human_GetUseObject(h)) QTask_TriggerOptionalQTaskEvent(ptObject, ObjectEvents_GetEvent(OBJECTEVENT_ACTIVATE), &ptUser);
    h->nActivateTime++;
}

void HumanSoldier_PreUpdate(StateMachine* ptMachine, QTask* ptOwner) {
    HumanSoldier* s = S(ptOwner);
    Human* h = H(s);
    // The bits that survive a tick. They are set outside this function: ground, wall and roof by
    // the movement, hit and death by the damage handlers, the two trigger bits for the throw and
    // the blow, which the states clear once they have used them. Whatever is not listed is rebuilt
    // below, so an order ends when its channel goes back to zero.
    static const int32 nKept = HUMAN_SIGNAL_ON_GROUND | HUMAN_SIGNAL_WALL | HUMAN_SIGNAL_ROOF | 0x4000 | 0x8000 |
                               HUMANSOLDIER_SIGNAL_HIT | HUMAN_SIGNAL_DEATH | HUMANSOLDIER_SIGNAL_TRIGGER_RELEASE |
                               HUMANSOLDIER_SIGNAL_TRIGGER_BLOW;
    int32 b = ptMachine->bStateSignal & nKept;
    // The end bits are taken fresh from the controllers, one for the full body and one for the
    // upper body. The body states wait mostly on the first, the weapon states mostly on the
    // second.
    if (h->tAnimState.ptFullBody && HumanAnim_IsFullBodyEnded(ptOwner)) b |= HUMANSOLDIER_SIGNAL_ANIM_END;
    if (h->tAnimState.ptUpperBody && (HumanAnim_GetUpperBodyFlags(ptOwner) & ANIMCONTROLLER_ENDED))
        b |= HUMANSOLDIER_SIGNAL_UPPER_END;
    if (s->isWalkMode) b |= HUMAN_SIGNAL_WALKING;
    // The pairs of brain channel and signal bit. A channel acts as a switch here: any nonzero
    // value sets the bit, whatever its size or sign. A new order needs a pair here and a row in
    // the states that answer it.
    static const struct {
        int8 nChannel;
        int32 nBit;
    } atChannels[] = {
        {2, HUMANSOLDIER_SIGNAL_LEFT},       {3, HUMANSOLDIER_SIGNAL_RIGHT},        {4, HUMANSOLDIER_SIGNAL_FORWARD},
        {5, HUMANSOLDIER_SIGNAL_BACKWARD},   {6, HUMANSOLDIER_SIGNAL_FIRE},         {8, HUMANSOLDIER_SIGNAL_RELOAD},
        {24, HUMANSOLDIER_SIGNAL_CROUCH},    {25, HUMANSOLDIER_SIGNAL_PRONE},       {26, HUMANSOLDIER_SIGNAL_CUSTOM},
        {29, HUMANSOLDIER_SIGNAL_TENSE},     {30, HUMANSOLDIER_SIGNAL_WEAPON_UP},   {32, HUMANSOLDIER_SIGNAL_THROW},
        {33, HUMANSOLDIER_SIGNAL_CLOSE_COMBAT}, {34, HUMANSOLDIER_SIGNAL_TURN},     {35, HUMANSOLDIER_SIGNAL_ALARM},
        {36, HUMANSOLDIER_SIGNAL_ROLL_LEFT}, {37, HUMANSOLDIER_SIGNAL_ROLL_RIGHT},
    };
    // The channels are read but not cleared, so one that stays nonzero gives its signal again on
    // the next tick. Held orders such as crouch, prone and tense rely on that.
    for (const auto& c : atChannels)
        if (h->avChannel[c.nChannel] != 0.0f) b |= c.nBit;
    // Stored before an object is used, because that may change the state, and an init that looks
    // at the signals has to find this tick's word.
    ptMachine->bStateSignal = b;
    // Channel 27 carries a level task id as a number, and zero means no order. It is cleared
    // before the use so that one order gives one use. A soldier at a stationary gun does not take
    // the order, and the channel is left as it is.
    if (h->avChannel[27] != 0.0f && ptMachine->nStateState != HUMANSOLDIER_STATE_STATIONARY_GUN) {
        s->iActivateTaskID = Q_TruncToInt(h->avChannel[27]);
        h->avChannel[27] = 0.0f;
        HumanSoldier_UseObject(s);
    }
    // The brain clears channel 31 itself once the change is asked for.
    if (h->avChannel[31] != 0.0f && Handler(s)) {
        // Channel 31 carries a weapon type's number. An unknown type asks for nothing, and the
        // handler is asked by the type's registered name, not by the number.
        if (WeaponType* ptType = WeaponType_Get(Q_TruncToInt(h->avChannel[31])))
            Weapon_RequestActivate(ptType->tId.zRegistered, Handler(s), 0);
    }
}

/*
==============================================================================
STANDING AND MOVING
==============================================================================
*/
// The rows the standing states share after falling, hits and death: a lower stance, a throw, the
// brain's custom animation, close combat; -1 for none of them.
static int32 HumanSoldier_StandingAction(int32 b) {
    // A low roof asks for kneeling just as the crouch order does. HumanSoldier_UpdateKneel stays
    // down on the same two bits. If the two tests differed, a soldier under a low roof would go up
    // and down without end.
    if (b & (HUMAN_SIGNAL_ROOF | HUMANSOLDIER_SIGNAL_CROUCH)) return HUMANSOLDIER_STATE_STAND_TO_KNEEL;
    if (b & HUMANSOLDIER_SIGNAL_PRONE) return HUMANSOLDIER_STATE_STAND_TO_PRONE;
    if (b & HUMANSOLDIER_SIGNAL_THROW) return HUMANSOLDIER_STATE_THROW_GRENADE;
    if (b & HUMANSOLDIER_SIGNAL_CUSTOM) return HUMANSOLDIER_STATE_CUSTOM_ANIMATION;
    if (b & HUMANSOLDIER_SIGNAL_CLOSE_COMBAT) return HUMANSOLDIER_STATE_CLOSE_COMBAT;
    return -1;
}

// Relaxed Stand's own rows, after the shared ones; -1: stay.
static int32 HumanSoldier_RelaxedMove(int32 b) {
    // The order settles mixed signals. Turning wins over the moves, and sideways and backward win
    // over forward: forward with left gives the left strafe. A roll starts only when no direction
    // is set.
    if (b & HUMANSOLDIER_SIGNAL_TURN) return HUMANSOLDIER_STATE_STAND_TURN;
    if (b & HUMANSOLDIER_SIGNAL_ALARM) return HUMANSOLDIER_STATE_PRESS_ALARM;
    if (b & HUMANSOLDIER_SIGNAL_LEFT) return HUMANSOLDIER_STATE_RUN_LEFT;
    if (b & HUMANSOLDIER_SIGNAL_RIGHT) return HUMANSOLDIER_STATE_RUN_RIGHT;
    if (b & HUMANSOLDIER_SIGNAL_BACKWARD) return HUMANSOLDIER_STATE_RUN_BACKWARD;
    if (b & HUMANSOLDIER_SIGNAL_FORWARD) {
        // Tense is looked at before walking, so a tense soldier runs even in walk mode.
        if (b & HUMANSOLDIER_SIGNAL_TENSE) return HUMANSOLDIER_STATE_TENSE_RUN_FORWARD;
        return (b & HUMAN_SIGNAL_WALKING) ? HUMANSOLDIER_STATE_WALK_FORWARD : HUMANSOLDIER_STATE_RUN_FORWARD;
    }
    if (b & HUMANSOLDIER_SIGNAL_ROLL_LEFT) return HUMANSOLDIER_STATE_ROLL_LEFT;
    if (b & HUMANSOLDIER_SIGNAL_ROLL_RIGHT) return HUMANSOLDIER_STATE_ROLL_RIGHT;
    return -1;
}

// Tense Stand's own rows: the alarm, the tense moves; without tense Stand again, relaxed.
static int32 HumanSoldier_TenseMove(int32 b) {
    // Unlike the relaxed rows, forward is tested before the sides here: forward with left gives
    // the tense run, not the strafe.
    if (b & HUMANSOLDIER_SIGNAL_ALARM) return HUMANSOLDIER_STATE_PRESS_ALARM;
    // Going to Stand from Stand is intended: it runs HumanSoldier_InitStand again, which now finds
    // no tense signal and installs the relaxed pose and update.
    if (!(b & HUMANSOLDIER_SIGNAL_TENSE)) return HUMANSOLDIER_STATE_STAND;
    if (b & HUMANSOLDIER_SIGNAL_FORWARD) return HUMANSOLDIER_STATE_TENSE_RUN_FORWARD;
    if (b & HUMANSOLDIER_SIGNAL_LEFT) return HUMANSOLDIER_STATE_RUN_LEFT;
    if (b & HUMANSOLDIER_SIGNAL_RIGHT) return HUMANSOLDIER_STATE_RUN_RIGHT;
    if (b & HUMANSOLDIER_SIGNAL_BACKWARD) return HUMANSOLDIER_STATE_RUN_BACKWARD;
    return -1;
}

// StandTurn's own rows: the relaxed moves; turning on stays; anything else back to Stand.
static int32 HumanSoldier_TurnMove(int32 b) {
    // A tense soldier skips these rows and returns to Stand, where the init picks the tense
    // update. The turn has no tense form of its own.
    if (!(b & HUMANSOLDIER_SIGNAL_TENSE)) {
        if (b & HUMANSOLDIER_SIGNAL_FORWARD)
            return (b & HUMAN_SIGNAL_WALKING) ? HUMANSOLDIER_STATE_WALK_FORWARD : HUMANSOLDIER_STATE_RUN_FORWARD;
        if (b & HUMANSOLDIER_SIGNAL_LEFT) return HUMANSOLDIER_STATE_RUN_LEFT;
        if (b & HUMANSOLDIER_SIGNAL_RIGHT) return HUMANSOLDIER_STATE_RUN_RIGHT;
        if (b & HUMANSOLDIER_SIGNAL_BACKWARD) return HUMANSOLDIER_STATE_RUN_BACKWARD;
        // The directions come first, so a soldier told to turn and move at once starts moving, and
        // this row only holds a turn without a move.
        if (b & HUMANSOLDIER_SIGNAL_TURN) return -1;
    }
    return HUMANSOLDIER_STATE_STAND;
}

// A standing state's update: falling, hits and death, the shared rows, then its own.
static void HumanSoldier_UpdateStanding(QTask* ptOwner, int32 (*pfOwnRows)(int32)) {
    HumanSoldier* s = S(ptOwner);
    if (HumanSoldier_Common(s, HUMANSOLDIER_STATE_HIT, HUMANSOLDIER_STATE_STAND_DEATH)) return;
    const int32 b = Sig(s);
    // State 0 is a real state, the plain Stand, so "none" has to be -1 and the tests are n < 0 and
    // n >= 0, not a test for zero.
    int32 n = HumanSoldier_StandingAction(b);
    if (n < 0) n = pfOwnRows(b);
    if (n >= 0) HumanSoldier_SetState(s, n);
}
static void HumanSoldier_UpdateStandRelaxed(StateMachine*, QTask* o) { HumanSoldier_UpdateStanding(o, HumanSoldier_RelaxedMove); }
static void HumanSoldier_UpdateStandTense(StateMachine*, QTask* o) { HumanSoldier_UpdateStanding(o, HumanSoldier_TenseMove); }
static void HumanSoldier_UpdateStandTurn(StateMachine*, QTask* o) { HumanSoldier_UpdateStanding(o, HumanSoldier_TurnMove); }

static void HumanSoldier_InitStand(StateMachine* ptMachine, QTask* ptOwner) {
    HumanSoldier* s = S(ptOwner);
    Pose(s, HUMAN_POSE_STAND);
    Footstep(s, 0);
    // Whatever locked the upper body before is over once the soldier stands, so the weapon states
    // get it back here.
    Unlock(s);
    Still(s);
    // One state, two updates. The choice is made at entry only: the tense update comes back here
    // when the signal goes, and the relaxed one looks at tense only together with forward.
    if (Has(s, HUMANSOLDIER_SIGNAL_TENSE)) {
        HumanSoldier_PlayFull(s, 103);
        ptMachine->pfCurrent = HumanSoldier_UpdateStandTense;
    } else {
        // Before the brain's first update the pose is taken at once; later on the soldier blends
        // into it over half a second.
        HumanSoldier_PlayFull(s, 0, FirstUpdateSent(s) ? 0.5f : 0.0f);
        ptMachine->pfCurrent = HumanSoldier_UpdateStandRelaxed;
    }
}

static void HumanSoldier_InitStandTurn(StateMachine* ptMachine, QTask* ptOwner) {
    HumanSoldier* s = S(ptOwner);
    Pose(s, HUMAN_POSE_STAND);
    Footstep(s, 0);
    HumanSoldier_PlayFull(s, 1, 0.5f);
    Still(s);
    ptMachine->pfCurrent = HumanSoldier_UpdateStandTurn;
}

// The rows of RunForward and WalkForward; every transition unlocks first.
static void HumanSoldier_UpdateForward(HumanSoldier* s, int isWalk) {
    // The speed is set before the rows are tested, so the body still moves on the tick in which it
    // leaves the state. With a speed factor of 0.5 the walk gives 102.4 units a tick and the run
    // 229.376.
    Velocity(s, (isWalk ? 204.8f : 458.752f) * s->vSpeedFactor, 0.0f);
    const int32 b = Sig(s);
    // Stand is the answer when no row below applies, for example when forward has been let go.
    int32 n = HUMANSOLDIER_STATE_STAND;
    // The rows of HumanSoldier_Common are written out here because that function changes the state
    // at once, before the Unlock below could run.
    if (!(b & HUMAN_SIGNAL_ON_GROUND)) n = HUMANSOLDIER_STATE_FALL;
    else if (b & HUMANSOLDIER_SIGNAL_HIT) n = HUMANSOLDIER_STATE_HIT;
    else if (b & HUMAN_SIGNAL_DEATH) n = HUMANSOLDIER_STATE_STAND_DEATH;
    else if (b & HUMANSOLDIER_SIGNAL_CROUCH) n = HUMANSOLDIER_STATE_STAND_TO_KNEEL;
    else if (b & HUMANSOLDIER_SIGNAL_PRONE) n = HUMANSOLDIER_STATE_STAND_TO_PRONE;
    else if (b & HUMANSOLDIER_SIGNAL_THROW) n = HUMANSOLDIER_STATE_THROW_GRENADE;
    else if (!isWalk) {
        // Running goes on only if nothing else is asked for: forward comes last and returns
        // without a transition. Forward with walk mode drops to the walk, forward with left to the
        // strafe.
        if (b & HUMANSOLDIER_SIGNAL_TENSE) n = HUMANSOLDIER_STATE_TENSE_RUN_FORWARD;
        else if (b & HUMAN_SIGNAL_WALKING) n = HUMANSOLDIER_STATE_WALK_FORWARD;
        else if (b & HUMANSOLDIER_SIGNAL_LEFT) n = HUMANSOLDIER_STATE_RUN_LEFT;
        else if (b & HUMANSOLDIER_SIGNAL_RIGHT) n = HUMANSOLDIER_STATE_RUN_RIGHT;
        else if (b & HUMANSOLDIER_SIGNAL_BACKWARD) n = HUMANSOLDIER_STATE_RUN_BACKWARD;
        else if (b & HUMANSOLDIER_SIGNAL_FORWARD) return;
    } else {
        // Walking needs both forward and walk mode to go on. Forward alone changes to the run, and
        // a direction to the side wins over both.
        if (b & HUMANSOLDIER_SIGNAL_LEFT) n = HUMANSOLDIER_STATE_RUN_LEFT;
        else if (b & HUMANSOLDIER_SIGNAL_RIGHT) n = HUMANSOLDIER_STATE_RUN_RIGHT;
        else if (b & HUMANSOLDIER_SIGNAL_BACKWARD) n = HUMANSOLDIER_STATE_RUN_BACKWARD;
        else if (b & HUMANSOLDIER_SIGNAL_TENSE) n = HUMANSOLDIER_STATE_TENSE_RUN_FORWARD;
        else if ((b & HUMANSOLDIER_SIGNAL_FORWARD) && (b & HUMAN_SIGNAL_WALKING)) return;
        else if (b & HUMANSOLDIER_SIGNAL_FORWARD) n = HUMANSOLDIER_STATE_RUN_FORWARD;
    }
    // Unlocked before the change, not after it: the next state's init may lock the upper body
    // again, as the throw's does, and a later Unlock would take that lock away.
    Unlock(s);
    HumanSoldier_SetState(s, n);
}
static void HumanSoldier_UpdateRunForward(StateMachine*, QTask* ptOwner) { HumanSoldier_UpdateForward(S(ptOwner), 0); }
static void HumanSoldier_UpdateWalkForward(StateMachine*, QTask* ptOwner) { HumanSoldier_UpdateForward(S(ptOwner), 1); }

// Every moving state's entry: standing, the footsteps, the animation's own translation on, the
// state's animation; the upper body locked (1), unlocked (0) or left as it is (-1).
static void HumanSoldier_EnterMove(StateMachine* ptMachine, QTask* ptOwner, int isRunning, int32 nAnim, int eLock,
                                   StateMachineFunction pfUpdate) {
    HumanSoldier* s = S(ptOwner);
    Pose(s, HUMAN_POSE_STAND);
    Footstep(s, isRunning);
    Free(s);
    HumanSoldier_PlayFull(s, nAnim);
    // Any other value leaves the lock as it is. The strafes, the tense run and the backward run
    // pass -1, so a raised weapon stays up while the legs change direction.
    if (eLock == 1) Lock(s);
    else if (eLock == 0) Unlock(s);
    ptMachine->pfCurrent = pfUpdate;
}

// A weapon with a moving animation of its own runs with it, the upper body locked.
static void HumanSoldier_InitRunForward(StateMachine* m, QTask* o) {
    // The answer serves twice, as the choice between animations 4 and 5 and as the lock argument:
    // a weapon with its own run shows it on the whole body, the others leave the upper body to the
    // weapon states.
    const int isWeaponMove = HumanSoldier_IsWeaponMove(S(o), 4);
    HumanSoldier_EnterMove(m, o, 1, isWeaponMove ? 4 : 5, isWeaponMove, HumanSoldier_UpdateRunForward);
}
static void HumanSoldier_InitWalkForward(StateMachine* m, QTask* o) {
    HumanSoldier_EnterMove(m, o, 0, 6, HumanSoldier_IsWeaponMove(S(o), 3), HumanSoldier_UpdateWalkForward);
}

static void HumanSoldier_UpdateTenseRun(StateMachine*, QTask* ptOwner) {
    HumanSoldier* s = S(ptOwner);
    Velocity(s, 458.752f * s->vSpeedFactor, 0.0f);
    if (HumanSoldier_Common(s, HUMANSOLDIER_STATE_HIT, HUMANSOLDIER_STATE_STAND_DEATH)) return;
    const int32 b = Sig(s);
    // The run goes on only with both forward and tense. Forward without tense falls through to
    // Stand, whose relaxed rows then choose the ordinary run or the walk.
    int32 n = HUMANSOLDIER_STATE_STAND;
    if (b & HUMANSOLDIER_SIGNAL_CROUCH) n = HUMANSOLDIER_STATE_STAND_TO_KNEEL;
    else if (b & HUMANSOLDIER_SIGNAL_PRONE) n = HUMANSOLDIER_STATE_STAND_TO_PRONE;
    else if (b & HUMANSOLDIER_SIGNAL_ALARM) n = HUMANSOLDIER_STATE_PRESS_ALARM;
    else if (b & HUMANSOLDIER_SIGNAL_LEFT) n = HUMANSOLDIER_STATE_RUN_LEFT;
    else if (b & HUMANSOLDIER_SIGNAL_RIGHT) n = HUMANSOLDIER_STATE_RUN_RIGHT;
    else if (b & HUMANSOLDIER_SIGNAL_BACKWARD) n = HUMANSOLDIER_STATE_RUN_BACKWARD;
    else if ((b & HUMANSOLDIER_SIGNAL_FORWARD) && (b & HUMANSOLDIER_SIGNAL_TENSE)) return;
    HumanSoldier_SetState(s, n);
}

// The strafes and the backward run: each listed direction in its order, the own one sustained
// only while tense (the sideways ones may roll).
struct HumanSoldierStrafe {
    // One row describes a direction completely, so the three updates differ only in the row they
    // pass. The angle is in the convention of Velocity: pi/2 left, -pi/2 right, pi backward.
    float vSpeed, vAngle;
    int32 nOwnBit;
    int32 anOrder[3][2];  // {bit, state}
    int32 nRollBit, nRollState;
};
// The state numbers are the init table's slots: 23 the tense run, 24 left, 25 right, 26 backward.
// Each row lists the three other directions and leaves out its own. The rows are picked by
// position, 0 left, 1 right, 2 backward, so their order must not change.
static const HumanSoldierStrafe humansoldierstates_atStrafe[] = {
    {267.60532f, 1.5707964f, HUMANSOLDIER_SIGNAL_LEFT,
     {{HUMANSOLDIER_SIGNAL_BACKWARD, 26}, {HUMANSOLDIER_SIGNAL_FORWARD, 23}, {HUMANSOLDIER_SIGNAL_RIGHT, 25}},
     HUMANSOLDIER_SIGNAL_ROLL_LEFT, HUMANSOLDIER_STATE_ROLL_LEFT},
    {267.60532f, -1.5707964f, HUMANSOLDIER_SIGNAL_RIGHT,
     {{HUMANSOLDIER_SIGNAL_LEFT, 24}, {HUMANSOLDIER_SIGNAL_FORWARD, 23}, {HUMANSOLDIER_SIGNAL_BACKWARD, 26}},
     HUMANSOLDIER_SIGNAL_ROLL_RIGHT, HUMANSOLDIER_STATE_ROLL_RIGHT},
    {458.752f, 3.1415927f, HUMANSOLDIER_SIGNAL_BACKWARD,
     {{HUMANSOLDIER_SIGNAL_LEFT, 24}, {HUMANSOLDIER_SIGNAL_FORWARD, 23}, {HUMANSOLDIER_SIGNAL_RIGHT, 25}}, 0, -1},
};

static void HumanSoldier_UpdateStrafe(HumanSoldier* s, const HumanSoldierStrafe& t) {
    Velocity(s, t.vSpeed * s->vSpeedFactor, t.vAngle);
    if (HumanSoldier_Common(s, HUMANSOLDIER_STATE_HIT, HUMANSOLDIER_STATE_STAND_DEATH)) return;
    const int32 b = Sig(s);
    if (b & HUMANSOLDIER_SIGNAL_CROUCH) {
        HumanSoldier_SetState(s, HUMANSOLDIER_STATE_STAND_TO_KNEEL);
        return;
    }
    if (b & HUMANSOLDIER_SIGNAL_PRONE) {
        HumanSoldier_SetState(s, HUMANSOLDIER_STATE_STAND_TO_PRONE);
        return;
    }
    // The other directions are tested in the order of the row before the own one, so the first one
    // set ends this move even while the own direction is still held.
    for (const auto& o : t.anOrder)
        if (b & o[0]) {
            HumanSoldier_SetState(s, o[1]);
            return;
        }
    // Only a tense soldier stays in the state, and only from here does a strafe turn into a roll,
    // to the side it is already moving. The backward row has no roll.
    if ((b & t.nOwnBit) && (b & HUMANSOLDIER_SIGNAL_TENSE)) {
        if (t.nRollBit && (b & t.nRollBit)) HumanSoldier_SetState(s, t.nRollState);
        return;
    }
    HumanSoldier_SetState(s, HUMANSOLDIER_STATE_STAND);
}
static void HumanSoldier_UpdateRunLeft(StateMachine*, QTask* o) { HumanSoldier_UpdateStrafe(S(o), humansoldierstates_atStrafe[0]); }
static void HumanSoldier_UpdateRunRight(StateMachine*, QTask* o) { HumanSoldier_UpdateStrafe(S(o), humansoldierstates_atStrafe[1]); }
static void HumanSoldier_UpdateRunBackward(StateMachine*, QTask* o) { HumanSoldier_UpdateStrafe(S(o), humansoldierstates_atStrafe[2]); }

static void HumanSoldier_InitTenseRun(StateMachine* m, QTask* o) { HumanSoldier_EnterMove(m, o, 1, 23, -1, HumanSoldier_UpdateTenseRun); }
static void HumanSoldier_InitRunLeft(StateMachine* m, QTask* o) { HumanSoldier_EnterMove(m, o, 1, 24, -1, HumanSoldier_UpdateRunLeft); }
static void HumanSoldier_InitRunRight(StateMachine* m, QTask* o) { HumanSoldier_EnterMove(m, o, 1, 25, -1, HumanSoldier_UpdateRunRight); }
static void HumanSoldier_InitRunBackward(StateMachine* m, QTask* o) { HumanSoldier_EnterMove(m, o, 1, 26, -1, HumanSoldier_UpdateRunBackward); }

/*
==============================================================================
ROLLS, STANCE CHANGES, KNEELING AND LYING
==============================================================================
*/
static void HumanSoldier_UpdateRoll(HumanSoldier* s, float vAngle) {
    // The roll's speed is fixed, without the soldier's speed factor, so it covers the same ground
    // per tick for slow and fast soldiers.
    Velocity(s, 382.29333f, vAngle);
    // The -1 means that a hit does not break off a roll. A death does, and it is the kneeling one,
    // which fits the crouched pose set at entry.
    if (HumanSoldier_Common(s, -1, HUMANSOLDIER_STATE_KNEEL_DEATH)) return;
    if (Has(s, HUMANSOLDIER_SIGNAL_ANIM_END)) {
        Unlock(s);
        // A roll ends kneeling whether it began standing or kneeling. Without a crouch order or a
        // low roof the kneeling state stands the soldier up again by itself.
        HumanSoldier_SetState(s, HUMANSOLDIER_STATE_KNEEL);
    }
}
static void HumanSoldier_UpdateRollLeft(StateMachine*, QTask* o) { HumanSoldier_UpdateRoll(S(o), 1.5707964f); }
static void HumanSoldier_UpdateRollRight(StateMachine*, QTask* o) { HumanSoldier_UpdateRoll(S(o), -1.5707964f); }

static void HumanSoldier_EnterRoll(StateMachine* m, QTask* o, int32 nAnim, StateMachineFunction pfUpdate, int isBlendOut) {
    HumanSoldier* s = S(o);
    // Crouched from the first tick, also for a roll that starts standing, so the pose agrees with
    // the kneeling death and with the state the roll ends in.
    Pose(s, HUMAN_POSE_CROUCH);
    HumanSoldier_PlayFull(s, nAnim);
    if (isBlendOut) HumanSoldier_BlendOut(s);
    Lock(s);
    Free(s);
    m->pfCurrent = pfUpdate;
}
static void HumanSoldier_InitRollLeft(StateMachine* m, QTask* o) { HumanSoldier_EnterRoll(m, o, 8, HumanSoldier_UpdateRollLeft, 1); }
static void HumanSoldier_InitRollRight(StateMachine* m, QTask* o) { HumanSoldier_EnterRoll(m, o, 9, HumanSoldier_UpdateRollRight, 1); }
static void HumanSoldier_InitKneelRollLeft(StateMachine* m, QTask* o) { HumanSoldier_EnterRoll(m, o, 30, HumanSoldier_UpdateRollLeft, 0); }
static void HumanSoldier_InitKneelRollRight(StateMachine* m, QTask* o) { HumanSoldier_EnterRoll(m, o, 31, HumanSoldier_UpdateRollRight, 0); }

// A stance change that ends with its animation: fall, death of the family, end -> nNext.
struct HumanSoldierChange {
    // nState finds the row, nDeath is the death entered if the soldier is killed during the
    // change, and nNext follows when the animation ends. A footstep value of -1 leaves the running
    // flag untouched.
    int32 nState, nAnim, ePose, nFootstep, nDeath, nNext;
};
// The pose set at entry decides whether the weapon can be used meanwhile, since
// HumanSoldier_IsWeaponBlocked refuses the prone pose. Lying down from standing and getting up
// from prone therefore keep the weapon down throughout, while kneeling down and standing up from a
// kneel do not.
static const HumanSoldierChange humansoldierstates_atChanges[] = {
    {HUMANSOLDIER_STATE_STAND_TO_KNEEL, 19, HUMAN_POSE_STAND, 0, HUMANSOLDIER_STATE_KNEEL_DEATH, HUMANSOLDIER_STATE_KNEEL},
    {HUMANSOLDIER_STATE_KNEEL_TO_STAND, 20, HUMAN_POSE_STAND, 0, HUMANSOLDIER_STATE_KNEEL_DEATH, HUMANSOLDIER_STATE_STAND},
    {HUMANSOLDIER_STATE_STAND_TO_PRONE, 21, HUMAN_POSE_PRONE, -1, HUMANSOLDIER_STATE_PRONE_DEATH, HUMANSOLDIER_STATE_PRONE},
    {HUMANSOLDIER_STATE_PRONE_TO_STAND, 22, HUMAN_POSE_PRONE, -1, HUMANSOLDIER_STATE_PRONE_DEATH, HUMANSOLDIER_STATE_STAND},
    {HUMANSOLDIER_STATE_KNEEL_TO_PRONE, 35, HUMAN_POSE_CROUCH, -1, HUMANSOLDIER_STATE_KNEEL_DEATH, HUMANSOLDIER_STATE_PRONE},
};
// Null for a state that is not a stance change; the init and the update then do nothing.
static const HumanSoldierChange* HumanSoldier_FindChange(int32 nState) {
    for (const auto& c : humansoldierstates_atChanges)
        if (c.nState == nState) return &c;
    return nullptr;
}

static void HumanSoldier_UpdateChange(StateMachine* m, QTask* o) {
    HumanSoldier* s = S(o);
    const HumanSoldierChange* c = HumanSoldier_FindChange(m->nStateState);
    if (!c) return;
    // Getting up from prone plays at double speed (the delayed run resets the step every tick).
    if (c->nState == HUMANSOLDIER_STATE_PRONE_TO_STAND && HumanSoldier_IsAnimated(s)) HumanAnim_SetSpeed(o, 2.0f);
    // Hits do not interrupt a stance change, only a fall or a death does.
    if (HumanSoldier_Common(s, -1, c->nDeath)) return;
    if (Has(s, HUMANSOLDIER_SIGNAL_ANIM_END)) HumanSoldier_SetState(s, c->nNext);
}

static void HumanSoldier_InitChange(StateMachine* m, QTask* o) {
    HumanSoldier* s = S(o);
    // One init serves all the changes, so the row is found through the machine's state number,
    // which must already be the new state when the init runs.
    const HumanSoldierChange* c = HumanSoldier_FindChange(m->nStateState);
    if (!c) return;
    Pose(s, c->ePose);
    if (c->nFootstep >= 0) Footstep(s, c->nFootstep);
    HumanSoldier_PlayFull(s, c->nAnim);
    Still(s);
    m->pfCurrent = HumanSoldier_UpdateChange;
}

static void HumanSoldier_UpdateKneel(StateMachine*, QTask* o) {
    HumanSoldier* s = S(o);
    if (HumanSoldier_Common(s, HUMANSOLDIER_STATE_HIT, HUMANSOLDIER_STATE_KNEEL_DEATH)) return;
    const int32 b = Sig(s);
    const int32 nMove = HUMANSOLDIER_SIGNAL_LEFT | HUMANSOLDIER_SIGNAL_RIGHT | HUMANSOLDIER_SIGNAL_FORWARD | HUMANSOLDIER_SIGNAL_BACKWARD;
    // Prone is tested first because the order can come without the crouch signal, which the next
    // row would read as an order to stand up.
    if (b & HUMANSOLDIER_SIGNAL_PRONE) HumanSoldier_SetState(s, HUMANSOLDIER_STATE_KNEEL_TO_PRONE);
    else if (!(b & (HUMAN_SIGNAL_ROOF | HUMANSOLDIER_SIGNAL_CROUCH))) HumanSoldier_SetState(s, HUMANSOLDIER_STATE_KNEEL_TO_STAND);
    else if (b & HUMANSOLDIER_SIGNAL_TURN) HumanSoldier_SetState(s, HUMANSOLDIER_STATE_KNEEL_TURN);
    else if (b & nMove) HumanSoldier_SetState(s, HUMANSOLDIER_STATE_KNEEL_TO_STAND);
    else if (b & HUMANSOLDIER_SIGNAL_ROLL_LEFT) HumanSoldier_SetState(s, HUMANSOLDIER_STATE_KNEEL_ROLL_LEFT);
    else if (b & HUMANSOLDIER_SIGNAL_ROLL_RIGHT) HumanSoldier_SetState(s, HUMANSOLDIER_STATE_KNEEL_ROLL_RIGHT);
}

static void HumanSoldier_UpdateKneelTurn(StateMachine*, QTask* o) {
    HumanSoldier* s = S(o);
    if (HumanSoldier_Common(s, HUMANSOLDIER_STATE_HIT, HUMANSOLDIER_STATE_KNEEL_DEATH)) return;
    const int32 b = Sig(s);
    const int32 nMove = HUMANSOLDIER_SIGNAL_LEFT | HUMANSOLDIER_SIGNAL_RIGHT | HUMANSOLDIER_SIGNAL_FORWARD | HUMANSOLDIER_SIGNAL_BACKWARD;
    // Here the end of the turn is tested before the moves, the reverse of the kneeling state. Turn
    // and forward together lead from Kneel to KneelTurn and from there up to standing; forward
    // alone goes back to Kneel, which stands the soldier up.
    if (b & HUMANSOLDIER_SIGNAL_PRONE) HumanSoldier_SetState(s, HUMANSOLDIER_STATE_KNEEL_TO_PRONE);
    else if (!(b & (HUMAN_SIGNAL_ROOF | HUMANSOLDIER_SIGNAL_CROUCH))) HumanSoldier_SetState(s, HUMANSOLDIER_STATE_KNEEL_TO_STAND);
    else if (!(b & HUMANSOLDIER_SIGNAL_TURN)) HumanSoldier_SetState(s, HUMANSOLDIER_STATE_KNEEL);
    else if (b & nMove) HumanSoldier_SetState(s, HUMANSOLDIER_STATE_KNEEL_TO_STAND);
}

static void HumanSoldier_EnterStill(StateMachine* m, QTask* o, int32 ePose, int32 nAnim, StateMachineFunction pfUpdate) {
    HumanSoldier* s = S(o);
    // A pose of -1 keeps the current one. Firing and reloading in prone rely on it to stay in the
    // pose that Prone set.
    if (ePose >= 0) Pose(s, ePose);
    HumanSoldier_PlayFull(s, nAnim);
    Still(s);
    m->pfCurrent = pfUpdate;
}
static void HumanSoldier_InitKneel(StateMachine* m, QTask* o) { HumanSoldier_EnterStill(m, o, HUMAN_POSE_CROUCH, 27, HumanSoldier_UpdateKneel); }
static void HumanSoldier_InitKneelTurn(StateMachine* m, QTask* o) {
    HumanSoldier_EnterStill(m, o, HUMAN_POSE_CROUCH, 29, HumanSoldier_UpdateKneelTurn);
}

static void HumanSoldier_UpdateProne(StateMachine*, QTask* o) {
    HumanSoldier* s = S(o);
    if (HumanSoldier_Common(s, HUMANSOLDIER_STATE_PRONE_HIT, HUMANSOLDIER_STATE_PRONE_DEATH)) return;
    const int32 b = Sig(s);
    // Lying lasts only while the prone order is held. Fire and reload are states of the body here
    // and not of the weapon, because the weapon states are blocked in the prone pose.
    if (!(b & HUMANSOLDIER_SIGNAL_PRONE)) HumanSoldier_SetState(s, HUMANSOLDIER_STATE_PRONE_TO_STAND);
    else if (b & HUMANSOLDIER_SIGNAL_FIRE) HumanSoldier_SetState(s, HUMANSOLDIER_STATE_PRONE_FIRE);
    else if (b & HUMANSOLDIER_SIGNAL_RELOAD) HumanSoldier_SetState(s, HUMANSOLDIER_STATE_PRONE_RELOAD);
}
static void HumanSoldier_InitProne(StateMachine* m, QTask* o) {
    HumanSoldier* s = S(o);
    Pose(s, HUMAN_POSE_PRONE);
    HumanSoldier_PlayFull(s, 36);
    HumanSoldier_BlendOut(s);
    m->pfCurrent = HumanSoldier_UpdateProne;
}

static void HumanSoldier_UpdateProneFire(StateMachine*, QTask* o) {
    HumanSoldier* s = S(o);
    // The body state works the trigger itself, in place of the blocked weapon states. The request
    // is repeated each tick while the fire channel is held, and it comes before the transitions,
    // so the tick that leaves the state can still fire.
    if (s->tHuman.avChannel[6] != 0.0f && Handler(s)) Weapon_RequestFire(0, Handler(s));
    // Death is taken out ahead of HumanSoldier_Common, which would let a fall or the hit reaction
    // go first.
    if (Has(s, HUMAN_SIGNAL_DEATH)) {
        HumanSoldier_SetState(s, HUMANSOLDIER_STATE_PRONE_DEATH);
        return;
    }
    if (HumanSoldier_Common(s, HUMANSOLDIER_STATE_PRONE_HIT, HUMANSOLDIER_STATE_PRONE_DEATH)) return;
    // Both conditions are needed: letting go of fire does not cut the animation short, and the end
    // of the animation does not stop a soldier who is still firing.
    if (Has(s, HUMANSOLDIER_SIGNAL_ANIM_END) && !Has(s, HUMANSOLDIER_SIGNAL_FIRE)) HumanSoldier_SetState(s, HUMANSOLDIER_STATE_PRONE);
}
static void HumanSoldier_InitProneFire(StateMachine* m, QTask* o) { HumanSoldier_EnterStill(m, o, -1, 37, HumanSoldier_UpdateProneFire); }

static void HumanSoldier_UpdateProneReload(StateMachine*, QTask* o) {
    HumanSoldier* s = S(o);
    if (HumanSoldier_Common(s, HUMANSOLDIER_STATE_PRONE_HIT, HUMANSOLDIER_STATE_PRONE_DEATH)) return;
    if (Has(s, HUMANSOLDIER_SIGNAL_ANIM_END)) {
        // The rounds are asked for only at the end of the animation. A hit or a fall before that
        // leaves the state without a reload.
        if (Handler(s)) Weapon_RequestReload(Handler(s));
        HumanSoldier_SetState(s, HUMANSOLDIER_STATE_PRONE);
    }
}
static void HumanSoldier_InitProneReload(StateMachine* m, QTask* o) { HumanSoldier_EnterStill(m, o, -1, 38, HumanSoldier_UpdateProneReload); }

static void HumanSoldier_UpdateProneHit(StateMachine*, QTask* o) {
    HumanSoldier* s = S(o);
    // Taken before the counter moves, so the updates that find 0..19 ignore hits and the one that
    // finds 20 is the first to accept one. Without the pause a hit signal still up from the blow
    // that led here would restart the reaction at once.
    const int isCounting = s->nProneHitTicks < 20;
    if (isCounting) s->nProneHitTicks++;
    if (!OnGround(s)) {
        HumanSoldier_SetState(s, HUMANSOLDIER_STATE_FALL);
        return;
    }
    if (Has(s, HUMAN_SIGNAL_DEATH)) {
        HumanSoldier_SetState(s, HUMANSOLDIER_STATE_PRONE_DEATH);
        return;
    }
    // The first 20 ticks ignore new hits.
    if (!isCounting && Has(s, HUMANSOLDIER_SIGNAL_HIT)) {
        HumanSoldier_SetState(s, HUMANSOLDIER_STATE_PRONE_HIT);
        return;
    }
    if (Has(s, HUMANSOLDIER_SIGNAL_ANIM_END)) {
        // Gives back the upper body's turning, which the init took away for the length of the
        // reaction.
        s->tHuman.isRotateUpperBody = 1;
        HumanSoldier_SetState(s, HUMANSOLDIER_STATE_PRONE);
    }
}
static void HumanSoldier_InitProneHit(StateMachine* m, QTask* o) {
    HumanSoldier* s = S(o);
    s->tHuman.ePose = 0;
    s->nProneHitTicks = 0;
    s->tHuman.isRotateUpperBody = 0;
    HumanSoldier_EnterStill(m, o, -1, 42, HumanSoldier_UpdateProneHit);
}

/*
==============================================================================
FALLING
==============================================================================
*/
static void HumanSoldier_UpdateFall(StateMachine*, QTask* o) {
    HumanSoldier* s = S(o);
    Human* h = H(s);
    Human_DampAirSpeed(h);
    // Hit and death are tested before the landing, so a soldier struck in the air does not have to
    // reach the ground first.
    if (Has(s, HUMANSOLDIER_SIGNAL_HIT)) {
        HumanSoldier_SetState(s, HUMANSOLDIER_STATE_HIT);
        return;
    }
    if (Has(s, HUMAN_SIGNAL_DEATH)) {
        HumanSoldier_SetState(s, HUMANSOLDIER_STATE_STAND_DEATH);
        return;
    }
    if (!OnGround(s)) return;
    // Landed: the ground's landing sound at the probe's contact point.
    if (const GameMaterial* ptSet = h->tCollision.ptSoundSet) {
        if (ptSet->zLandSound[0]) Human_PlaySound(ptSet->zLandSound, h, &h->tCollision.tTrace.tHitPoint);
    }
    // The falling speed is cleared before Stand, otherwise the body would carry it on after the
    // landing.
    h->tSpeed = Vector3{0, 0, 0};
    HumanSoldier_SetState(s, HUMANSOLDIER_STATE_STAND);
}
static void HumanSoldier_InitFall(StateMachine* m, QTask* o) {
    HumanSoldier* s = S(o);
    Pose(s, HUMAN_POSE_STAND);
    Footstep(s, 0);
    // The fall starts from the total speed of the move before it, so a soldier who runs off an
    // edge keeps going forward and is then slowed by the damping in the update.
    s->tHuman.tSpeed = s->tHuman.tTotalSpeed;
    HumanSoldier_PlayFull(s, 39);
    Free(s);
    m->pfCurrent = HumanSoldier_UpdateFall;
}

/*
==============================================================================
GRENADE THROW AND CLOSE COMBAT
==============================================================================
*/
static void HumanSoldier_ReleaseGrenade(HumanSoldier* s) {
    QTask* ptBrain = Brain(s);
    if (!ptBrain) return;
    // The body's own position stands in for the hand when there is no skeleton or no bone of that
    // name.
    Vector3d tHand = *Human_GetPosition(H(s));
    const uint8* ptSkeleton = s->tHuman.tBoneDynCubeObj.ptSkeleton;
    const int32 nBone = ptSkeleton ? AnimRes_FindBoneOrNone(ptSkeleton, "right hand") : -1;
    if (nBone >= 0) BoneDynCubeObj_GetBonePosition(nBone, &s->tHuman.tBoneDynCubeObj, &tHand);
    Matrix3 tOrientation;
    Matrix3_Identity(&tOrientation);
    Vector3 tVelocity{0, 0, 0};
    int32 nTicks = 0;
    // Without a way to throw nothing is created and isGrenadeReleased stays 0. The caller has
    // already cleared the release signal, so another try needs a new signal from the animation.
    if (!HumanAI_FindFireDirection(ptBrain, &tHand, &tOrientation, &tVelocity, &nTicks)) return;
    WeaponType* ptType = WeaponType_Get(HumanAI_GetGrenade(ptBrain));
    int32 eDetonation = 0;
    // The fuse gets 15 ticks more than the count that came with the direction: 45 ticks give a
    // fuse of 60.
    HumanSoldier_CreateGrenade(s, &tHand, &tOrientation, &tVelocity, ptType, nTicks + 15, &eDetonation);
    HumanAI_PlayBodyVoice(ptBrain, "GV_75_01", 1);
    s->isGrenadeReleased = 1;
    // Only an ordinary grenade (detonation kind 0) is shouted about.
    if (eDetonation == 0) {
        AIEvent tEvent{};
        tEvent.eType = 37;  // AIEVENT_GRENADESHOUT
        tEvent.eSenderTeam = s->tHuman.eTeam;
        tEvent.nPriority = 1314;
        tEvent.vRange = 40960.0f;
        float vDistance = 0.0f;
        // The shout is placed at the target if the brain has one, else at the thrower's hand.
        if (!HumanAI_GetTargetDistance(ptBrain, &tEvent.tPosition, &vDistance)) tEvent.tPosition = tHand;
        tEvent.ptSender = T(s);
        HumanAI_BroadcastEvent(&tEvent);
    }
}

static void HumanSoldier_UpdateThrow(StateMachine*, QTask* o) {
    HumanSoldier* s = S(o);
    // These rows are not exclusive: a later one overwrites an earlier one, so the order of
    // strength is the end of the animation, death, hit, fall. When the animation ends in the tick
    // of a death the soldier goes to Stand, whose own rows then answer the death.
    int32 t = -1;
    if (!OnGround(s)) t = HUMANSOLDIER_STATE_FALL;
    if (Has(s, HUMANSOLDIER_SIGNAL_HIT)) t = HUMANSOLDIER_STATE_HIT;
    if (Has(s, HUMAN_SIGNAL_DEATH)) t = HUMANSOLDIER_STATE_STAND_DEATH;
    // Tested whatever t already holds, so a thrower who is hit or killed in this very tick still
    // lets the grenade go. The flag limits a throw to one grenade, and the bit is cleared by hand
    // because the pre-update keeps it.
    if (Has(s, HUMANSOLDIER_SIGNAL_TRIGGER_RELEASE) && !s->isGrenadeReleased) {
        s->tHuman.State.bStateSignal &= ~HUMANSOLDIER_SIGNAL_TRIGGER_RELEASE;
        HumanSoldier_ReleaseGrenade(s);
    }
    if (Has(s, HUMANSOLDIER_SIGNAL_ANIM_END)) t = HUMANSOLDIER_STATE_STAND;
    if (t < 0) return;
    // The init locked the upper body, so each way out of the throw unlocks it before the next
    // state begins.
    Unlock(s);
    HumanSoldier_SetState(s, t);
}

void HumanSoldier_InitStateStandThrowGrenade(StateMachine* m, QTask* o) {
    HumanSoldier* s = S(o);
    s->isGrenadeReleased = 0;
    HumanSoldier_BlendOut(s);
    Lock(s);
    Vector3d tTarget;
    float vDistance = 0.0f;
    int isNear = 0;
    if (Brain(s) && HumanAI_GetTargetDistance(Brain(s), &tTarget, &vDistance)) {
        const Vector3d* p = Human_GetPosition(H(s));
        const double dx = tTarget.vX - p->vX, dy = tTarget.vY - p->vY, dz = tTarget.vZ - p->vZ;
        // Compares squares, which saves the root. The limit itself counts as far: offsets of 12288
        // and 16384 on the level are exactly 20480 away, so isNear is 0 and animation 12 plays.
        // Without a brain or a target the throw is a far one too.
        isNear = dx * dx + dy * dy + dz * dz < 20480.0 * 20480.0;
    }
    HumanSoldier_PlayFull(s, isNear ? 13 : 12);
    Still(s);
    m->pfCurrent = HumanSoldier_UpdateThrow;
}

static void HumanSoldier_UpdateCloseCombat(StateMachine*, QTask* o) {
    HumanSoldier* s = S(o);
    // The blow itself is the brain's business: the soldier only marks that it was dealt.
    if (Has(s, HUMANSOLDIER_SIGNAL_TRIGGER_BLOW) && !s->isCloseCombatStruck) {
        s->tHuman.State.bStateSignal &= ~HUMANSOLDIER_SIGNAL_TRIGGER_BLOW;
        s->isCloseCombatStruck = 1;
    }
    if (HumanSoldier_Common(s, HUMANSOLDIER_STATE_HIT, HUMANSOLDIER_STATE_STAND_DEATH)) return;
    if (Has(s, HUMANSOLDIER_SIGNAL_ANIM_END)) HumanSoldier_SetState(s, HUMANSOLDIER_STATE_STAND);
}
static void HumanSoldier_InitCloseCombat(StateMachine* m, QTask* o) {
    S(o)->isCloseCombatStruck = 0;
    HumanSoldier_EnterStill(m, o, -1, 14, HumanSoldier_UpdateCloseCombat);
}

/*
==============================================================================
HIT REACTIONS
==============================================================================
*/
static int HumanSoldier_IsUpperZone(int32 z) { return (z >= 3 && z <= 5) || (z >= 9 && z <= 16); }

static void HumanSoldier_UpdateHit(HumanSoldier* s, int isUpper) {
    if (!OnGround(s)) {
        // The reaction may be playing on the upper body, so it is blended out before a fall or a
        // death takes over the whole soldier.
        HumanSoldier_BlendOut(s);
        HumanSoldier_SetState(s, HUMANSOLDIER_STATE_FALL);
        return;
    }
    if (Has(s, HUMAN_SIGNAL_DEATH)) {
        HumanSoldier_BlendOut(s);
        // The pose chooses the death: crouched gives the kneeling one, anything else the standing
        // one.
        HumanSoldier_SetState(s, s->tHuman.ePose == HUMAN_POSE_CROUCH ? HUMANSOLDIER_STATE_KNEEL_DEATH : HUMANSOLDIER_STATE_STAND_DEATH);
        return;
    }
    // A new hit starts the state over, with a new draw of the animation by the new zone. Turning
    // is allowed again first and taken away anew by the init.
    if (Has(s, HUMANSOLDIER_SIGNAL_HIT)) {
        s->tHuman.isRotateUpperBody = 1;
        HumanSoldier_SetState(s, HUMANSOLDIER_STATE_HIT);
        return;
    }
    // An upper body blended out meanwhile ends its reaction too (nothing of it plays any more).
    const int isEnded = isUpper ? Has(s, HUMANSOLDIER_SIGNAL_UPPER_END) || !HumanSoldier_HasUpperBody(s)
                                : Has(s, HUMANSOLDIER_SIGNAL_ANIM_END);
    if (isEnded) {
        s->tHuman.isRotateUpperBody = 1;
        // The crouch order of this moment decides where the reaction ends, not the pose in which
        // the hit was taken.
        HumanSoldier_SetState(s, Has(s, HUMANSOLDIER_SIGNAL_CROUCH) ? HUMANSOLDIER_STATE_KNEEL : HUMANSOLDIER_STATE_STAND);
        return;
    }
    // During a full-body reaction the upper body holds the aim pose, started by the init and
    // started again here each time it runs out.
    if (!isUpper && Has(s, HUMANSOLDIER_SIGNAL_UPPER_END)) HumanSoldier_PlayUpper(s, 102);
}
static void HumanSoldier_UpdateHitFull(StateMachine*, QTask* o) { HumanSoldier_UpdateHit(S(o), 0); }
static void HumanSoldier_UpdateHitUpper(StateMachine*, QTask* o) { HumanSoldier_UpdateHit(S(o), 1); }

// An animation number of the hit table: one of the 153 or none.
static int32 HumanSoldier_HitAnim(int32 n) { return (uint32)n < HUMANSOLDIER_STATES ? n : -1; }

static void HumanSoldier_InitHit(StateMachine* m, QTask* o) {
    HumanSoldier* s = S(o);
    Human* h = H(s);
    // Picks one of the three light reactions, words 2..4 of the row.
    const int32 k = (int32)HumanSoldier_RandomInt(3);
    Unlock(s);
    // The heavy reaction comes with the first hit that finds the damage at or over the threshold.
    // From then on the flag keeps further hits to the light ones.
    const int isHeavy = s->vDamageTaken >= s->vHeavyHitThreshold && !s->isHeavyHitDone;
    if (isHeavy) s->isHeavyHitDone = 1;
    // The zone of the last hit decides the row of the table and whether the upper or the full body
    // reacts.
    const int32 z = h->Damage.eLastZone;
    const HumanZoneConfig* ptRow = HumanDamage_GetZoneConfig(&h->Damage, z);
    // Words 1..14 of a row are anOwner[0..13].
    auto Word = [ptRow](int32 w) { return ptRow ? HumanSoldier_HitAnim(ptRow->anOwner[w - 1]) : -1; };
    const int isCrouched = h->ePose == HUMAN_POSE_CROUCH;
    // An invalid zone is treated as an upper one: with no row there is no reaction to play, and
    // the state ends when the upper body does or if there is none.
    if (!BodyZone_IsValid(z) || HumanSoldier_IsUpperZone(z)) {
        const int32 nAnim = isHeavy ? Word(HUMANSOLDIER_HIT_HEAVY) : Word(HUMANSOLDIER_HIT_LIGHT + k);
        // A standing soldier gets pose 103 on the full body so that the legs stand still under the
        // reaction. A kneeling one keeps the animation he has.
        if (h->ePose == HUMAN_POSE_STAND) HumanSoldier_PlayFull(s, 103);
        if (nAnim >= 0) HumanSoldier_PlayUpper(s, nAnim);
        m->pfCurrent = HumanSoldier_UpdateHitUpper;
    } else {
        int32 nAnim;
        if (isHeavy) nAnim = isCrouched ? Word(HUMANSOLDIER_HIT_HEAVY_KNEEL) : Word(HUMANSOLDIER_HIT_HEAVY);
        else nAnim = isCrouched ? 27 : Word(HUMANSOLDIER_HIT_LIGHT + k);
        if (nAnim >= 0) HumanSoldier_PlayFull(s, nAnim);
        HumanSoldier_PlayUpper(s, 102);
        m->pfCurrent = HumanSoldier_UpdateHitFull;
    }
    h->isRotateUpperBody = 0;
    Still(s);
}

/*
==============================================================================
DEATHS
==============================================================================
*/
static void HumanSoldier_UpdateDead(StateMachine*, QTask* o) {
    HumanSoldier* s = S(o);
    s->tHuman.ePose = HUMAN_POSE_PRONE;
    s->tHuman.isDeathAnimationDone = 1;
    // The stage goes to dead only when the body has come to rest, which can be later than the end
    // of the animation.
    if (s->tHuman.isBodyAtRest) s->eDeathStage = HUMANSOLDIER_DEAD;
}

static void HumanSoldier_UpdateDying(StateMachine* m, QTask* o) {
    HumanSoldier* s = S(o);
    s->eDeathStage = HUMANSOLDIER_DYING;
    // Waits for the death animation to end. A soldier without a full-body controller has nothing
    // to wait for and goes on at once.
    if (!Has(s, HUMANSOLDIER_SIGNAL_ANIM_END) && HumanSoldier_IsAnimated(s)) return;
    // The update is replaced without a change of state, so the init does not run again and the
    // impact event below is sent once per death.
    m->pfCurrent = HumanSoldier_UpdateDead;
    AIEvent tEvent{};
    tEvent.eType = 10;  // AIEVENT_GROUNDIMPACT
    tEvent.eSenderTeam = -1;
    tEvent.nPriority = 1090;
    tEvent.vRange = 20480.0f;
    tEvent.tPosition = *Human_GetPosition(H(s));
    tEvent.ptSender = T(s);
    HumanAI_BroadcastEvent(&tEvent);
}

// What every death entry shares: detectable, the trigger released (for the standing death and
// the silent kill only when the handler was busy), the weapons dropped, and the death camera.
static void HumanSoldier_EnterDeath(HumanSoldier* s, int isReleaseOnlyBusy, int isCamera) {
    HumanAI_SetDetectable(T(s), 1);
    WeaponHandler* ptHandler = Handler(s);
    // With isReleaseOnlyBusy set, an idle handler is left alone; otherwise the release happens in
    // any case. It comes before the weapons are dropped, while the trigger still belongs to the
    // weapon in the hand.
    if (ptHandler && (!isReleaseOnlyBusy || ptHandler->eStatus != WEAPONSTATUS_IDLE)) HumanSoldier_ReleaseTrigger(s);
    HumanSoldier_DropWeapons(s);
    if (isCamera) {
        s->tHuman.eHumanCameraMode = 3;
        s->tHuman.isRotateUpperBody = 0;
    }
}

static void HumanSoldier_EndDeathEntry(StateMachine* m, HumanSoldier* s) {
    // A death animation does not repeat: its controller stays on the last frame once it ends.
    if (s->tHuman.tAnimState.ptFullBody) s->tHuman.tAnimState.ptFullBody->tAnimator.nFlags &= ~ANIMCONTROLLER_ENDED;
    m->pfCurrent = HumanSoldier_UpdateDying;
}

// The standing death's animation by the kind of the killing damage.
static const int32 humansoldierstates_anDeathList[11] = {65, 66, 67, 71, 72, 73, 74, 75, 76, 77, 78};

static void HumanSoldier_InitStandDeath(StateMachine* m, QTask* o) {
    HumanSoldier* s = S(o);
    Human* h = H(s);
    HumanSoldier_EnterDeath(s, 1, 1);
    Pose(s, HUMAN_POSE_STAND);
    // The hit direction is made a unit vector in place, so the amounts given to Push are plain
    // speeds. A zero direction stays zero and is not divided by its length; such a push only lifts
    // the body.
    Vector3& d = h->tLastHitDirection;
    const float vLength = sqrtf(d.vX * d.vX + d.vY * d.vY + d.vZ * d.vZ);
    d = vLength > 0.0f ? Vector3{d.vX / vLength, d.vY / vLength, d.vZ / vLength} : Vector3{0, 0, 0};
    // Adds to the speed the body has. With the direction (1, 0, 0), Push(680, 272) adds 680 to x
    // and 272 to z.
    auto Push = [h, &d](float vAlong, float vUp) {
        h->tSpeed.vX += d.vX * vAlong;
        h->tSpeed.vY += d.vY * vAlong;
        h->tSpeed.vZ += d.vZ * vAlong + vUp;
    };
    int32 nAnim = -1;
    if (s->eDeathKind == HUMANSOLDIER_DEATH_EXPLOSION) {
        const int32 k = (int32)HumanSoldier_RandomInt(10);
        // The call also turns the soldier, and its answer picks the animation: 80 or 81 at even
        // odds for a hit from the front, 82 otherwise.
        const int isFront = HumanSoldier_TurnToHit(s);
        nAnim = isFront ? (k >= 5 ? 81 : 80) : 82;
        Push(680.0f, 272.0f);
    } else if (s->eDeathKind == HUMANSOLDIER_DEATH_SHOTGUN) {
        nAnim = HumanSoldier_TurnToHit(s) ? 81 : 68;
        Push(680.0f, 272.0f);
    } else if (s->eDeathKind == HUMANSOLDIER_DEATH_RIFLE) {
        const int32 z = h->Damage.eLastZone;
        // The order of the tests matters, since HumanSoldier_TurnToHit turns the body. Only hits
        // to these three zones turn it, and the turn stays even if the draw or the impact then
        // rules out the flying death and the list below is used.
        if ((z == BODYZONE_UPPER_BODY || z == BODYZONE_CHEST || z == BODYZONE_HEAD) && HumanSoldier_TurnToHit(s) &&
            HumanSoldier_RandomFloat() < 0.3f && s->vDeathImpact > 2.0f) {
            nAnim = 64;  // stand_die_flying
            Push(1088.0f, 544.0f);
        }
    }
    // Taken when no special death was chosen. The shared counter walks through the list so that
    // soldiers dying one after another do not all fall the same way.
    if (nAnim < 0) {
        int32& c = humansoldierstates_nDeathCounter;
        if (h->Damage.eLastZone == BODYZONE_HEAD) {
            // A head hit uses only the first three entries and gets no push. With the counter at
            // 7, 7 % 3 is 1 and animation 66 plays; a hit elsewhere would take entry 7, which is
            // 75.
            nAnim = humansoldierstates_anDeathList[c % 3];
        } else {
            nAnim = humansoldierstates_anDeathList[c];
            if (s->eDeathKind == HUMANSOLDIER_DEATH_RIFLE) Push(340.0f, 136.0f);
            else if (s->eDeathKind == HUMANSOLDIER_DEATH_PISTOL) Push(204.0f, 136.0f);
        }
        // Moves on only when the list was used and wraps from 10 to 0, which keeps the index
        // inside the eleven entries.
        c = (c + 1) % 11;
    }
    HumanSoldier_PlayFull(s, nAnim);
    h->isLockOrientation = 0;
    Lock(s);
    Still(s);
    h->vStepHeight = 8192.0f;
    HumanSoldier_EndDeathEntry(m, s);
}

static void HumanSoldier_InitKneelDeath(StateMachine* m, QTask* o) {
    HumanSoldier* s = S(o);
    HumanSoldier_EnterDeath(s, 0, 1);
    Pose(s, HUMAN_POSE_CROUCH);
    // One of the six animations 55..60. The direction and the kind of the hit play no part here,
    // unlike in the standing death.
    HumanSoldier_PlayFull(s, 55 + (int32)HumanSoldier_RandomInt(6));
    s->tHuman.isLockOrientation = 1;
    Lock(s);
    Still(s);
    s->tHuman.vStepHeight = 8192.0f;
    HumanSoldier_EndDeathEntry(m, s);
}

static void HumanSoldier_InitProneDeath(StateMachine* m, QTask* o) {
    HumanSoldier* s = S(o);
    HumanSoldier_EnterDeath(s, 0, 1);
    Pose(s, HUMAN_POSE_PRONE);
    HumanSoldier_PlayFull(s, 43);
    s->tHuman.isLockOrientation = 1;
    // The upper body is not locked here: the prone pose already blocks the weapon states, and so
    // does the death stage once the update has set it.
    m->pfCurrent = HumanSoldier_UpdateDying;
    s->tHuman.vStepHeight = 0.0f;
    Still(s);
}

static void HumanSoldier_InitDeadLoaded(StateMachine* m, QTask* o) {
    HumanSoldier* s = S(o);
    HumanAI_SetDetectable(o, 1);
    s->tHuman.eHumanCameraMode = 3;
    s->tHuman.isRotateUpperBody = 0;
    s->tHuman.ePose = 0;
    // Shows the last frame of the death animation recorded in the animation state, so the body
    // lies as it fell and does not die a second time. No weapons are dropped here; after a silent
    // kill that has already happened.
    if (HumanSoldier_IsAnimated(s)) HumanAnim_PlayFullBodyFromEnd(o, s->tHuman.tAnimState.nFullBodyAnimIndex, 0.0f);
    s->tHuman.isLockOrientation = 1;
    Free(s);
    m->pfCurrent = HumanSoldier_UpdateDying;
}

static void HumanSoldier_UpdateSilentlyKilled(StateMachine*, QTask* o) {
    HumanSoldier* s = S(o);
    // The init marks the body as at rest. Late in the animation, past position 9600, that mark is
    // taken away again.
    if (HumanSoldier_IsAnimated(s) && HumanAnim_GetFullBodyPosition(o) > 9600.0f) s->tHuman.isBodyAtRest = 0;
    if (Has(s, HUMANSOLDIER_SIGNAL_ANIM_END)) HumanSoldier_SetState(s, HUMANSOLDIER_STATE_DEAD_LOADED);
}

static void HumanSoldier_InitSilentlyKilled(StateMachine* m, QTask* o) {
    HumanSoldier* s = S(o);
    Human* h = H(s);
    HumanSoldier_PlayFull(s, 40);
    // No shot booked this damage, so the total is raised to the limit by hand to agree with the
    // death.
    h->Damage.vTotal = h->Damage.vLimit;
    h->isLockOrientation = 1;
    h->isRotateUpperBody = 0;
    Free(s);
    h->tDeadBodyPush = Vector3{0, 0, 0};
    // The soldier counts as dead from the first tick and not only at the end of the animation as
    // in the other deaths. This also blocks the weapon states at once.
    s->eDeathStage = HUMANSOLDIER_DEAD;
    h->isBodyAtRest = 1;
    h->isBloodPoolSuppressed = 1;
    h->isDead = 1;
    // The handler is released only if busy, and the death camera is not switched on.
    HumanSoldier_EnterDeath(s, 1, 0);
    Lock(s);
    m->pfCurrent = HumanSoldier_UpdateSilentlyKilled;
}

/*
==============================================================================
CUSTOM ANIMATION, STATIONARY GUN, DOORS AND ALARMS
==============================================================================
*/
static void HumanSoldier_UpdateCustom(StateMachine*, QTask* o) {
    HumanSoldier* s = S(o);
    if (HumanSoldier_Common(s, HUMANSOLDIER_STATE_HIT, HUMANSOLDIER_STATE_STAND_DEATH)) return;
    // Besides the end of the animation, a move, fire or a raised weapon breaks it off. Turning,
    // crouching or going tense does not.
    const int32 nEnd = HUMANSOLDIER_SIGNAL_ANIM_END | HUMANSOLDIER_SIGNAL_LEFT | HUMANSOLDIER_SIGNAL_RIGHT |
                       HUMANSOLDIER_SIGNAL_FORWARD | HUMANSOLDIER_SIGNAL_BACKWARD | HUMANSOLDIER_SIGNAL_FIRE |
                       HUMANSOLDIER_SIGNAL_WEAPON_UP;
    if (!(Sig(s) & nEnd)) return;
    s->tHuman.isRotateUpperBody = 1;
    Unlock(s);
    // Repeats only when the animation has run to its end and the repeat flag is set; breaking it
    // off early leads to Stand.
    const int isRepeat = Has(s, HUMANSOLDIER_SIGNAL_ANIM_END) && s->isRepeatCustomAnimation;
    HumanSoldier_SetState(s, isRepeat ? HUMANSOLDIER_STATE_CUSTOM_ANIMATION : HUMANSOLDIER_STATE_STAND);
}

// The brain names its custom animation; the soldier looks for the held weapon's variant of it.
static void HumanSoldier_InitCustom(StateMachine* m, QTask* o) {
    HumanSoldier* s = S(o);
    WeaponType* ptType = nullptr;
    const WeaponTypeAnim* ptTable = HumanSoldier_WeaponTable(s, &ptType);
    // The brain keeps no custom animation name yet: without one the soldier stands.
    const char* zName = nullptr;
    AnimHeader* ptAnim = nullptr;
    if (ptTable && ptTable->pModelAnimKey && zName && zName[0]) {
        const char* zKind = ptType->eWeaponType == 0 ? "rifle" : ptType->eWeaponType == 1 ? "pistol"
                            : ptType->eWeaponType == 2 ? "shotgun" : "";
        // A name that does not fit the buffer is not looked for.
        char zTry[600];
        auto Find = [&](const char* zSuffix) -> AnimHeader* {
            const int n = snprintf(zTry, sizeof(zTry), "%s_%s", zName, zSuffix);
            return n > 0 && n < (int)sizeof(zTry) ? AnimRes_FindAnimation(ptTable->pModelAnimKey, zTry) : nullptr;
        };
        ptAnim = Find(ptType->zAnimName);
        if (!ptAnim) ptAnim = Find(zKind);
        if (!ptAnim) ptAnim = AnimRes_FindAnimation(ptTable->pModelAnimKey, zName);
    }
    if (!ptAnim || !HumanSoldier_IsAnimated(s)) {
        HumanSoldier_SetState(s, HUMANSOLDIER_STATE_STAND);
        return;
    }
    HumanAnim_PlayFullBody(o, ptAnim, 0, 0.5f);
    s->tHuman.isRotateUpperBody = 0;
    Lock(s);
    Still(s);
    m->pfCurrent = HumanSoldier_UpdateCustom;
}

// Leaving a stationary gun: the view and the body free again, the gun's use ended.
void HumanSoldier_LeaveStationaryGun(HumanSoldier* s) {
    Human* h = H(s);
    if (HumanView* v = HumanView_FromHuman(h)) HumanView_ClearOverride(v);
    h->isLockOrientation = 0;
    // The gun is free again for the next user (a guard or the player).
    StationaryGun_Release(StationaryGun_From(Human_GetUseObject(h)));
    h->isLockActivate = 0;
    h->isCheckActivateButton = 1;
    Human_SetUseObject(h, nullptr);
    if (h->ptAttachObject) Human_Detach(h);
    h->isShadow = 0;
    h->isFlatShadowOn = 1;
}

static void HumanSoldier_UpdateStationaryGun(StateMachine*, QTask* o) {
    HumanSoldier* s = S(o);
    // Hits and falls do not move the soldier from the gun. Death leads to Stand and not directly
    // to a dying state, so the gun is left first and Stand's rows then answer the death signal.
    if (!Has(s, HUMAN_SIGNAL_DEATH | HUMANSOLDIER_SIGNAL_CUSTOM)) return;
    HumanSoldier_LeaveStationaryGun(s);
    Free(s);
    Unlock(s);
    HumanSoldier_SetState(s, HUMANSOLDIER_STATE_STAND);
}

static void HumanSoldier_InitStationaryGun(StateMachine* m, QTask* o) {
    HumanSoldier* s = S(o);
    Human* h = H(s);
    QTask* ptGun = Human_GetUseObject(h);
    // The navigation graph keeps no crouch flag on its nodes yet: every gun is manned standing.
    const int isCrouched = 0;
    if (ptGun) {
        // The gun's frame: a model object's orientation (the gun types are model objects).
        Matrix3 tGun;
        Matrix3_Identity(&tGun);
        // An object of another type keeps the identity, so the offset below is then applied along
        // the world axes.
        if (QTask_IsQTaskTypeDerived(QTask_GetType(ptGun), ModelObj_GetType())) tGun = reinterpret_cast<ModelObj*>(ptGun)->tOrientation;
        Vector3d tPoint = Game_GetObjectPointPosition(ptGun, 0);
        const float x = 0.0f, y = isCrouched ? -3686.4f : -204.8f, z = isCrouched ? -3891.2f : -6348.8f;
        // Turns the offset from the gun's frame into the world, one matrix row per axis, and adds
        // it to the gun's point 0. With an unturned gun the soldier ends 204.8 units back in y and
        // 6348.8 down in z from that point.
        tPoint.vX += tGun.avM[0] * x + tGun.avM[1] * y + tGun.avM[2] * z;
        tPoint.vY += tGun.avM[3] * x + tGun.avM[4] * y + tGun.avM[5] * z;
        tPoint.vZ += tGun.avM[6] * x + tGun.avM[7] * y + tGun.avM[8] * z;
        Human_SetPosition(h, &tPoint);
        // The gun's forward axis (+y) in the world is (avM[1], avM[4]). Unturned this is (0, 1)
        // and the yaw 0; with the gun a quarter turn to the left it is (-1, 0) and the yaw pi/2.
        Human_SetYaw(h, atan2f(-tGun.avM[1], tGun.avM[4]));
        Human_Attach(h, ptGun, &tPoint, &tGun);
    }
    if (isCrouched) {
        Pose(s, HUMAN_POSE_CROUCH);
        HumanSoldier_PlayFull(s, 28);
        HumanSoldier_PlayUpper(s, 85);
        s->pfWeaponState = HumanSoldier_WeaponLowered;
    } else {
        Lock(s);
        HumanSoldier_PlayFull(s, 85);
    }
    h->isLockOrientation = 1;
    Still(s);
    m->pfCurrent = HumanSoldier_UpdateStationaryGun;
}

static void HumanSoldier_UpdateEndToStand(StateMachine*, QTask* o) {
    HumanSoldier* s = S(o);
    // Fall, hit and death are not tested while this animation runs. The soldier first returns to
    // Stand, which answers them.
    if (!Has(s, HUMANSOLDIER_SIGNAL_ANIM_END)) return;
    Unlock(s);
    HumanSoldier_SetState(s, HUMANSOLDIER_STATE_STAND);
}
static void HumanSoldier_InitUseDoor(StateMachine* m, QTask* o) {
    HumanSoldier_PlayFull(S(o), 86);
    Free(S(o));
    m->pfCurrent = HumanSoldier_UpdateEndToStand;
}
static void HumanSoldier_InitPressAlarm(StateMachine* m, QTask* o) {
    HumanSoldier_PlayFull(S(o), 100);
    Free(S(o));
    Lock(S(o));
    m->pfCurrent = HumanSoldier_UpdateEndToStand;
}

/*
==============================================================================
THE WEAPON STATES
==============================================================================
*/
static const char* const humansoldierstates_azChangeSounds[4] = {"changeweapon_01", "changeweapon_02", "changeweapon_03",
                                                                  "changeweapon_04"};

static void HumanSoldier_ChangeSound(HumanSoldier* s) {
    // The mask gives 0..3 and fits only because the list has four names.
    SoundSys_CreateSound(humansoldierstates_azChangeSounds[HumanSoldier_Random() & 3], T(s));
}
static int HumanSoldier_IsWeaponBlocked(HumanSoldier* s) {
    // The three reasons to give up the upper body: the body state has locked it, the soldier is
    // dying or dead, or he is lying. The weapon states test this before they act on orders, except
    // HumanSoldier_WeaponHitWait, which hands on to states that do.
    return (s->isUpperBodyLocked & 1) || s->eDeathStage != HUMANSOLDIER_ALIVE || s->tHuman.ePose == HUMAN_POSE_PRONE;
}
// Starts an upper-body animation and the state that goes with it.
static void HumanSoldier_To(HumanSoldier* s, int32 nAnim, HumanSoldierWeaponState pfState) {
    // The animation and the state change together because the new state waits for the upper body's
    // end signal, and that has to be the end of this animation.
    if (nAnim >= 0) HumanSoldier_PlayUpper(s, nAnim);
    s->pfWeaponState = pfState;
}

// The upper body blended out at once, the weapon down.
static void HumanSoldier_Lower(HumanSoldier* s) {
    HumanSoldier_BlendOut(s);
    s->pfWeaponState = HumanSoldier_WeaponLowered;
}

void HumanSoldier_WeaponLowered(HumanSoldier* s) {
    // The blocked weapon stays in this state, the one the others fall back to, and begins again
    // from here once the block is gone.
    if (HumanSoldier_IsWeaponBlocked(s)) {
        HumanSoldier_BlendOut(s);
        return;
    }
    if (s->tHuman.State.nStateState == HUMANSOLDIER_STATE_STATIONARY_GUN) return;
    // No new weapon action starts while the body is still blending.
    if (HumanSoldier_IsAnimated(s) && !HumanAnim_IsBlendDone(T(s))) return;
    if (Has(s, HUMANSOLDIER_SIGNAL_HIT)) {
        // The body's hit reaction of this tick may play on the upper body: it is not cut off.
        if (s->tHuman.State.nStateState != HUMANSOLDIER_STATE_HIT) HumanSoldier_BlendOut(s);
        s->pfWeaponState = HumanSoldier_WeaponHitWait;
    } else if (Has(s, HUMANSOLDIER_SIGNAL_RELOAD)) {
        HumanSoldier_To(s, 11, HumanSoldier_WeaponReload);
    } else if (Has(s, HUMANSOLDIER_SIGNAL_TENSE | HUMANSOLDIER_SIGNAL_WEAPON_UP)) {
        SoundSys_CreateSound(humansoldierstates_azChangeSounds[HumanSoldier_RandomInt(4)], T(s));
        HumanSoldier_To(s, 16, HumanSoldier_WeaponRaise);
        // The body hurries along with the raise this tick (the delayed run restores the step).
        if (HumanSoldier_HasUpperBody(s)) {
            AnimController* ptUpper = s->tHuman.tAnimState.ptUpperBody;
            // Gives the body a step that grows with the length of the raise: an animation whose
            // last frame is 2400 counts as 0.5 seconds and sets speed 1, one of 7200 counts as 1.5
            // seconds and sets 3. Without an animation the length is 0 and the speed is left
            // alone.
            const float vSeconds = ptUpper->ptAnim ? (float)ptUpper->ptAnim->nLastFrame / 4800.0f : 0.0f;
            if (vSeconds > 0.0f) HumanAnim_SetSpeed(T(s), 2.0f * vSeconds);
        }
    } else if (!HumanSoldier_HasUpperBody(s) || !s->tHuman.tAnimState.ptUpperBody->ptAnim) {
        HumanSoldier_PlayUpper(s, 0, FirstUpdateSent(s) ? 1.0f : 0.0f);
    }
}

void HumanSoldier_WeaponRaise(HumanSoldier* s) {
    if (HumanSoldier_IsWeaponBlocked(s)) {
        s->pfWeaponState = HumanSoldier_WeaponLowered;
        HumanSoldier_BlendOut(s);
        return;
    }
    // Orders given during the raise are not lost: their channels are looked at when it ends.
    // Reload then goes before fire, and the ready pose before the aim.
    if (!Has(s, HUMANSOLDIER_SIGNAL_UPPER_END)) return;
    if (Has(s, HUMANSOLDIER_SIGNAL_RELOAD)) HumanSoldier_To(s, 11, HumanSoldier_WeaponReload);
    else if (Has(s, HUMANSOLDIER_SIGNAL_FIRE)) HumanSoldier_To(s, 10, HumanSoldier_WeaponFire);
    else if (Has(s, HUMANSOLDIER_SIGNAL_WEAPON_UP)) HumanSoldier_To(s, 15, HumanSoldier_WeaponReady);
    else if (Has(s, HUMANSOLDIER_SIGNAL_TENSE)) HumanSoldier_To(s, 102, HumanSoldier_WeaponAim);
    else s->pfWeaponState = HumanSoldier_WeaponLowered;
}

void HumanSoldier_WeaponReady(HumanSoldier* s) {
    // The pose is held while either tense or weapon-up is set, so a tense soldier stays ready
    // after weapon-up is let go. A hit leads to the lowered state, which passes on to the hit wait
    // if the signal is still up.
    if (!HumanSoldier_HasUpperBody(s) || Has(s, HUMANSOLDIER_SIGNAL_HIT | HUMAN_SIGNAL_DEATH) ||
        s->tHuman.ePose == HUMAN_POSE_PRONE || !Has(s, HUMANSOLDIER_SIGNAL_TENSE | HUMANSOLDIER_SIGNAL_WEAPON_UP) ||
        s->eDeathStage != HUMANSOLDIER_ALIVE || (s->isUpperBodyLocked & 1)) {
        HumanSoldier_ChangeSound(s);
        // The weapon goes down over a second, with a sound, where the other weapon states drop it
        // through HumanSoldier_Lower.
        HumanSoldier_BlendOut(s, 1.0f);
        s->pfWeaponState = HumanSoldier_WeaponLowered;
        return;
    }
    if (Has(s, HUMANSOLDIER_SIGNAL_FIRE)) HumanSoldier_To(s, 10, HumanSoldier_WeaponFire);
    else if (Has(s, HUMANSOLDIER_SIGNAL_RELOAD)) HumanSoldier_To(s, 11, HumanSoldier_WeaponReload);
}

void HumanSoldier_WeaponAim(HumanSoldier* s) {
    // The aim needs tense itself; weapon-up alone does not hold it, unlike the ready pose.
    if (Has(s, HUMAN_SIGNAL_DEATH) || !HumanSoldier_HasUpperBody(s) || !Has(s, HUMANSOLDIER_SIGNAL_TENSE) ||
        HumanSoldier_IsWeaponBlocked(s)) {
        HumanSoldier_Lower(s);
        return;
    }
    if (Has(s, HUMANSOLDIER_SIGNAL_HIT)) s->pfWeaponState = HumanSoldier_WeaponHitWait;
    else if (Has(s, HUMANSOLDIER_SIGNAL_FIRE)) HumanSoldier_To(s, 10, HumanSoldier_WeaponFire);
    else if (Has(s, HUMANSOLDIER_SIGNAL_WEAPON_UP)) HumanSoldier_To(s, 15, HumanSoldier_WeaponReady);
    else if (Has(s, HUMANSOLDIER_SIGNAL_RELOAD)) HumanSoldier_To(s, 11, HumanSoldier_WeaponReload);
    else if (Has(s, HUMANSOLDIER_SIGNAL_UPPER_END)) HumanSoldier_PlayUpper(s, 102);  // the aim pose loops
}

void HumanSoldier_WeaponFire(HumanSoldier* s) {
    WeaponHandler* ptHandler = Handler(s);
    const WeaponItem* ptItem = ptHandler ? Weapon_GetActiveItem(ptHandler) : nullptr;
    if (!HumanSoldier_HasUpperBody(s) || !ptHandler || !ptItem || !ptItem->ptWeaponType || HumanSoldier_IsWeaponBlocked(s) ||
        Has(s, HUMAN_SIGNAL_DEATH)) {
        // Each way out of firing releases the trigger, here, on a hit and when the order ends.
        // Otherwise the handler would keep a pulled trigger while the soldier is no longer in this
        // state.
        HumanSoldier_ReleaseTrigger(s);
        HumanSoldier_Lower(s);
        return;
    }
    if (Has(s, HUMANSOLDIER_SIGNAL_HIT)) {
        HumanSoldier_ReleaseTrigger(s);
        s->pfWeaponState = HumanSoldier_WeaponHitWait;
        return;
    }
    if (Has(s, HUMANSOLDIER_SIGNAL_UPPER_END)) HumanSoldier_PlayUpper(s, 10);  // the fire animation loops
    if (Has(s, HUMANSOLDIER_SIGNAL_FIRE)) {
        // Asked again each tick while the order lasts.
        Weapon_RequestFire(0, ptHandler);
        return;
    }
    HumanSoldier_ReleaseTrigger(s);
    if (Has(s, HUMANSOLDIER_SIGNAL_WEAPON_UP)) HumanSoldier_To(s, 15, HumanSoldier_WeaponReady);
    else if (Has(s, HUMANSOLDIER_SIGNAL_RELOAD)) HumanSoldier_To(s, 11, HumanSoldier_WeaponReload);
    else if (Has(s, HUMANSOLDIER_SIGNAL_TENSE)) HumanSoldier_To(s, 102, HumanSoldier_WeaponAim);
    else HumanSoldier_Lower(s);
}

void HumanSoldier_WeaponReload(HumanSoldier* s) {
    if (!HumanSoldier_HasUpperBody(s) || Has(s, HUMANSOLDIER_SIGNAL_HIT | HUMAN_SIGNAL_DEATH) || HumanSoldier_IsWeaponBlocked(s)) {
        HumanSoldier_Lower(s);  // a hit cancels the reload
        return;
    }
    if (!Has(s, HUMANSOLDIER_SIGNAL_UPPER_END)) return;
    // The request waits for the end of the animation, so a reload broken off above changes no
    // rounds.
    if (Handler(s)) Weapon_RequestReload(Handler(s));
    if (Has(s, HUMANSOLDIER_SIGNAL_FIRE)) HumanSoldier_To(s, 10, HumanSoldier_WeaponFire);
    else if (Has(s, HUMANSOLDIER_SIGNAL_WEAPON_UP)) HumanSoldier_To(s, 15, HumanSoldier_WeaponReady);
    else if (Has(s, HUMANSOLDIER_SIGNAL_TENSE)) HumanSoldier_To(s, 102, HumanSoldier_WeaponAim);
    else HumanSoldier_Lower(s);
}

void HumanSoldier_WeaponHitWait(HumanSoldier* s) {
    // Waits for the end of the full-body animation, not of the upper one. Losing the upper body, a
    // lock or death ends the wait early. A soldier who cannot fire any more may still be sent on
    // from here, but the state he enters tests that itself and lowers the weapon.
    if (HumanSoldier_HasUpperBody(s) && s->eDeathStage == HUMANSOLDIER_ALIVE && !(s->isUpperBodyLocked & 1) &&
        !Has(s, HUMANSOLDIER_SIGNAL_ANIM_END))
        return;
    if (s->isUpperBodyLocked & 1) {
        HumanSoldier_Lower(s);
    } else if (Has(s, HUMANSOLDIER_SIGNAL_FIRE)) HumanSoldier_To(s, 10, HumanSoldier_WeaponFire);
    else if (Has(s, HUMANSOLDIER_SIGNAL_WEAPON_UP)) HumanSoldier_To(s, 15, HumanSoldier_WeaponReady);
    else if (Has(s, HUMANSOLDIER_SIGNAL_RELOAD)) HumanSoldier_To(s, 11, HumanSoldier_WeaponReload);
    else HumanSoldier_Lower(s);
}

/*
==============================================================================
TABLES
==============================================================================
*/
void HumanSoldier_ResetDeathCounter(void) { humansoldierstates_nDeathCounter = 0; }

void HumanSoldier_InitAnimTable(void) {
    int32* a = humansoldierstates_anAnim;
    // A number that no run covers would read as slot 0.
    for (int32 i = 0; i < HUMANSOLDIER_STATES; i++) a[i] = 0;
    // {first number, last number, first slot}: the numbers of a run map to consecutive slots.
    static const int32 atRuns[][3] = {
        {0, 2, 0},      {3, 3, 26},     {4, 4, 4},      {5, 5, 62},     {6, 6, 13},     {7, 7, 3},
        {8, 8, 22},     {9, 9, 23},     {10, 10, 78},   {11, 11, 79},   {12, 14, 46},   {15, 15, 60},
        {16, 16, 233},  {17, 17, 78},   {18, 18, 78},   {19, 19, 24},   {20, 20, 114},  {21, 21, 25},
        {22, 22, 127},  {23, 25, 62},   {26, 26, 67},   {27, 28, 100},  {29, 29, 107},  {30, 30, 113},
        {31, 31, 112},  {32, 32, 110},  {33, 33, 111},  {34, 34, 110},  {35, 35, 115},  {36, 38, 120},
        {39, 39, 0},    {40, 40, 238},  {41, 41, 143},  {42, 42, 126},  {43, 47, 187},  {48, 48, 207},
        {49, 62, 193},  {63, 63, 0},    {64, 83, 208},  {84, 84, 0},    {85, 85, 21},   {86, 86, 0},
        {87, 87, 151},  {88, 88, 159},  {89, 89, 147},  {90, 90, 155},  {91, 91, 143},  {92, 92, 52},
        {93, 93, 117},  {94, 94, 163},  {95, 100, 54},  {101, 101, 120}, {102, 103, 60}, {104, 114, 34},
        {115, 117, 144}, {118, 120, 148}, {121, 123, 152}, {124, 126, 156}, {127, 129, 160}, {130, 144, 164},
        {145, 148, 183}, {149, 152, 179},
    };
    // The first number of a run gets the run's slot and the others count on from it: in {43, 47,
    // 187} number 45 maps to 187 + 2 = 189. Two numbers may share a slot, as 15 and 102 share 60.
    // The bounds are not checked, so a run has to stay below the table size.
    for (const auto& r : atRuns)
        for (int32 n = r[0]; n <= r[1]; n++) a[n] = r[2] + (n - r[0]);
}

void HumanSoldier_InitStateTables(void) {
    StateMachineFunction* t = humansoldierstates_apfInit;
    // Cleared first, so a number without a state of its own stays null.
    for (int32 i = 0; i < HUMANSOLDIER_STATES; i++) t[i] = nullptr, humansoldierstates_apfExit[i] = nullptr;
    // The states mostly have the number of the animation they play, which explains the gaps in
    // this list. Both 0 and 102 lead to the same init, which looks at the tense signal and not at
    // the number.
    t[0] = t[102] = HumanSoldier_InitStand;
    t[1] = HumanSoldier_InitStandTurn;
    t[5] = HumanSoldier_InitRunForward;
    t[6] = HumanSoldier_InitWalkForward;
    t[8] = HumanSoldier_InitRollLeft;
    t[9] = HumanSoldier_InitRollRight;
    t[12] = HumanSoldier_InitStateStandThrowGrenade;
    t[14] = HumanSoldier_InitCloseCombat;
    // The stance changes register themselves from their table, so a new row there needs no line
    // here.
    for (const auto& c : humansoldierstates_atChanges) t[c.nState] = HumanSoldier_InitChange;
    t[23] = HumanSoldier_InitTenseRun;
    t[24] = HumanSoldier_InitRunLeft;
    t[25] = HumanSoldier_InitRunRight;
    t[26] = HumanSoldier_InitRunBackward;
    t[27] = HumanSoldier_InitKneel;
    t[29] = HumanSoldier_InitKneelTurn;
    t[30] = HumanSoldier_InitKneelRollLeft;
    t[31] = HumanSoldier_InitKneelRollRight;
    t[36] = HumanSoldier_InitProne;
    t[37] = HumanSoldier_InitProneFire;
    t[38] = HumanSoldier_InitProneReload;
    t[39] = HumanSoldier_InitFall;
    t[40] = HumanSoldier_InitSilentlyKilled;
    t[41] = HumanSoldier_InitHit;
    t[42] = HumanSoldier_InitProneHit;
    // Whole ranges of numbers lead to one death init per stance. The number entered does not
    // choose the animation; the init does that itself.
    for (int32 i = 43; i <= 48; i++) t[i] = HumanSoldier_InitProneDeath;
    for (int32 i = 49; i <= 63; i++) t[i] = HumanSoldier_InitKneelDeath;
    for (int32 i = 64; i <= 83; i++) t[i] = HumanSoldier_InitStandDeath;
    t[84] = HumanSoldier_InitCustom;
    t[85] = HumanSoldier_InitStationaryGun;
    t[86] = HumanSoldier_InitUseDoor;
    t[100] = HumanSoldier_InitPressAlarm;
    t[101] = HumanSoldier_InitDeadLoaded;
}

const StateMachineFunction* HumanSoldier_GetInitTable(void) { return humansoldierstates_apfInit; }
const StateMachineFunction* HumanSoldier_GetExitTable(void) { return humansoldierstates_apfExit; }
const int32* HumanSoldier_GetAnimTable(void) { return humansoldierstates_anAnim; }
const StateSequence* HumanSoldier_GetSequences(int32* pnCount) {
    // The count has to agree with the number of sequences in the array. A caller that does not
    // need it may pass null.
    if (pnCount) *pnCount = 1;
    return humansoldierstates_atSequences;
}
