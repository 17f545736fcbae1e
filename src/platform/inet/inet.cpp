// Internet stand-in over libcurl: a session carries the agent name; opening a URL runs the
// whole transfer and keeps the body in memory, which is what lets the device seek to the end
// for the size. Everything from the network is treated as hostile: schemes are limited to
// http/https (also across redirects), TLS peers are verified and the body size is bounded.
// libcurl, and the thirty-odd libraries it pulls in, are loaded when the first URL is
// opened, not when a program starts: most runs of the converter never touch "REMOTE:". Its own
// header gives the declarations; the few functions are looked up by name through the process layer.
#include "platform/inet/inet.h"

#include <curl/curl.h>
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/process/process.h"

enum InetKind { INET_SESSION = 0x5345, INET_URL = 0x55524C };

struct InetHandle {
    InetKind eKind;
    std::string zAgent;           // session
    std::vector<unsigned char> tBody;  // URL
    size_t nPos = 0;
};

static size_t inet_nMaxBody = 64u << 20;
static std::string inet_zLibrary = "libcurl.so.4";

// The libcurl functions we call, resolved once. Tried once: a library that is not there stays
// missing for the rest of the run, and every URL fails on the ordinary error path.
static struct {
    bool isTried;
    bool isReady;
    decltype(&curl_global_init) pfGlobalInit;
    decltype(&curl_easy_init) pfEasyInit;
    decltype(&curl_easy_setopt) pfEasySetopt;
    decltype(&curl_easy_perform) pfEasyPerform;
    decltype(&curl_easy_cleanup) pfEasyCleanup;
} inet_tCurl;

void Inet_SetLibraryName(const char* zName) { inet_zLibrary = zName ? zName : ""; }

// Loads and starts libcurl on first use; false (said once on stderr) when it cannot. The library
// is never unloaded: curl's global state lives until the process ends.
static bool inet_LoadCurl() {
    if (inet_tCurl.isTried) return inet_tCurl.isReady;
    inet_tCurl.isTried = true;
    ProcessLibrary hLibrary = Process_LoadLibrary(inet_zLibrary.c_str());
    if (!hLibrary) {
        fprintf(stderr, "REMOTE: cannot load %s: %s\n", inet_zLibrary.c_str(), Process_GetLibraryError());
        return false;
    }
    bool isComplete = true;
    auto Resolve = [&](auto& pfFunction, const char* zName) {
        void* pxFunction = Process_GetProcAddress(hLibrary, zName);
        pfFunction = reinterpret_cast<std::remove_reference_t<decltype(pfFunction)>>(pxFunction);
        if (!pfFunction) isComplete = false;
    };
    Resolve(inet_tCurl.pfGlobalInit, "curl_global_init");
    Resolve(inet_tCurl.pfEasyInit, "curl_easy_init");
    Resolve(inet_tCurl.pfEasySetopt, "curl_easy_setopt");
    Resolve(inet_tCurl.pfEasyPerform, "curl_easy_perform");
    Resolve(inet_tCurl.pfEasyCleanup, "curl_easy_cleanup");
    if (!isComplete) {
        fprintf(stderr, "REMOTE: %s lacks the transfer functions\n", inet_zLibrary.c_str());
        return false;
    }
    if (inet_tCurl.pfGlobalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        fprintf(stderr, "REMOTE: %s does not start\n", inet_zLibrary.c_str());
        return false;
    }
    inet_tCurl.isReady = true;
    return true;
}

void Inet_SetMaxBodySize(size_t nBytes) { inet_nMaxBody = nBytes; }
size_t Inet_GetMaxBodySize(void) { return inet_nMaxBody; }

static InetHandle* inet_Handle(HINTERNET h, InetKind eKind) {
    InetHandle* ptHandle = (InetHandle*)h;
    return (ptHandle && ptHandle->eKind == eKind) ? ptHandle : nullptr;
}

HINTERNET InternetOpenA(const char* zAgent, uint32_t nAccessType, const char* zProxy, const char* zProxyBypass,
                        uint32_t nFlags) {
    (void)nAccessType;
    (void)zProxy;
    (void)zProxyBypass;
    (void)nFlags;
    InetHandle* ptHandle = new InetHandle;
    ptHandle->eKind = INET_SESSION;
    ptHandle->zAgent = zAgent ? zAgent : "";
    return ptHandle;
}

// Collects the body; returning less than given makes curl stop the transfer.
static size_t inet_Write(char* pxData, size_t nSize, size_t nCount, void* pxContext) {
    InetHandle* ptHandle = (InetHandle*)pxContext;
    size_t nBytes = nSize * nCount;
    if (nBytes > inet_nMaxBody - ptHandle->tBody.size()) return 0;
    ptHandle->tBody.insert(ptHandle->tBody.end(), (unsigned char*)pxData, (unsigned char*)pxData + nBytes);
    return nBytes;
}

