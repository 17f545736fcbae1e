// Internet stand-in over libcurl: a session carries the agent name; opening a URL runs the
// whole transfer and keeps the body in memory, which is what lets the device seek to the end
// for the size. Everything from the network is treated as hostile: schemes are limited to
// http/https (also across redirects), TLS peers are verified and the body size is bounded.
#include "platform/inet/inet.h"

#include <curl/curl.h>
#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

enum InetKind { INET_SESSION = 0x5345, INET_URL = 0x55524C };

struct InetHandle {
    InetKind eKind;
    std::string zAgent;           // session
    std::vector<unsigned char> tBody;  // URL
    size_t nPos = 0;
};

static size_t inet_nMaxBody = 64u << 20;
static bool inet_isCurlStarted;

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
    if (!inet_isCurlStarted) {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
        inet_isCurlStarted = true;
    }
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
    if (!ptSession || !zUrl || !inet_IsWebUrl(zUrl)) return nullptr;
    CURL* ptCurl = curl_easy_init();
    if (!ptCurl) return nullptr;
    InetHandle* ptUrl = new InetHandle;
    ptUrl->eKind = INET_URL;
    curl_easy_setopt(ptCurl, CURLOPT_URL, zUrl);
    curl_easy_setopt(ptCurl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(ptCurl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(ptCurl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(ptCurl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(ptCurl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(ptCurl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(ptCurl, CURLOPT_USERAGENT, ptSession->zAgent.c_str());
    curl_easy_setopt(ptCurl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(ptCurl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(ptCurl, CURLOPT_CONNECTTIMEOUT, 15L);
    // A transfer that stalls below 1 byte/s for 30 s is given up rather than blocking forever.
    curl_easy_setopt(ptCurl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(ptCurl, CURLOPT_LOW_SPEED_TIME, 30L);
    curl_easy_setopt(ptCurl, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t)inet_nMaxBody);
    curl_easy_setopt(ptCurl, CURLOPT_WRITEFUNCTION, inet_Write);
    curl_easy_setopt(ptCurl, CURLOPT_WRITEDATA, ptUrl);
    CURLcode eResult = curl_easy_perform(ptCurl);
    curl_easy_cleanup(ptCurl);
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
