// Radio messages (see radiocom.h): the radio menu, the natives that broadcast and say a message,
// and the server's automatic messages. A player's message travels as "RadioCom_Broadcast(n)" to
// the server, which checks the number and sends "RadioCom_Say(sender,n,0)" to the sender's team.
#include "net/radiocom.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/error.h"
#include "game/options/language.h"
#include "menus/hud/statusscreen.h"
#include "menus/slotselector.h"
#include "net/netclient.h"
#include "net/netcommand.h"
#include "net/netlog.h"
#include "net/netmanager.h"
#include "net/netshopslots.h"
#include "sound/soundsys.h"

// Carries a numbered message from the radio menu to the players who should hear it. Picking a slot
// sends a broadcast command to id 0; the callback there checks the number and the sender and sends
// a say command to the sender's team, and RadioCom_Say turns it into a HUD line, a sample and an
// indicator. Game events skip the first half: their numbers are chosen in code and go out directly
// as say commands. The static struct holds the task type and the current task, which the create
// handler sets and deletion or unregistering clears.
static struct {
    uint16 eType;
    RadioCom* ptRadio;
} radiocom = {0, nullptr};

uint16 RadioCom_GetTaskType(void) { return radiocom.eType; }
RadioCom* RadioCom_Get(void) { return radiocom.ptRadio; }

// Indexed by category minus one: RadioCom_Create gives entry 0 to category 1, whose messages are
// 11 to 19.
static const char* const radiocom_azCategories[4] = {"radio/PLAYER_RADIO", "radio/GROUP_RADIO", "RADIO-CAT 3",
                                                     "RADIO-CAT 4"};

int RadioCom_IsPlayerMessage(int32 nMessage) {
    // The remainder test drops 20, 30 and 40, which lie within the range but have no entry: 23
    // passes, 30 does not.
    return nMessage >= 11 && nMessage <= 49 && nMessage % 10 != 0;
}

/*
==============================================================================
SAYING A MESSAGE
==============================================================================
*/
static void RadioCom_TextKey(char* zOut, int32 nSize, const char* zKind, int32 nMessage) {
    // Splits the number into its two digits, so message 23 with the kind "TEXT" gives
    // "radio/TEXT_2_3".
    snprintf(zOut, (size_t)nSize, "radio/%s_%d_%d", zKind, nMessage / 10, nMessage % 10);
}

void RadioCom_GetSampleName(int32 nMessage, const NetworkClient* ptSender, char* zOut, int32 nSize) {
    // Set first, because two paths below leave without writing a name, and RadioCom_Say takes an
    // empty string as nothing to play.
    zOut[0] = 0;
    char zKey[48];
    RadioCom_TextKey(zKey, sizeof(zKey), "SOUND", nMessage);
    const char* zSound = Language_FindString(zKey);
    if (!zSound || !zSound[0]) return;
    int32 x = 0, y = 0;
    char cTail = 0;
    // The extra %c catches anything after the second number: "mpr_2_3" converts two values and
    // counts as voiced, while "mpr_2_3b" converts three and is played under its own name.
    bool isVoiced = sscanf(zSound, "mpr_%d_%d%c", &x, &y, &cTail) == 2;
    // From category 5 up only entry 1 keeps the sender's voice. Message 51 goes on to the model's
    // sample, while 52 plays the localized name as it stands.
    if (!isVoiced || (nMessage / 10 >= 5 && nMessage % 10 != 1)) {
        snprintf(zOut, (size_t)nSize, "%s", zSound);
        return;
    }
    // A model of 1 with "mpr_2_3" gives "mpr2_2_3". Without a sender, or with a model outside 0 to
    // 2, the output stays empty.
    if (ptSender && ptSender->nModel >= 0 && ptSender->nModel <= 2)
        snprintf(zOut, (size_t)nSize, "mpr%d_%d_%d", ptSender->nModel + 1, x, y);
}

