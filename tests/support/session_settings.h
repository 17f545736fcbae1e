// Test support: the fields of a published session record (NetSession) that the network settings
// fill, by the command of their setting, so a test compares them with one table.
#pragma once

#include <map>
#include <string>

#include "net/netmanager.h"

inline std::map<std::string, int> SessionSettings(const NetSession& t) {
    return {{"svpassword", t.isPassword},         {"maxplayers", t.nMaxPlayers},
            {"specmode", t.nSpecMode},            {"objtime", t.nObjTime},
            {"warmup", t.nWarmup},                {"spawntimer", t.nSpawnTimer},
            {"spawncost", t.nSpawnCost},          {"spawnsafetimer", t.nSpawnSafeTime},
            {"bombrepostime", t.nBombRepos},      {"autokick", t.nAutoKick},
            {"teamdamage", t.nTeamDamage},        {"autobalance", t.nAutoBalance},
            {"forcefirstspec", t.nForceFirstSpec}, {"allowsniperrifles", t.isSniperRifles}};
}
