// Server administration commands and the vote counts (see netadmin.h). Main thread only: the
// commands run inside the server's handling of a LIST message or of a console line, with the
// caller of netcommand.h telling who asked.
#include "net/netadmin.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/flow.h"
#include "app/timer.h"
#include "game/options/netconfig.h"
#include "net/netcommand.h"
#include "net/netlog.h"
#include "net/netmanager.h"
#include "net/netmaps.h"
#include "net/network.h"

// Provides the administration and voting commands and turns collected votes into kicks and map
// changes. The command layer calls a handler with its arguments; the handler checks who asked,
// acts on the client tasks and leaves a reply through NetworkCommand_SetResultText. Votes are
// stored in each voter's client task, with -1 for none, and take effect when
// NetManager_RunVoteCount tallies them and evaluates a command line. The static record holds the
// time of the last count and the password tries per address, both reset by NetAdmin_Register.
struct NetAdminTries {
    uint32 nAddress;
    // Start of the current one-minute window, in Timer_GetTime milliseconds; nCount holds the
    // wrong tries within it.
    int64 nWindowStart;
    int32 nCount;
};

static struct {
    int32 nLastCountTick;
    // One entry per address that has tried a password. Entries are reused, and the list is emptied
    // at registration.
    std::vector<NetAdminTries> tTries;
} netadmin;

// Both parts are needed: a handler behind this test acts for the caller that
// NetworkCommand_GetCaller names. NetAdmin_Announce wants the opposite, a local call.
static bool IsServerRemote(void) { return NetManager_IsServer() && NetworkCommand_IsRemote(); }
static const char* const NETADMIN_NOT_REMOTE = "Not on server or not remote eval";
static const char* const NETADMIN_NOT_A_VOTER = "Vote: Only players vote";
static const char* const NETADMIN_NO_NEXT_MAP = "No next map: the rotation is empty";
// The caller must have checked nArgs first. Text that is no number gives 0, which is the server's
// id.
static int32 ArgInt(char** azArgs, int32 n) { return atoi(azArgs[n]); }
// Sets the reply and returns 0.0, so handlers can end with it in one statement. A successful kick
// returns 1.0 instead.
static double Result(const char* zText) {
    NetworkCommand_SetResultText(zText);
    return 0.0;
}
// The format must take its values in the order int, string, int, string. Trailing arguments it
// does not use are ignored, so a format with a single %d works. The text is cut to 127 characters.
static double Resultf(const char* zFormat, int32 a, const char* b = "", int32 c = 0, const char* d = "") {
    char z[128];
    snprintf(z, sizeof(z), zFormat, a, b, c, d);
    return Result(z);
}

/*
==============================================================================
VOTES
==============================================================================
*/
int32 NetManager_VotesNeeded(void) {
    // Forty percent of the clients, rounded to the nearest whole number: 10 clients need 4 votes
    // and 7 need 3 (2.8 rounded). The floor of 2 keeps one player from deciding alone on a small
    // server.
    int32 n = (int32)(0.4 * (double)NetManager_CountClients() + 0.5);
    return n < 2 ? 2 : n;
}

int32 NetManager_VotesOn(int32 nId) {
    int32 n = 0;
    // Each comparison adds 0 or 1. An id of -1 would count the players who have not voted.
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p)) n += p->nVoteKick == nId;
    return n;
}

// Touches kick votes alone; map votes stay as placed.
void NetManager_ClearVotesFor(int32 nId) {
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p))
        if (p->nVoteKick == nId) p->nVoteKick = -1;
}

void NetManager_ResetVotes(void) {
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p)) p->nVoteKick = p->nVoteMap = -1;
}