void RadioCom_Say(int32 nSender, int32 nMessage, int32 nSubject) {
    char zKey[48];
    RadioCom_TextKey(zKey, sizeof(zKey), "TEXT", nMessage);
    const char* zText = Language_GetText(zKey);
    // Negative senders are not looked up, so ptSender is null for mission control as well as for
    // an id no client has; the code below tells the two apart by nSender.
    NetworkClient* ptSender = nSender >= 0 ? NetManager_FindClientById(nSender) : nullptr;
    NetworkClient* ptSubject = NetManager_FindClientById(nSubject);
    // The won messages, which can name a player. The name is added only when mission control
    // speaks and the subject is found.
    bool isNamed = nMessage == 52 || nMessage == 54 || nMessage == 62 || nMessage == 64;
    char zLine[320];
    if (nSender == -1) {
        const char* zControl = Language_GetText("mp/MISSION CONTROL");
        if (isNamed && ptSubject) snprintf(zLine, sizeof(zLine), "%s: %s (%s)", zControl, zText, ptSubject->zName);
        else snprintf(zLine, sizeof(zLine), "%s: %s", zControl, zText);
    } else {
        snprintf(zLine, sizeof(zLine), "%s: %s", ptSender ? ptSender->zName : "?UNKNOWN", zText);
    }
    // The server's win and loss messages go to AddMessage. The rest, 51 included, go through
    // Printf, where the line must be an argument of "%s" because player names in it may contain
    // percent signs.
    bool isStatus = (nMessage >= 52 && nMessage <= 54) || (nMessage >= 62 && nMessage <= 65);
    if (isStatus) StatusScreen_AddMessage(zLine, 7);
    else StatusScreen_Printf(7, "%s", zLine);
    char zSample[64];
    RadioCom_GetSampleName(nMessage, ptSender, zSample, (int32)sizeof(zSample));
    if (zSample[0]) SoundSys_PlaySample(zSample, 0, nullptr);
    // Mission control has no player to put an indicator over, so it ends here, after the text and
    // the sound.
    if (nSender < 0) return;
    // An unknown sender has still been shown as "?UNKNOWN", but the indicator below needs a
    // client.
    if (!ptSender) {
        NetManager_Log("RadioCom: Transmitted messages from unknown player\n");
        return;
    }
    if (NetworkClient_IsLocal(ptSender)) NetManager_Log("RadioCom: Transmitted messages from self\n");
    else NetManager_Logf("RadioCom: Transmitted messages from [%d] %s\n", ptSender->nNetworkId, ptSender->zName);
    Slots_Call(ShopNet_GetSlots()->pfStartRadio, ptSender, (int32)RADIOCOM_INDICATOR_TICKS);
}

/*
==============================================================================
SENDING
==============================================================================
*/
// "RadioCom_Say(sender,message,subject)" to a group of players.
static void RadioCom_SendSay(int32 nSender, int32 nMessage, int32 nSubject, int32 eRouting, int32 nTarget) {
    // The text is parsed again by RadioCom_SayCB, so the order of the three numbers here must
    // match the order it reads them in.
    char z[NETWORKCOMMAND_SEND_LIMIT];
    snprintf(z, sizeof(z), "RadioCom_Say(%d,%d,%d)", nSender, nMessage, nSubject);
    NetworkCommand_RemoteEval(z, eRouting, nTarget);
}

// A message to the team of T's first player and the other to the rest: to everybody when T has
// none.
static void RadioCom_SendPair(int32 nSender, int32 nTeam, int32 nOwn, int32 nOther, int32 nSubject, int32 nOtherSubject) {
    // A team is addressed through the id of one of its players, not through its number, so both
    // routings need a member to start from.
    NetworkClient* ptFirst = NetManager_FindClientByTeam(nTeam);
    if (ptFirst) RadioCom_SendSay(nSender, nOwn, nSubject, NETWORKCOMMAND_TO_TEAM, ptFirst->nNetworkId);
    if (ptFirst) RadioCom_SendSay(nSender, nOther, nOtherSubject, NETWORKCOMMAND_TO_OTHER_TEAMS, ptFirst->nNetworkId);
    else RadioCom_SendSay(nSender, nOther, nOtherSubject, NETWORKCOMMAND_TO_ALL, 0);
}

