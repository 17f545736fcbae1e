// Server administration: the commands players and the server's operator run on the server through
// remote evaluation ("sv <command> ..."): remote-console authentication ("rcon"), kicks, kick and
// map votes with their counts, bans, monitoring of the server's log, player status ("finger"),
// vote display, suicide and announcements. Each is a console command and a script native of the
// same meaning (netcommand.h); each refusal sets a result text or writes a log line, none stops
// the server. The "rcon" password is compared whole, with a few wrong tries per address a minute.
#pragma once

#include "base/qtypes.h"

#define NETADMIN_RCON_TRIES 5  // wrong "rcon" passwords an address may give per minute
#define NETADMIN_VOTE_SLOTS 32
#define NETADMIN_VOTE_TICKS 180  // game ticks (6 s) between vote counts on the server
#define NETADMIN_ANNOUNCE_MAX 40     // characters of an announcement

// Kick votes needed: max(trunc(0.4 x players + 0.5), 2).
int32 NetManager_VotesNeeded(void);
int32 NetManager_VotesOn(int32 nId);
void NetManager_ClearVotesFor(int32 nId);
// The counts (server): the kick vote's winner is kicked when it has enough votes; the map vote's
// winner, with two votes or more and not the map being played, becomes the next map.
void NetManager_CountKickVotes(void);
void NetManager_CountMapVotes(void);
// On the server, 6 s of game time (NETADMIN_VOTE_TICKS of the game's clock) after the last count:
// map votes, then kick votes. A game clock that started again starts the wait again.
void NetManager_RunVoteCount(void);
// A CHAT announcement to every player (isToAll) or to the players watching the log; the number of
// players it went to.
int32 NetManager_SendAnnouncement(const char* zText, int isToAll);
// The local player kills himself: KILL (killer and victim his id, zone 13, kind 0) to the server.
void NetManager_SendSuicide(void);
void NetManager_ResetVotes(void);

void NetAdmin_Register(void);
void NetAdmin_Unregister(void);