static bool inet_IsWebUrl(const char* zUrl) {
    return strncasecmp(zUrl, "http://", 7) == 0 || strncasecmp(zUrl, "https://", 8) == 0;
}

HINTERNET InternetOpenUrlA(HINTERNET hSession, const char* zUrl, const char* zHeaders, uint32_t nHeadersLength,
                           uint32_t nFlags, uintptr_t nContext) {
    (void)zHeaders;
    (void)nHeadersLength;
    (void)nFlags;
    (void)nContext;
    InetHandle* ptSession = inet_Handle(hSession, INET_SESSION);
    if (!ptSession || !zUrl || !inet_IsWebUrl(zUrl) || !inet_LoadCurl()) return nullptr;
    auto pfSetopt = inet_tCurl.pfEasySetopt;
    CURL* ptCurl = inet_tCurl.pfEasyInit();
    if (!ptCurl) return nullptr;
    InetHandle* ptUrl = new InetHandle;
    ptUrl->eKind = INET_URL;
    pfSetopt(ptCurl, CURLOPT_URL, zUrl);
    pfSetopt(ptCurl, CURLOPT_PROTOCOLS_STR, "http,https");
    pfSetopt(ptCurl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    pfSetopt(ptCurl, CURLOPT_FOLLOWLOCATION, 1L);
    pfSetopt(ptCurl, CURLOPT_MAXREDIRS, 5L);
    pfSetopt(ptCurl, CURLOPT_SSL_VERIFYPEER, 1L);
    pfSetopt(ptCurl, CURLOPT_SSL_VERIFYHOST, 2L);
    pfSetopt(ptCurl, CURLOPT_USERAGENT, ptSession->zAgent.c_str());
    pfSetopt(ptCurl, CURLOPT_FAILONERROR, 1L);
    pfSetopt(ptCurl, CURLOPT_NOSIGNAL, 1L);
    pfSetopt(ptCurl, CURLOPT_CONNECTTIMEOUT, 15L);
    // A transfer that stalls below 1 byte/s for 30 s is given up rather than blocking forever.
    pfSetopt(ptCurl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    pfSetopt(ptCurl, CURLOPT_LOW_SPEED_TIME, 30L);
    pfSetopt(ptCurl, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t)inet_nMaxBody);
    pfSetopt(ptCurl, CURLOPT_WRITEFUNCTION, inet_Write);
    pfSetopt(ptCurl, CURLOPT_WRITEDATA, ptUrl);
    CURLcode eResult = inet_tCurl.pfEasyPerform(ptCurl);
    inet_tCurl.pfEasyCleanup(ptCurl);
    if (eResult != CURLE_OK) {
        delete ptUrl;
        return nullptr;
    }
    return ptUrl;
}

int InternetReadFile(HINTERNET hUrl, void* pxBuffer, uint32_t nToRead, uint32_t* pnRead) {
    InetHandle* ptUrl = inet_Handle(hUrl, INET_URL);
    if (pnRead) *pnRead = 0;
    if (!ptUrl || !pnRead) return 0;
    size_t nLeft = ptUrl->tBody.size() - ptUrl->nPos;
    size_t nCount = nToRead < nLeft ? nToRead : nLeft;
    if (nCount) memcpy(pxBuffer, ptUrl->tBody.data() + ptUrl->nPos, nCount);
    ptUrl->nPos += nCount;
    *pnRead = (uint32_t)nCount;
    return 1;
}

uint32_t InternetSetFilePointer(HINTERNET hUrl, int32_t nDistance, int32_t* pnDistanceHigh, uint32_t nMoveMethod,
                                uintptr_t nContext) {
    (void)pnDistanceHigh;
    (void)nContext;
    InetHandle* ptUrl = inet_Handle(hUrl, INET_URL);
    if (!ptUrl) return INVALID_SET_FILE_POINTER;
    int64_t nBase;
    switch (nMoveMethod) {
        case FILE_BEGIN: nBase = 0; break;
        case FILE_CURRENT: nBase = (int64_t)ptUrl->nPos; break;
        case FILE_END: nBase = (int64_t)ptUrl->tBody.size(); break;
        default: return INVALID_SET_FILE_POINTER;
    }
    int64_t nPos = nBase + nDistance;
    if (nPos < 0) return INVALID_SET_FILE_POINTER;
    if (nPos > (int64_t)ptUrl->tBody.size()) nPos = (int64_t)ptUrl->tBody.size();
    ptUrl->nPos = (size_t)nPos;
    return (uint32_t)nPos;
}

int InternetCloseHandle(HINTERNET hInternet) {
    InetHandle* ptHandle = (InetHandle*)hInternet;
    if (!ptHandle || (ptHandle->eKind != INET_SESSION && ptHandle->eKind != INET_URL)) return 0;
    ptHandle->eKind = (InetKind)0;
    delete ptHandle;
    return 1;
}