void RadioCom_SendAutomaticEvent(int32 nSender, int32 nTeam, int32 eEvent, int32 nSubject) {
    switch (eEvent) {
        // A grenade concerns the thrower's team alone, so nothing is sent when that team has no
        // player.
        case RADIOCOM_EVENT_GRENADE:
            if (NetworkClient* p = NetManager_FindClientByTeam(nTeam))
                RadioCom_SendSay(nSender, 51, 0, NETWORKCOMMAND_TO_TEAM, p->nNetworkId);
            break;
        case RADIOCOM_EVENT_OBJECTIVE:
            // The tens digit follows the team that hears the message: 5 for team 0, 6 for team 1.
            // When team 0 wins an objective it hears 54 and the others 65; when team 1 wins, it
            // hears 64 and the others 55.
            RadioCom_SendPair(nSender, nTeam, nTeam == 0 ? 54 : 64, nTeam == 0 ? 65 : 55, nSubject, nSubject);
            break;
        case RADIOCOM_EVENT_MISSION:
            // Same scheme as for objectives: team 1 winning sends 62 to itself and 53 to the
            // others. The loss message carries 0 as its subject, since RadioCom_Say names nobody
            // for 53 or 63.
            RadioCom_SendPair(nSender, nTeam, nTeam == 0 ? 52 : 62, nTeam == 0 ? 63 : 53, nSubject, 0);
            break;
        default: Error_Fatal("Automatic radio event unknown");
    }
}

void RadioCom_GrenadeThrown(int32 nClientId) {
    // The team is read from the client at this moment; an id that matches no client sends nothing.
    if (const NetworkClient* p = NetManager_FindClientById(nClientId))
        RadioCom_SendAutomaticEvent(nClientId, p->nTeam, RADIOCOM_EVENT_GRENADE, 0);
}

/*
==============================================================================
NATIVES
==============================================================================
*/
static double RadioCom_ActivateCB(int32, char**) {
    NetManager_Log("RadioCom_ActivateCB\n");
    RadioCom_SelectCurrent();
    return 1.0;
}

// On the server, from a player (the remote caller) or the server's own player: the message to
// the sender's team. Players send the menu's numbers only; the automatic ones are the server's.
static double RadioCom_BroadcastCB(int32 nArgs, char** azArgs) {
    if (!NetManager_IsServer()) {
        NetManager_Log("RadioCom_Broadcast: Not on server\n");
        return 0.0;
    }
    // The count includes the command's own name, so one parameter makes two and the message number
    // is azArgs[1].
    if (nArgs != 2) {
        NetManager_Log("RadioCom_Broadcast: Invalid parameters\n");
        return 0.0;
    }
    int32 nMessage = atoi(azArgs[1]);
    // The sender comes from the connection, not from the parameters, so a player cannot speak
    // under another's id. A local call counts as player 0.
    int32 nSender = NetworkCommand_IsRemote() ? NetworkCommand_GetCaller() : 0;
    // Both tests come before sending, because the sender's id is also the address of the team
    // routing below.
    if (!RadioCom_IsPlayerMessage(nMessage) || !NetManager_FindClientById(nSender)) {
        NetManager_Logf("RadioCom_Broadcast: Message %d from [%d] refused\n", nMessage, nSender);
        return 0.0;
    }
    RadioCom_SendSay(nSender, nMessage, 0, NETWORKCOMMAND_TO_TEAM, nSender);
    return 1.0;
}

static double RadioCom_SayCB(int32 nArgs, char** azArgs) {
    // The command's name and three parameters.
    if (nArgs != 4) {
        NetManager_Log("RadioCom_Say: Invalid parameters\n");
        return 0.0;
    }
    RadioCom_Say(atoi(azArgs[1]), atoi(azArgs[2]), atoi(azArgs[3]));
    return 1.0;
}

static double RadioCom_SayTextCB(int32 nArgs, char** azArgs) {
    if (nArgs != 2) return 0.0;
    // The text is an argument, not the format, so percent signs in it are printed as they are.
    StatusScreen_Printf(2, "%s", azArgs[1]);
    return 1.0;
}