// Tallies one vote field over the players in order; the winner is the target with the most votes,
// the one counted first on equal counts. False when more than 32 targets were voted for.
static bool NetAdmin_Tally(bool isMap, int32* pnWinner, int32* pnVotes) {
    int32 anTarget[NETADMIN_VOTE_SLOTS], anCount[NETADMIN_VOTE_SLOTS];
    int32 nUsed = 0;
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p)) {
        int32 nVote = isMap ? p->nVoteMap : p->nVoteKick;
        // Negative means no vote, so it takes no slot.
        if (nVote < 0) continue;
        int32 i = 0;
        while (i < nUsed && anTarget[i] != nVote) i++;
        if (i == nUsed) {
            // Reached when a vote names one target more than the table holds. The whole tally is
            // then given up, as a partial count could name the wrong winner.
            if (nUsed == NETADMIN_VOTE_SLOTS) return false;
            anTarget[nUsed] = nVote, anCount[nUsed++] = 0;
        }
        anCount[i]++;
    }
    *pnWinner = -1, *pnVotes = 0;
    // The strict comparison settles ties by first appearance: for votes 5, 7, 7, 5 both targets
    // have 2, and 5 wins because it took the first slot. With no votes the winner stays -1.
    for (int32 i = 0; i < nUsed; i++)
        if (anCount[i] > *pnVotes) *pnWinner = anTarget[i], *pnVotes = anCount[i];
    return true;
}

void NetManager_CountKickVotes(void) {
    int32 nTarget, nVotes;
    if (!NetAdmin_Tally(false, &nTarget, &nVotes)) {
        NetManager_Log("NetManager_CountKickVotes: Bug: Failed to register vote. Exiting votecount.\n");
        return;
    }
    // Only the leading target is looked at, so one pass kicks at most one player.
    if (nTarget < 0 || nVotes < NetManager_VotesNeeded()) return;
    // Done before the command runs, so the next count cannot fire again on the same votes, even if
    // the kick is refused.
    NetManager_ClearVotesFor(nTarget);
    NetManager_Logf("SERVER KICKING PLAYER [%d] AFTER COUNTING VOTES\n", nTarget);
    char z[48];
    // This is the second name under which the table lists NetAdmin_Kick, so the kick passes
    // through that handler's checks. A vote against id 0 can be placed, but ends in its refusal to
    // kick the server player.
    snprintf(z, sizeof(z), "NetManager_KickPlayer(%d)", nTarget);
    NetworkCommand_Evaluate(z, 0);
}

void NetManager_CountMapVotes(void) {
    int32 nMap, nVotes;
    if (!NetAdmin_Tally(true, &nMap, &nVotes)) {
        NetManager_Log("NetManager_CountMapVotesCB: Bug: Failed to register vote. Exiting votecount.\n");
        return;
    }
    // Two votes are enough whatever the number of players. If the current map leads, nothing
    // happens and the votes stay, so the runner-up has to overtake it first.
    if (nMap < 0 || nVotes < 2 || nMap == NetManager_GetCurrentMap()) return;
    NetManager_Logf("SERVER CHANGING MAP TO [%d] AFTER COUNTING VOTES\n", nMap);
    // Clears kick votes as well as map votes, before the change is requested.
    NetManager_ResetVotes();
    char z[48];
    snprintf(z, sizeof(z), "NetManager_GotoMap(%d)", nMap);
    NetworkCommand_Evaluate(z, 0);
}

void NetManager_RunVoteCount(void) {
    if (!NetManager_IsServer()) return;
    const int32 nTicks = Flow_GetTicks();
    // If the tick counter has gone back, the difference would be negative and hold up counting
    // until the old value was reached again; the period restarts from the present tick instead.
    if (nTicks < netadmin.nLastCountTick) netadmin.nLastCountTick = nTicks;
    if (nTicks - netadmin.nLastCountTick < NETADMIN_VOTE_TICKS) return;
    netadmin.nLastCountTick = nTicks;
    // Maps come first: when a map vote succeeds, its reset leaves no kick votes for the second
    // count of this pass.
    NetManager_CountMapVotes();
    NetManager_CountKickVotes();
}

