// Radio messages: numbered messages a player sends to his team from the radio menu, and the
// server's automatic ones for game events. A message shows a HUD line, plays a voice sample (the
// sender's voice for a player's message) and starts the radio indicator over the sender.
//
// Numbers: tens digit the category, units digit the entry. Players send 11 to 49 (categories 1 to
// 4, entries 1 to 9); the server alone sends 51 (grenade thrown), 52/62 (mission won by team 0/1),
// 53/63 (mission lost), 54/64 (objective won), 55/65 (objective lost).
//
// Life: one RadioCom task, a child of the network manager, owning the radio menu's slot selector.
// Main thread only.
#pragma once

#include "base/qtypes.h"
#include "task/qtask.h"

struct NetworkClient;
struct SlotSelector;

#define RADIOCOM_INDICATOR_TICKS 100

enum RadioComEvent {
    RADIOCOM_EVENT_GRENADE = 0,    // a player of the team threw a grenade
    RADIOCOM_EVENT_OBJECTIVE = 1,  // the team won an objective
    RADIOCOM_EVENT_MISSION = 2,    // the team won the mission
};

struct RadioCom {
    QTask tQTask;
    SlotSelector* ptSelector;
};

void RadioCom_RegisterTaskType(void);
void RadioCom_UnregisterTaskType(void);
uint16 RadioCom_GetTaskType(void);  // 0 before registration
RadioCom* RadioCom_Get(void);

// Whether a player may send the message (the menu's numbers, 11 to 49 without the zeros).
int RadioCom_IsPlayerMessage(int32 nMessage);
// Shows and plays a message here: sender -1 mission control, else a network id; subject a
// network id (named for messages 52, 54, 62 and 64).
void RadioCom_Say(int32 nSender, int32 nMessage, int32 nSubject);
// The sample a message plays: the localized "radio/SOUND_<c>_<e>", or, when that names a voiced
// "mpr_X_Y" and the message is a player's (categories below 5) or an entry 1, the sender's voice
// "mpr<model + 1>_X_Y" (models 0 to 2 only). Empty when there is none.
void RadioCom_GetSampleName(int32 nMessage, const NetworkClient* ptSender, char* zOut, int32 nSize);
// On the server: the event's messages to the teams it concerns (fatal for an unknown event).
void RadioCom_SendAutomaticEvent(int32 nSender, int32 nTeam, int32 eEvent, int32 nSubject);
// On the server: the player threw a grenade (the weapon handler's word), event 0 for his team.
void RadioCom_GrenadeThrown(int32 nClientId);
// Makes the radio menu the active slot selector (the radio key or "RadioCom_Activate").
void RadioCom_SelectCurrent(void);
