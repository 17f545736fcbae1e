// Our stand-in for the internet services the "REMOTE:" device calls, over libcurl, which is
// loaded when the first URL is opened. Only http and https URLs are fetched, certificates are
// verified, redirects stay on http/https, and a body larger than the set bound is refused. An
// opened URL holds its whole body, so reads, seeks and the size work as on a file.
#pragma once

#include <cstddef>
#include <cstdint>

typedef void* HINTERNET;

#define INTERNET_OPEN_TYPE_PRECONFIG 0u
#define INTERNET_FLAG_RAW_DATA 0x40000000u
#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu

// Opens a session. The transfer library is not loaded yet: a session always opens.
HINTERNET InternetOpenA(const char* zAgent, uint32_t nAccessType, const char* zProxy, const char* zProxyBypass,
                        uint32_t nFlags);
// Fetches the URL's body; null for another scheme, a transfer error, an HTTP error status, a
// body over the bound, or a transfer library that cannot be loaded (said once on stderr).
HINTERNET InternetOpenUrlA(HINTERNET hSession, const char* zUrl, const char* zHeaders, uint32_t nHeadersLength,
                           uint32_t nFlags, uintptr_t nContext);
// Copies up to nToRead bytes from the position on; *pnRead gets the count. Nonzero on success.
int InternetReadFile(HINTERNET hUrl, void* pxBuffer, uint32_t nToRead, uint32_t* pnRead);
// Moves the position (kept within the body); returns it, or INVALID_SET_FILE_POINTER.
uint32_t InternetSetFilePointer(HINTERNET hUrl, int32_t nDistance, int32_t* pnDistanceHigh, uint32_t nMoveMethod,
                                uintptr_t nContext);
int InternetCloseHandle(HINTERNET hInternet);

// The largest body a URL may deliver (default 64 MiB).
void Inet_SetMaxBodySize(size_t nBytes);
size_t Inet_GetMaxBodySize(void);
// The file name of the transfer library (default "libcurl.so.4"); counts only before the first
// URL is opened.
void Inet_SetLibraryName(const char* zName);