/*
==============================================================================
COMMANDS
==============================================================================
*/
// A wrong password counts against the player's address (a new connection starts no new count);
// past the limit nothing is compared for a minute.
static bool NetAdmin_IsRconPassword(int32 nId, const char* zGiven) {
    int64 nNow = Timer_GetTime();
    uint32 nAddress = Network_GetIpOfId(NetManager_GetContext(), nId);
    NetAdminTries* pt = nullptr;
    // The key is the address rather than the network id, so players behind one address share a
    // count.
    for (NetAdminTries& t : netadmin.tTries)
        if (t.nAddress == nAddress) pt = &t;
    if (!pt) {
        netadmin.tTries.push_back(NetAdminTries{nAddress, nNow, 0});
        // The pointer is taken after push_back, which may move the elements. It is not kept beyond
        // this call.
        pt = &netadmin.tTries.back();
    }
    // The window is fixed, not sliding: it starts with the address's first try, and the first try
    // at least 60000 ms later opens a new one with a count of 0.
    if (nNow - pt->nWindowStart >= 60000) pt->nWindowStart = nNow, pt->nCount = 0;
    // Tested before the comparison, so even the right password is refused until the window has run
    // out.
    if (pt->nCount >= NETADMIN_RCON_TRIES) return false;
    const char* zPassword = NetConfig_tSettings.zRConPassword;
    // An empty setting matches nothing, which leaves rcon unavailable; such tries still count as
    // wrong. A match does not reset the count.
    if (zPassword[0] && strcmp(zGiven, zPassword) == 0) return true;
    pt->nCount++;
    return false;
}

static double NetAdmin_Rcon(int32 nArgs, char** azArgs) {
    if (!IsServerRemote()) return Result(NETADMIN_NOT_REMOTE);
    if (nArgs < 2) return Result("No password supplied");
    // The password is tested before the login state, so a player already logged in who mistypes it
    // gets this reply and a counted try, but keeps the login.
    if (!NetAdmin_IsRconPassword(NetworkCommand_GetCaller(), azArgs[1])) return Result("Wrong password");
    NetworkClient* p = NetManager_FindClientById(NetworkCommand_GetCaller());
    if (!p) return Result("Player not found");
    if (p->isRcon) return Result("Already rcon authenticated");
    // Kept in the client task; NetAdmin_Monitor and NetAdmin_Finger read this flag.
    p->isRcon = 1;
    return Result("rcon OK");
}

static double NetAdmin_Kick(int32 nArgs, char** azArgs) {
    if (!IsServerRemote()) {
        NetManager_Log("NetManager_KickPlayer: Not on server or not using remote eval\n");
        return Result(NETADMIN_NOT_REMOTE);
    }
    // nArgs includes the command's own name, so one id makes 2.
    if (nArgs != 2) return Resultf("kick: Inv. params recv. host[%d]\n", 0);
    int32 nCaller = NetworkCommand_GetCaller(), nId = ArgInt(azArgs, 1);
    if (!NetworkCommand_IsAuthorized()) return Resultf("kick: Not allowed to kick. id=%d\n", nId);
    NetworkClient* ptKicker = NetManager_FindClientById(nCaller);
    // Caller 0 is the server, which may have no client task, as on a dedicated server; the log
    // then names it "SERVER". Any other caller must still be present.
    if (nCaller != 0 && !ptKicker) {
        NetManager_Log("Kick message received from unknown host. Skipping\n");
        return 0.0;
    }
    NetworkClient* ptTarget = NetManager_FindClientById(nId);
    if (!ptTarget) return Resultf("kick: No such player, id=%d\n", nId);
    // Comes after the lookup, so on a server without a player of its own id 0 is answered as no
    // such player.
    if (nId == 0) return Resultf("kick: Cannot kick server player,id=%d\n", nId);
    char z[160];
    // The names are read before NetManager_KickPlayer is called, so the text does not depend on
    // the target's task outliving the kick.
    snprintf(z, sizeof(z), "[%d][%s] KICKS [%d][%s]\n", nCaller, ptKicker ? ptKicker->zName : "SERVER", nId,
             ptTarget->zName);
    NetworkCommand_SetResultText(z);
    NetManager_Log(z);
    NetManager_KickPlayer(nId, NETMANAGER_KICKED);
    return 1.0;
}

// The caller's client task, which holds its votes; none for a server without a player of its
// own (a dedicated server's consoles), which has no vote.
static NetworkClient* NetAdmin_Voter(void) {
    NetworkClient* p = NetManager_FindClientById(NetworkCommand_GetCaller());
    if (!p) NetManager_Log("Vote messsage received by unknown player\n");
    return p;
}

