// Password hash checks: a password matches only its own hash, whatever else the settings file
// holds in its place.
#include <gtest/gtest.h>

#include <string>

#include "platform/sockets/passhash.h"

namespace {

// crypt(3) of "sesame" with SHA-512, 5000 rounds and the salt "zul2testsalt" (made with perl's
// crypt, which calls the same system library).
const std::string g_zSesame =
    "$6$rounds=5000$zul2testsalt$S8Oxq.FuOvZBGuXfXjAfRTIRrA62dpsrirNd0NotydYzZEJy2SWIWsgRNBJrtcyoCMyBi54jEeHcWhHWyt1rE.";

TEST(PassHash, APasswordMatchesOnlyItsOwnHash) {
    std::string zAltered = g_zSesame;
    zAltered.back() = '/';
    const struct {
        const char* zPassword;
        std::string zHash;
        int isMatch;
    } atCases[] = {
        {"sesame", g_zSesame, 1},
        {"Sesame", g_zSesame, 0},
        {"sesam", g_zSesame, 0},
        {"sesame1", g_zSesame, 0},
        {"", g_zSesame, 0},
        {"sesame", zAltered, 0},
        {"sesame", g_zSesame.substr(0, g_zSesame.size() - 1), 0},
        {"sesame", "$6$rounds=5000$zul2testsalt$", 0},
        {"sesame", "", 0},
        {"sesame", "*0", 0},
        {"sesame", "sesame", 0},        // a password where the hash belongs
        {"sesame", "sab06ANh7.9gw", 0},  // its own hash in the old DES form is not taken
    };
    for (const auto& t : atCases)
        EXPECT_EQ(PassHash_Matches(t.zPassword, t.zHash.c_str()), t.isMatch) << t.zPassword << " " << t.zHash;
    EXPECT_EQ(PassHash_Matches(nullptr, g_zSesame.c_str()), 0);
    EXPECT_EQ(PassHash_Matches("sesame", nullptr), 0);
}

}  // namespace