static const NetworkCommandEntry radiocom_atCommands[] = {
    {nullptr, "RadioCom_Activate", "", "", RadioCom_ActivateCB, 0},
    {nullptr, "RadioCom_Broadcast", "[message]", "", RadioCom_BroadcastCB, NETWORKCOMMAND_FROM_PLAYERS},
    {nullptr, "RadioCom_Say", "[sender] [message] [subject]", "", RadioCom_SayCB, NETWORKCOMMAND_FROM_SERVER},
    {nullptr, "RadioCom_SayText", "[text]", "", RadioCom_SayTextCB, 0},
};

/*
==============================================================================
THE MENU AND THE TASK
==============================================================================
*/
static void RadioCom_Picked(SlotSelector*, SlotCategory*, int32* pnSlotValue, int32) {
    // A pick without a slot value sends nothing.
    if (!pnSlotValue) return;
    char z[NETWORKCOMMAND_SEND_LIMIT];
    snprintf(z, sizeof(z), "RadioCom_Broadcast(%d)", *pnSlotValue);
    // Sent to id 0, the same id RadioCom_BroadcastCB assumes for a local call. Nothing is shown
    // here; the sender hears his message when it comes back to his team.
    NetworkCommand_RemoteEval(z, NETWORKCOMMAND_TO_ID, 0);
}

static int RadioCom_IsEnabled(int32) { return 1; }

// The selector's text callback: zText must have room for 256 bytes.
static void RadioCom_GetText(int32 nMessage, char* zText) {
    if (!RadioCom_IsPlayerMessage(nMessage)) {
        snprintf(zText, 256, "?Out of range");
        return;
    }
    char zKey[48];
    RadioCom_TextKey(zKey, sizeof(zKey), "TEXT", nMessage);
    snprintf(zText, 256, "%s", Language_GetText(zKey));
}

void RadioCom_SelectCurrent(void) {
    // Does nothing before the task exists or when its selector could not be made.
    if (radiocom.ptRadio && radiocom.ptRadio->ptSelector) SlotSelector_SetCurrent(radiocom.ptRadio->ptSelector);
}

static void RadioCom_Create(QTask* ptQTask, void*) {
    RadioCom* r = (RadioCom*)ptQTask;
    radiocom.ptRadio = r;
    SlotSelectorInit tInit{RadioCom_Picked, RadioCom_IsEnabled, RadioCom_GetText};
    r->ptSelector = SlotSelector_New(ptQTask, &tInit);
    if (!r->ptSelector) return;
    // SetCategory and SetSlot take no selector, so the new one has to be current while it is
    // filled, and is deselected again afterwards.
    SlotSelector_SetCurrent(r->ptSelector);
    for (int32 c = 1; c <= 4; c++) {
        SlotSelector_SetCategory(c, radiocom_azCategories[c - 1]);
        // The slot value is the message number itself: category 2, entry 3 stores 23, which
        // RadioCom_Picked sends unchanged.
        for (int32 k = 1; k <= 9; k++) SlotSelector_SetSlot(k, 10 * c + k);
    }
    SlotSelector_Deselect();
}

static void RadioCom_Delete(QTask* ptQTask) {
    // Compared first, so that deleting another task of this type leaves the current one in place.
    if (radiocom.ptRadio == (RadioCom*)ptQTask) radiocom.ptRadio = nullptr;
}

void RadioCom_RegisterTaskType(void) {
    radiocom.eType = QTaskType_New("RadioCom", (int32)sizeof(RadioCom), QTask_GetBaseType(), 0, 0);
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, RadioCom_Create},
        {QTASK_EVENT_DELETE, RadioCom_Delete},
    };
    QTASK_LINK_HANDLERS(radiocom.eType, atRows);
    // The same table is passed to the removal below, so an entry added to it is covered by both.
    NetworkCommand_AddCommands(radiocom_atCommands, (int32)Q_ARRAYSIZE(radiocom_atCommands));
}

void RadioCom_UnregisterTaskType(void) {
    // The commands go before the type, the reverse of registration, so none of them can be called
    // once the type is gone.
    NetworkCommand_RemoveCommands(radiocom_atCommands, (int32)Q_ARRAYSIZE(radiocom_atCommands));
    QTaskType_Delete(radiocom.eType);
    radiocom.eType = 0;
    radiocom.ptRadio = nullptr;
}