// Records the vote and answers with the standing. The kick itself waits for the next periodic
// count.
static double NetAdmin_VoteKick(int32 nArgs, char** azArgs) {
    if (!IsServerRemote()) {
        NetManager_Log("NetManager_VoteKick: Not on server or not using remote eval\n");
        return Result(NETADMIN_NOT_REMOTE);
    }
    if (nArgs < 2) return Result("To vote: 'sv votekick [ID]'");
    NetworkClient* ptVoter = NetAdmin_Voter();
    if (!ptVoter) return Result(NETADMIN_NOT_A_VOTER);
    int32 nId = ArgInt(azArgs, 1);
    if (!NetManager_FindClientById(nId)) return Resultf("Vote: No such player:[%d]", nId);
    // A voter has one field, so a second vote replaces the first instead of adding to it.
    ptVoter->nVoteKick = nId;
    // Counted after the new vote is stored, so it is included. With 10 clients and a first vote
    // the reply says 1 vote and 3 more needed.
    int32 nVotes = NetManager_VotesOn(nId), nNeeded = NetManager_VotesNeeded();
    char z[64];
    if (nVotes >= nNeeded)
        snprintf(z, sizeof(z), "[%d] about to be kicked", nId);
    else
        snprintf(z, sizeof(z), "%d vote(s) on [%d]: %d more needed", nVotes, nId, nNeeded - nVotes);
    return Result(z);
}

// Shared end of votemap and votenext; both callers have already checked that this is a remote call
// on the server.
static double NetAdmin_PlaceMapVote(int32 nMap) {
    NetworkClient* p = NetAdmin_Voter();
    if (!p) return Result(NETADMIN_NOT_A_VOTER);
    // Checked when the vote is placed, so the tally works on ids that passed this test.
    if (!NetManager_IsMultiplayerMap(nMap)) return Resultf("Vote: No such map:[%d]", nMap);
    p->nVoteMap = nMap;
    NetManager_Logf("NetManager_VoteMap: Placed vote for map [%d] for client %d\n", nMap, p->nNetworkId);
    return Resultf("Vote placed for map [%d]", nMap);
}

static double NetAdmin_VoteMap(int32 nArgs, char** azArgs) {
    // Logged before the checks, so refused requests appear in the log too.
    if (nArgs == 2) NetManager_Logf("NetManager_VoteMapCB(%d)\n", ArgInt(azArgs, 1));
    if (!IsServerRemote()) {
        NetManager_Log("NetManager_VoteMap: Not on server or not using remote eval\n");
        return Result(NETADMIN_NOT_REMOTE);
    }
    if (nArgs != 2) {
        NetManager_Log("NetManager_VoteMap: Invalid parameters\n");
        return Result("To vote: 'sv votemap [map ID]'");
    }
    return NetAdmin_PlaceMapVote(ArgInt(azArgs, 1));
}

static double NetAdmin_VoteNext(int32, char**) {
    if (!IsServerRemote()) {
        NetManager_Log("NetManager_VoteMap: Not on server or not using remote eval\n");
        return Result(NETADMIN_NOT_REMOTE);
    }
    // The next map is resolved now and stored as a map id; the vote stays on that map even if the
    // rotation later points to another.
    int32 nMap = NetManager_NextMap();
    if (nMap < 0) return Result(NETADMIN_NO_NEXT_MAP);
    NetManager_Logf("Placing vote for map=%d\n", nMap);
    return NetAdmin_PlaceMapVote(nMap);
}

static double NetAdmin_ShowVotes(int32, char**) {
    if (!IsServerRemote()) return Result(NETADMIN_NOT_REMOTE);
    std::vector<GMList::Line> tLines;
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p)) {
        GMList::Line t{};
        t.nIndex = p->nNetworkId;
        // The order is name, map vote, kick vote, and -1 stands for no vote. The name is cut to 20
        // characters.
        snprintf(t.zText, sizeof(t.zText), "[%.20s][%d][%d]", p->zName, p->nVoteMap, p->nVoteKick);
        tLines.push_back(t);
    }
    if (tLines.empty()) return Result("No players found");
    // The lines go to the caller as a list of their own, while the command's result holds just the
    // closing sentence.
    NetworkCommand_SendTextList(NetworkCommand_GetCaller(), tLines.data(), (int32)tLines.size());
    return Result("Showing votes");
}

