// Password hash checks over the system's libcrypt (crypt_rn, thread-safe with its own work area,
// as the telnet listener checks on its own thread). The comparison takes the same time for every
// hash of one length, so that the time of an answer tells nothing about how much of a guess
// matched.
#include "platform/sockets/passhash.h"

#include <crypt.h>

#include <cstring>
#include <memory>

int PassHash_Matches(const char* zPassword, const char* zHash) {
    if (!zPassword || !zHash || zHash[0] != '$') return 0;
    // The work area is large (tens of kilobytes): never on the listener's stack.
    std::unique_ptr<crypt_data> ptData(new crypt_data());
    const char* zResult = crypt_rn(zPassword, zHash, ptData.get(), (int)sizeof(crypt_data));
    if (!zResult || zResult[0] != '$') return 0;
    size_t nLength = strlen(zHash);
    if (strlen(zResult) != nLength) return 0;
    unsigned char nDifference = 0;
    for (size_t i = 0; i < nLength; i++) nDifference |= (unsigned char)(zResult[i] ^ zHash[i]);
    return nDifference == 0;
}
