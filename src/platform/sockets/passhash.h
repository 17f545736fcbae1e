// Password hashes of the telnet server's account, in the system's crypt(3) form ("$6$rounds=...$
// salt$hash" and the other methods of the system's libcrypt): a password is checked against its
// salted hash, so that the settings file never needs the password itself.
#pragma once

// Whether the password, hashed with the method, the rounds and the salt that the hash names,
// gives that hash. 0 for an empty or unusable hash (only the "$" methods are taken: the old
// DES form and the system's failure tokens never match).
int PassHash_Matches(const char* zPassword, const char* zHash);