static double NetAdmin_Ban(int32 nArgs, char** azArgs) {
    if (!IsServerRemote()) return Result("Ban: Not on server or not using remote eval");
    if (!NetworkCommand_IsAuthorized()) return Result("Ban: Not allowed to ban");
    if (nArgs != 2) return Result("Ban:Invalid parameters");
    int32 nCaller = NetworkCommand_GetCaller(), nId = ArgInt(azArgs, 1);
    NetworkClient* ptBanner = NetManager_FindClientById(nCaller);
    // As with kicks, the server may act without a client task; another caller must still be
    // connected.
    if (!ptBanner && nCaller != 0) return Result("Ban: Banner gone");
    NetworkClient* ptTarget = NetManager_FindClientById(nId);
    if (!ptTarget) return Result("Ban: No such player");
    // One false result covers both an address already banned and an id that has none, hence the
    // double wording.
    if (!Network_BanPlayer(NetManager_GetContext(), nId)) return Result("Ban: Already banned or non-existing");
    char z[160];
    snprintf(z, sizeof(z), "Ban: [%d][%s] bans [%d][%s]", nCaller, ptBanner ? ptBanner->zName : "SERVER", nId,
             ptTarget->zName);
    NetManager_Logf("%s\n", z);
    return Result(z);
}

static double NetAdmin_Unban(int32 nArgs, char** azArgs) {
    if (!IsServerRemote()) return Result("unban: Not on server or not using remote eval");
    if (!NetworkCommand_IsAuthorized())
        return Resultf("unban: Not allowed to unban player. UserID=%d", NetworkCommand_GetCaller());
    if (nArgs != 2) return Result("unban: Invalid parameters");
    // Rights are checked first, then the arguments, then whether the asking player is still there.
    // Caller 0 needs no client task.
    if (NetworkCommand_GetCaller() != 0 && !NetManager_FindClientById(NetworkCommand_GetCaller()))
        return Result("unban: Lost unbanning client. Dropped unban");
    // This is the position that NetAdmin_ListBan sends as nIndex. Negative values stop here; an
    // index that Network_Unban does not accept gives the "No such address" reply.
    int32 nIndex = ArgInt(azArgs, 1);
    if (nIndex < 0) return Result("unban: Bad index given");
    return Result(Network_Unban(nIndex) ? "unban: Address unbanned" : "unban: No such address");
}

static double NetAdmin_ListBan(int32, char**) {
    if (!IsServerRemote()) return Result("NetManager_ListBanCB(): Not on server or not remote eval");
    int32 nCount = Network_GetBanCount();
    // Sized in advance, with every line zeroed by the vector. With no bans, a list of 0 lines is
    // still sent, unlike the player lists, which answer with a text alone.
    std::vector<GMList::Line> tLines((size_t)nCount);
    for (int32 i = 0; i < nCount; i++) {
        const uint8* p = Network_GetBan(i);
        tLines[(size_t)i].nIndex = i;
        snprintf(tLines[(size_t)i].zText, sizeof(tLines[(size_t)i].zText), "%u.%u.%u.%u", p[0], p[1], p[2], p[3]);
    }
    NetworkCommand_SendTextList(NetworkCommand_GetCaller(), tLines.data(), nCount);
    return Resultf("%d address(es) banned", nCount);
}

static double NetAdmin_Monitor(int32, char**) {
    int32 nCaller = NetworkCommand_GetCaller();
    // Tested before the server check, so a call without a caller gets this hint on clients as
    // well.
    if (nCaller == -1) return Result("Must be called with rcon.\n");
    if (!NetManager_IsServer()) return Result(nCaller == 0 ? "Not effective when called from server\n" : "Not authorized.\n");
    if (nCaller == 0) return Result("Not effective when called from server\n");
    NetworkClient* p = NetManager_FindClientById(nCaller);
    if (!p) return Result("Player not found\n");
    // Asks for the player's own rcon login, since the flag to switch sits in that client task.
    if (!p->isRcon) return Result("Not authorized.\n");
    // Each call flips the flag. NetManager_SendAnnouncement reads it to choose recipients when
    // isToAll is 0.
    p->isMonitoring = !p->isMonitoring;
    return Result(p->isMonitoring ? "Monitoring ON\n" : "Monitoring OFF\n");
}

// Sends two lines per player, both with the same index so that they can be matched.
static double NetAdmin_Finger(int32, char**) {
    if (!IsServerRemote()) return Result(NETADMIN_NOT_REMOTE);
    NetworkContext* ptContext = NetManager_GetContext();
    int64 nNow = Timer_GetTime();
    std::vector<GMList::Line> tLines;
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p)) {
        int32 nId = p->nNetworkId;
        GMList::Line t{};
        t.nIndex = nId;
        // A star marks an rcon login. The numbers are milliseconds since the player was last
        // heard, messages queued to the player, messages kept from the player, and bandwidth.
        snprintf(t.zText, sizeof(t.zText), "%c%.16s-drec%d-gout%d-gin%d-b%d", p->isRcon ? '*' : ' ', p->zName,
                 (int32)(nNow - p->nLastHeard), Network_CountQueuedTo(ptContext, nId),
                 Network_CountKeptFrom(ptContext, nId), p->nBandwidth);
        tLines.push_back(t);
        // Stays in place for a client without an address of its own.
        char zAddress[32] = "via server";
        if (Network_GetAddressOfId(ptContext, nId)) Network_GetAddressText(ptContext, nId, sizeof(zAddress), zAddress);
        // Reuses the line and so keeps its index. The time since creation is cut to whole minutes:
        // 150000 ms shows as 2m.
        snprintf(t.zText, sizeof(t.zText), "  %.21s-%03d-%dm", zAddress, p->tStats.nPing,
                 (int32)((nNow - p->nCreated) / 60000));
        tLines.push_back(t);
    }
    if (tLines.empty()) return Result("No players found");
    NetworkCommand_SendTextList(NetworkCommand_GetCaller(), tLines.data(), (int32)tLines.size());
    return Result("Player status");
}

static double NetAdmin_Suicide(int32, char**) {
    if (!IsServerRemote()) return 0.0;
    int32 nCaller = NetworkCommand_GetCaller();
    GMKill t{};
    t.nTime = (int32)NetManager_GetNetTime();
    // Killer and victim are the same id and the weapon is -1, which makes the kill a suicide.
    // NetManager_SendSuicide fills the same values.
    t.nKiller = t.nVictim = nCaller, t.nHitZone = 13, t.eDeathKind = 0, t.nWeapon = -1;
    uint8 a[32];
    GameMsg_Encode(t, GAMEMSG_CODE('K', 'I', 'L', 'L'), a, sizeof(a));
    // Sent to every client but id 0, the caller included.
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p))
        if (p->nNetworkId != 0) NetManager_SendMessage(0, a, sizeof(a), p->nNetworkId, 0);
    NetManager_Logf("Player with network id %d suicided\n", nCaller);
    return Result("Executed");
}

void NetManager_SendSuicide(void) {
    const int32 nLocal = NetManager_GetLocalId();
    // Does nothing before the local player has an id and a client task.
    if (nLocal < 0 || !NetManager_FindClientById(nLocal)) return;
    GMKill t{};
    t.nTime = (int32)NetManager_GetNetTime();
    t.nKiller = t.nVictim = nLocal, t.nHitZone = 13, t.eDeathKind = 0, t.nWeapon = -1;
    uint8 a[32];
    GameMsg_Encode(t, GAMEMSG_CODE('K', 'I', 'L', 'L'), a, sizeof(a));
    // Goes from the local id to the server alone, whereas the command handler sends to all the
    // clients.
    NetManager_SendMessage(nLocal, a, sizeof(a), 0, 0);
}

int32 NetManager_SendAnnouncement(const char* zText, int isToAll) {
    GMChat t{};
    t.nTime = (int32)NetManager_GetNetTime();
    t.nTeam = -1, t.isAnnounce = 1;
    // Text longer than the message field is cut, not refused; NetAdmin_Announce checks the length
    // beforehand.
    snprintf(t.zText, sizeof(t.zText), "%s", zText);
    uint8 a[272];
    GameMsg_Encode(t, GAMEMSG_CODE('C', 'H', 'A', 'T'), a, sizeof(a));
    int32 nSent = 0;
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p))
        if (p->nNetworkId != 0 && (isToAll || p->isMonitoring)) {
            NetManager_SendMessage(0, a, sizeof(a), p->nNetworkId, 0);
            nSent++;
        }
    if (isToAll) NetManager_Logf("Announce: %s\n", zText);
    return nSent;
}

static double NetAdmin_Announce(int32 nArgs, char** azArgs) {
    // The reverse of the other handlers' test: this command must be typed locally, without "sv".
    if (!NetManager_IsServer() || NetworkCommand_IsRemote()) return Result("Available from server only");
    if (nArgs < 2) return Result("announce <msg>");
    // The message is one argument: words in double quotes make one.
    if (nArgs > 2) return Result("announce: put the message in quotes");
    // strlen counts bytes, so a message with multi-byte characters reaches the limit sooner.
    if (strlen(azArgs[1]) > NETADMIN_ANNOUNCE_MAX) return Result("announce: at most 40 characters");
    return Resultf("Announced to %d player(s)", NetManager_SendAnnouncement(azArgs[1], 1));
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
#define FP NETWORKCOMMAND_FROM_PLAYERS
// The help says how each is typed: "sv" for what needs a remote caller (a player, or the
// server's own consoles, which run "sv" lines as the server), no prefix for what runs locally.
static const NetworkCommandEntry netadmin_atCommands[] = {
    {"rcon", nullptr, "[password]", "Players: 'sv rcon <password>' logs in as an administrator.", NetAdmin_Rcon, FP},
    {"kick", "NetManager_KickPlayer", "[network id]",
     "'sv kick <id>' removes a player (the server's consoles, or a player after rcon).", NetAdmin_Kick, FP},
    {"votekick", "NetManager_VoteKick", "[network id]", "Players: 'sv votekick <id>' votes to kick a player.",
     NetAdmin_VoteKick, FP},
    {"votemap", "NetManager_VoteMap", "[map id]", "Players: 'sv votemap <id>' votes for a map.", NetAdmin_VoteMap, FP},
    {"votenext", "NetManager_VoteNext", "", "Players: 'sv votenext' votes for the next map of the rotation.",
     NetAdmin_VoteNext, FP},
    {"showvotes", "NetManager_ShowVotes", "", "'sv showvotes' lists every player's votes.", NetAdmin_ShowVotes, FP},
    {"ban", "NetManager_BanPlayer", "[network id]",
     "'sv ban <id>' refuses a player's address from now on (the server's consoles, or a player after rcon).",
     NetAdmin_Ban, FP},
    {"unban", "NetManager_UnbanPlayer", "[index]",
     "'sv unban <index>' removes an entry that 'sv listban' shows (the server's consoles, or a player after rcon).",
     NetAdmin_Unban, FP},
    {"listban", "NetManager_ListBan", "", "'sv listban' lists the banned addresses.", NetAdmin_ListBan, FP},
    {"monitor", "NetManager_Monitor", "", "Players: 'sv monitor', after rcon, sends the server's log to the player.",
     NetAdmin_Monitor, FP},
    {"finger", nullptr, "", "'sv finger' lists the players with their connection state.", NetAdmin_Finger, FP},
    {"suicide", nullptr, "", "Players: 'sv suicide' kills the own player.", NetAdmin_Suicide, FP},
    // Refuses remote callers itself, with the text players get.
    {"announce", nullptr, "[message]",
     "On the server, without 'sv': 'announce \"<message>\"' shows a message of up to 40 characters to every player.",
     NetAdmin_Announce, FP},
};
#undef FP

void NetAdmin_Register(void) {
    // Starts the vote period now, so the first count comes NETADMIN_VOTE_TICKS later.
    netadmin.nLastCountTick = Flow_GetTicks();
    netadmin.tTries.clear();
    NetworkCommand_AddCommands(netadmin_atCommands, (int32)Q_ARRAYSIZE(netadmin_atCommands));
}

void NetAdmin_Unregister(void) {
    // Takes the same table and count as the registration, so an entry added to the table is
    // covered by both. The password counts stay until the next NetAdmin_Register.
    NetworkCommand_RemoveCommands(netadmin_atCommands, (int32)Q_ARRAYSIZE(netadmin_atCommands));
}
