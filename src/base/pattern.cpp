// Patterns: pre-pass, compiler into a state table, and a backtracking matcher whose records
// stand for whole runs of a greedy repeat. Callers compile once and match many times (the game
// keeps compiled tables for its name patterns); the last match's captures are module state for
// Pattern_GetGroup and Pattern_Substitute.
#include "base/pattern.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

// Longest prepared pattern: "+" copies an element, so a pattern can grow in the pre-pass.
#define PATTERN_MAXPREPARED 4096

struct PatternBacktrack {
    int32 nDepth;
    int32 nCaptures;
    int32 nOpenCaptures;
    int32 nPos;
    int32 nState;
    int32 nRepeat;  // further positions below nPos that this record stands for
};

struct PatternCaptures {
    int32 nCount;
    int32 anStart[PATTERN_MAXCAPTURES + 1];
    int32 anLength[PATTERN_MAXCAPTURES + 1];
};

static PatternCaptures pattern_tLastMatch;
static PatternState pattern_atMatchStates[PATTERN_MAXSTATES];
static PatternClass pattern_atMatchClasses[PATTERN_MAXCLASSES];
static PatternState pattern_atSearchStates[PATTERN_MAXSTATES];
static PatternClass pattern_atSearchClasses[PATTERN_MAXCLASSES];

static bool pattern_IsQuantifier(char c) { return c == '*' || c == '?' || c == '+'; }

/*
==============================================================================
PRE-PASS
==============================================================================
*/

int Pattern_Prepare(char* zOut, int32 nOutSize, const char* zPattern) {
    std::string zResult;
    std::vector<size_t> tGroupStarts;
    bool isBraceOpen = false;
    bool isAfterQuantifier = true;  // a quantifier at the very start is as bad as after another
    size_t nElement = std::string::npos;
    for (size_t i = 0; zPattern[i];) {
        char c = zPattern[i];
        if ((int32)zResult.size() >= nOutSize) return 0;
        if (pattern_IsQuantifier(c)) {
            if (isAfterQuantifier) return 0;
            if (c == '+') {
                if (nElement == std::string::npos) return 0;
                std::string zElement = zResult.substr(nElement);
                zResult += zElement;
                zResult += '*';
            } else {
                zResult += c;
            }
            isAfterQuantifier = true;
            i++;
            continue;
        }
        isAfterQuantifier = false;
        nElement = zResult.size();
        if (c == '/' || c == '\\') {
            zResult += c;
            i++;
            if (zPattern[i]) zResult += zPattern[i++];
        } else if (c == '[') {
            size_t j = i + 1;
            while (zPattern[j] && zPattern[j] != ']') {
                if ((zPattern[j] == '/' || zPattern[j] == '\\') && zPattern[j + 1]) j++;
                j++;
            }
            if (!zPattern[j]) return 0;
            zResult.append(zPattern + i, j + 1 - i);
            i = j + 1;
        } else if (c == '(') {
            tGroupStarts.push_back(zResult.size());
            zResult += c;
            i++;
        } else if (c == ')') {
            if (tGroupStarts.empty()) return 0;
            nElement = tGroupStarts.back();
            tGroupStarts.pop_back();
            zResult += c;
            i++;
        } else if (c == '{') {
            if (isBraceOpen || !tGroupStarts.empty()) return 0;
            isBraceOpen = true;
            zResult += c;
            i++;
        } else if (c == '}') {
            if (!isBraceOpen) return 0;
            isBraceOpen = false;
            zResult += c;
            i++;
        } else {
            zResult += c;
            i++;
        }
    }
    if ((int32)zResult.size() >= nOutSize) return 0;
    memcpy(zOut, zResult.c_str(), zResult.size() + 1);
    return 1;
}

/*
==============================================================================
COMPILER
==============================================================================
*/

void Pattern_ResetClasses(PatternClass* ptClasses, int32* pnClasses) {
    memset(ptClasses[0].anIsMember, 1, sizeof(ptClasses[0].anIsMember));
    *pnClasses = 1;
}

int Pattern_ClassContains(uint8 c, const PatternClass* ptClasses, int32 nClass) {
    return ptClasses[nClass].anIsMember[c];
}

int32 Pattern_NextState(const PatternState* ptStates, int32 nState, int isMatched) {
    if (nState < 0) return -1;
    return isMatched ? ptStates[nState].nNextMatched : ptStates[nState].nNextMismatch;
}

// One character of a class, escapes resolved; false at the end of the text.
static bool pattern_ClassChar(const char* zText, size_t* pi, uint8* pc) {
    char c = zText[*pi];
    if (!c) return false;
    if (c == '/' || c == '\\') {
        char d = zText[++*pi];
        if (!d) return false;
        if (c == '\\') {
            if (d == 'n' || d == 'N')
                d = '\n';
            else if (d == 'r' || d == 'R')
                d = '\r';
            else if (d == 't' || d == 'T')
                d = '\t';
        }
        c = d;
    }
    ++*pi;
    *pc = (uint8)c;
    return true;
}

// Reads the class that starts behind "[" at *pi; leaves *pi on the "]". False when malformed.
static bool pattern_ReadClass(const char* zText, size_t* pi, uint8* anFlags) {
    memset(anFlags, 0, 256);
    bool isComplement = false;
    if (zText[*pi] == '~') {
        isComplement = true;
        ++*pi;
    }
    while (zText[*pi] != ']') {
        uint8 nFirst, nLast;
        if (!pattern_ClassChar(zText, pi, &nFirst)) return false;
        nLast = nFirst;
        if (zText[*pi] == '-' && zText[*pi + 1] && zText[*pi + 1] != ']') {
            ++*pi;
            if (!pattern_ClassChar(zText, pi, &nLast)) return false;
            if (nLast <= nFirst) return false;
        }
        for (int32 c = nFirst; c <= nLast; c++) anFlags[c] = 1;
    }
    if (isComplement)
        for (int32 c = 0; c < 256; c++) anFlags[c] = !anFlags[c];
    return true;
}

int Pattern_Compile(PatternState* ptStates, PatternClass* ptClasses, const char* zPattern) {
    char zPrepared[PATTERN_MAXPREPARED];
    if (!Pattern_Prepare(zPrepared, sizeof(zPrepared), zPattern)) return 0;
    int32 nClasses;
    Pattern_ResetClasses(ptClasses, &nClasses);
    int32 nStates = 0;
    int32 nGroups = 0;
    std::vector<int32> tOpenGroups;      // ids of the open groups, innermost last
    std::vector<int32> tGroupStart;      // state of each group's start, by id
    bool isBraceOpen = false;
    // The last record is kept for the accept state.
    auto Add = [&](int32 eType, int32 nMismatch, int32 nGroup) -> bool {
        if (nStates >= PATTERN_MAXSTATES - 1) return false;
        PatternState& tState = ptStates[nStates];
        tState.nParentGroup = tOpenGroups.empty() ? -1 : tOpenGroups.back();
        tState.nGroup = nGroup;
        tState.eType = eType;
        tState.nNextMatched = nStates + 1;
        tState.nNextMismatch = nMismatch;
        nStates++;
        return true;
    };
    for (size_t i = 0; zPrepared[i]; i++) {
        char c = zPrepared[i];
        bool isOk = true;
        switch (c) {
            case '$': isOk = Add(PATTERN_END, -1, -1); break;
            case '^': isOk = Add(PATTERN_START, -1, -1); break;
            case '.': isOk = Add(PATTERN_CLASS | 0, -1, -1); break;
            case '/':
                if (!zPrepared[i + 1]) return 0;
                isOk = Add((uint8)zPrepared[++i], -1, -1);
                break;
            case '(': {
                int32 nGroup = nGroups++;
                isOk = Add(PATTERN_GROUPSTART, -1, nGroup);
                tGroupStart.push_back(nStates - 1);
                tOpenGroups.push_back(nGroup);
                break;
            }
            case ')': {
                if (tOpenGroups.empty()) return 0;
                int32 nGroup = tOpenGroups.back();
                tOpenGroups.pop_back();
                isOk = Add(PATTERN_GROUPEND, -1, nGroup);
                // A group that does not match at all continues behind its end.
                ptStates[tGroupStart[(size_t)nGroup]].nNextMismatch = nStates;
                break;
            }
            case '*': {
                if (nStates == 0) return 0;
                PatternState& tPrev = ptStates[nStates - 1];
                if (tPrev.eType & (PATTERN_START | PATTERN_END | PATTERN_GROUPSTART | PATTERN_CAPTURESTART |
                                   PATTERN_CAPTUREEND))
                    return 0;
                tPrev.eType |= PATTERN_REPEAT;
                if (tPrev.eType & PATTERN_GROUPEND) {
                    int32 nStart = tGroupStart[(size_t)tPrev.nGroup];
                    tPrev.nNextMatched = nStart;
                    ptStates[nStart].eType |= PATTERN_MAYSKIP;
                } else {
                    tPrev.nNextMatched = nStates - 1;
                }
                tPrev.nNextMismatch = nStates;
                break;
            }
            case '?': {
                if (nStates == 0) return 0;
                PatternState& tPrev = ptStates[nStates - 1];
                tPrev.nNextMatched = tPrev.nNextMismatch = nStates;
                tPrev.eType |= PATTERN_OPTIONAL;
                if (tPrev.eType & PATTERN_GROUPEND) ptStates[tGroupStart[(size_t)tPrev.nGroup]].eType |= PATTERN_MAYSKIP;
                break;
            }
            case '[': {
                i++;
                uint8 anFlags[256];
                if (!pattern_ReadClass(zPrepared, &i, anFlags)) return 0;
                int32 nClass = 0;
                while (nClass < nClasses && memcmp(ptClasses[nClass].anIsMember, anFlags, 256) != 0) nClass++;
                if (nClass == nClasses) {
                    if (nClasses >= PATTERN_MAXCLASSES) return 0;
                    memcpy(ptClasses[nClasses++].anIsMember, anFlags, 256);
                }
                isOk = Add(PATTERN_CLASS | nClass, -1, -1);
                break;
            }
            case '{':
                if (isBraceOpen || !tOpenGroups.empty()) return 0;
                isBraceOpen = true;
                isOk = Add(PATTERN_CAPTURESTART, nStates + 1, -1);
                break;
            case '}':
                if (!isBraceOpen || !tOpenGroups.empty()) return 0;
                isBraceOpen = false;
                isOk = Add(PATTERN_CAPTUREEND, nStates + 1, -1);
                break;
            default: isOk = Add((uint8)c, -1, -1); break;
        }
        if (!isOk) return 0;
    }
    if (!tOpenGroups.empty() || isBraceOpen) return 0;
    PatternState& tAccept = ptStates[nStates];
    tAccept.nParentGroup = -1;
    tAccept.nGroup = -1;
    tAccept.eType = PATTERN_ACCEPT;
    tAccept.nNextMatched = tAccept.nNextMismatch = nStates;
    return 1;
}

/*
==============================================================================
MATCHER
==============================================================================
*/

static int pattern_Upper(int c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

// Most bits the matcher spends on remembering where it has been (1 MiB); a longer text against a
// longer pattern is matched without the memory.
#define PATTERN_MAXVISITEDBITS (8u << 20)

// Most places inside groups the matcher remembers or keeps track of at once, and most groups a
// pattern may have for them to be remembered.
#define PATTERN_MAXGROUPPLACES (1u << 20)
#define PATTERN_MAXMEMOGROUPS 23

// The places a match has already been through, so that it passes over them when it comes back:
// a place reached a second time can only fail again, as its first visit did not end in success.
// Passing over places keeps every result, and bounds the work of any number of stars by the
// places there are. One difference is wanted: the plain search ends the whole match when its 512
// backtrack records run out, which passing over places makes rarer, never more frequent (without
// groups they never run out).
// - A state outside every group (a group's start among them): the way on depends on the state and
//   the position alone (what groups matched before does not reach past a group's start; the open
//   captures and the group depth are fixed by the state, since braces stand outside groups), no
//   way from it leads back to it (a loop back lies inside a group or takes a character), and what
//   its ways change (the totals of later groups) is reset before anything reads it. Such a place
//   is remembered on arrival, in one bit.
// - A state inside a group (or a group's end): the way on also depends on whether a character was
//   matched since the last group start or step back (k) and on whether each group has matched
//   anything (its total is only ever compared with 0); its failed ways leave totals behind that
//   later ways read; and a repeated group may come back to a place while the ways on from it are
//   still being tried. Such a place, with those bits, is remembered only once every way on from it
//   has failed (when the search steps back behind the backtrack records it found on arrival),
//   together with the totals its ways left; passing over it sets those totals as they would.
struct PatternVisited {
    std::vector<uint64_t> anBits;
    int32 nColumns = 0;  // positions per state: the text's length + 1
    int32 nGroups = 0;
    bool isUsed = false;
    // Places inside groups whose every way on failed, and the group bits those ways left.
    std::unordered_map<uint64_t, uint32_t> tFailed;
    struct Pending {
        uint64_t nKey;
        int32 nStack;   // backtrack records on arrival
        int32 nRepeat;  // the top record's further positions on arrival (-1: no record)
    };
    std::vector<Pending> atPending;  // places inside groups being tried, last arrived last
    // True when (nState, nPos) was seen before; marks it seen.
    bool Visit(int32 nState, int32 nPos) {
        size_t nBit = (size_t)nState * (size_t)nColumns + (size_t)nPos;
        uint64_t nMask = (uint64_t)1 << (nBit & 63);
        bool isSeen = (anBits[nBit >> 6] & nMask) != 0;
        anBits[nBit >> 6] |= nMask;
        return isSeen;
    }
};

// True for a state whose places are remembered on arrival (see PatternVisited).
static inline bool pattern_IsRemembered(const PatternState& tState) {
    return tState.nParentGroup < 0 && !(tState.eType & PATTERN_GROUPEND);
}

// Steps of every match so far (Pattern_GetStepCount); added once per match, not per step.
static uint64 pattern_nSteps;

uint64 Pattern_GetStepCount(void) { return pattern_nSteps; }

int Pattern_Match(int32* pnEnd, int32* pnGroups, const char* zText, const PatternState* ptStates,
                  const PatternClass* ptClasses, int isIgnoreCase) {
    uint64 nSteps = 0;
    struct StepTotal {
        const uint64& nSteps;
        ~StepTotal() { pattern_nSteps += nSteps; }
    } tTotal{nSteps};
    PatternBacktrack atStack[PATTERN_MAXBACKTRACK];
    int32 nStack = 0;
    // Every group id is below the number of states, which never exceeds the table.
    int32 anTotal[PATTERN_MAXSTATES] = {};
    PatternCaptures tCaptures;
    tCaptures.nCount = 0;
    int32 nOpenCaptures = 0;
    int32 nLength = (int32)strlen(zText);
    int32 s = 0, p = 0, k = 0, nDepth = 0;
    if (pnEnd) *pnEnd = -1;
    // The last match's captures point into its own text: they end when another match starts.
    pattern_tLastMatch.nCount = 0;
    // Remembering starts with the first step back: until then there is one path, which visits
    // no place twice.
    PatternVisited tVisited;
    auto StartVisited = [&]() {
        int32 nStates = 1;
        for (; !(ptStates[nStates - 1].eType & PATTERN_ACCEPT); nStates++) {
            const PatternState& tState = ptStates[nStates - 1];
            if (tState.eType & PATTERN_GROUPSTART) tVisited.nGroups = std::max(tVisited.nGroups, tState.nGroup + 1);
        }
        uint64 nBits = (uint64)nStates * (uint64)(nLength + 1);
        if (nBits > PATTERN_MAXVISITEDBITS) return;
        tVisited.anBits.assign((size_t)((nBits + 63) / 64), 0);
        tVisited.nColumns = nLength + 1;
        tVisited.isUsed = true;
    };
    // Bit g: group g has matched something.
    auto GroupBits = [&]() -> uint32_t {
        uint32_t nBits = 0;
        for (int32 g = 0; g < tVisited.nGroups; g++) nBits |= (uint32_t)(anTotal[g] != 0) << g;
        return nBits;
    };
    // A place inside a group with its bits in one word: the state and position in the high 40
    // bits, the group bits and k in the low 24; ~0 when it does not fit (not remembered).
    auto GroupPlace = [&](int32 nState) -> uint64_t {
        uint64_t nPlace = (uint64_t)nState * (uint64_t)tVisited.nColumns + (uint64_t)p;
        if (tVisited.nGroups > PATTERN_MAXMEMOGROUPS || nPlace >> 40) return ~(uint64_t)0;
        return nPlace << 24 | (uint64_t)GroupBits() << 1 | (uint64_t)(k != 0);
    };
    // Before the top record is taken: every place whose ways on have all been tried is remembered
    // with the group bits they left.
    auto SettlePending = [&]() {
        while (!tVisited.atPending.empty()) {
            const PatternVisited::Pending& tPending = tVisited.atPending.back();
            int32 iTop = nStack - 1;
            bool isDone = iTop < tPending.nStack - 1 ||
                          (iTop == tPending.nStack - 1 && atStack[iTop].nRepeat <= tPending.nRepeat);
            if (!isDone) return;
            if (tVisited.tFailed.size() < PATTERN_MAXGROUPPLACES) tVisited.tFailed.emplace(tPending.nKey, GroupBits());
            tVisited.atPending.pop_back();
        }
    };
    bool isBacktracked = false;
    auto Push = [&](int32 nState, int32 nPos) {
        if (nStack > 0) {
            PatternBacktrack& tTop = atStack[nStack - 1];
            // Consecutive positions of one repeat share a record.
            if (tTop.nState == nState && tTop.nPos + 1 == nPos && tTop.nDepth == nDepth) {
                tTop.nPos = nPos;
                tTop.nRepeat++;
                return;
            }
        }
        atStack[nStack++] = {nDepth, tCaptures.nCount, nOpenCaptures, nPos, nState, 0};
    };
    for (;;) {
        nSteps++;
        if (nStack >= PATTERN_MAXBACKTRACK) return 0;
        if (s == -1) {
            if (nStack == 0) return 0;
            if (!isBacktracked) {
                isBacktracked = true;
                StartVisited();
            }
            if (tVisited.isUsed) SettlePending();
            PatternBacktrack& tTop = atStack[nStack - 1];
            p = tTop.nPos;
            tCaptures.nCount = tTop.nCaptures;
            nOpenCaptures = tTop.nOpenCaptures;
            nDepth = tTop.nDepth;
            s = ptStates[tTop.nState].nNextMismatch;
            if (tTop.nRepeat > 0) {
                tTop.nRepeat--;
                tTop.nPos--;
            } else {
                nStack--;
            }
            k = 0;
            continue;
        }
        if (tVisited.isUsed) {
            if (pattern_IsRemembered(ptStates[s])) {
                if (tVisited.Visit(s, p)) {
                    s = -1;
                    continue;
                }
            } else if (uint64_t nKey = GroupPlace(s); nKey != ~(uint64_t)0) {
                auto it = tVisited.tFailed.find(nKey);
                if (it != tVisited.tFailed.end()) {
                    // Its ways would fail again, leaving these totals: only whether each is 0 is
                    // ever read.
                    for (int32 g = 0; g < tVisited.nGroups; g++) anTotal[g] = (int32)(it->second >> g & 1);
                    s = -1;
                    continue;
                }
                if (tVisited.atPending.size() < PATTERN_MAXGROUPPLACES)
                    tVisited.atPending.push_back({nKey, nStack, nStack ? atStack[nStack - 1].nRepeat : -1});
            }
        }
        const PatternState& tState = ptStates[s];
        int32 eType = tState.eType;
        if (eType & PATTERN_ACCEPT) {
            break;
        } else if (eType & PATTERN_CAPTUREEND) {
            if (--nOpenCaptures < 0 || tCaptures.nCount == 0) return 0;
            tCaptures.anLength[tCaptures.nCount - 1] = p - tCaptures.anStart[tCaptures.nCount - 1];
            s = tState.nNextMatched;
        } else if (eType & PATTERN_START) {
            s = p == 0 ? tState.nNextMatched : tState.nNextMismatch;
        } else if (eType & PATTERN_END) {
            s = p == nLength ? tState.nNextMatched : tState.nNextMismatch;
        } else if (eType & PATTERN_GROUPSTART) {
            k = 0;
            anTotal[tState.nGroup] = 0;
            if (eType & PATTERN_MAYSKIP) Push(s, p);
            s = tState.nNextMatched;
            nDepth++;
        } else if (eType & PATTERN_GROUPEND) {
            if (tState.nParentGroup >= 0) anTotal[tState.nParentGroup] += k;
            int32 nMatched = k != 0 ? k : anTotal[tState.nGroup];
            // A repeated group runs again only after a pass that matched something.
            s = nMatched != 0 ? tState.nNextMatched : tState.nNextMismatch;
            nDepth--;
        } else if (eType & PATTERN_CAPTURESTART) {
            if (tCaptures.nCount >= PATTERN_MAXCAPTURES) return 0;
            tCaptures.anStart[tCaptures.nCount] = p;
            tCaptures.anLength[tCaptures.nCount] = 0;
            tCaptures.nCount++;
            nOpenCaptures++;
            s = tState.nNextMatched;
        } else {
            if (p >= nLength) {
                s = tState.nNextMismatch;
                continue;
            }
            uint8 c = (uint8)zText[p];
            bool isMatched;
            if (eType & PATTERN_CLASS)
                isMatched = Pattern_ClassContains(c, ptClasses, eType & 0xFF);
            else if (isIgnoreCase)
                isMatched = pattern_Upper(c) == pattern_Upper(eType & 0xFF);
            else
                isMatched = c == (eType & 0xFF);
            if (isMatched && (eType & (PATTERN_REPEAT | PATTERN_OPTIONAL))) Push(s, p);
            if (isMatched) {
                p++;
                k++;
                s = tState.nNextMatched;
            } else {
                s = tState.nNextMismatch;
            }
        }
    }
    pattern_tLastMatch = tCaptures;
    if (pnEnd) *pnEnd = p;
    if (pnGroups) *pnGroups = tCaptures.nCount;
    return 1;
}

int Pattern_Search(int32* pnStart, int32* pnEnd, int32* pnGroups, const char* zText, const PatternState* ptStates,
                   const PatternClass* ptClasses, int isIgnoreCase) {
    for (int32 nStart = 0; zText[nStart]; nStart++) {
        if (Pattern_Match(pnEnd, pnGroups, zText + nStart, ptStates, ptClasses, isIgnoreCase)) {
            if (pnStart) *pnStart = nStart;
            return 1;
        }
    }
    return 0;
}

int Pattern_CompileAndMatch(int32* pnEnd, int32* pnGroups, const char* zPattern, const char* zText, int isIgnoreCase) {
    if (!Pattern_Compile(pattern_atMatchStates, pattern_atMatchClasses, zPattern)) return 0;
    return Pattern_Match(pnEnd, pnGroups, zText, pattern_atMatchStates, pattern_atMatchClasses, isIgnoreCase);
}

int Pattern_CompileAndSearch(int32* pnStart, int32* pnEnd, int32* pnGroups, const char* zPattern, const char* zText,
                             int isIgnoreCase) {
    if (!Pattern_Compile(pattern_atSearchStates, pattern_atSearchClasses, zPattern)) return 0;
    return Pattern_Search(pnStart, pnEnd, pnGroups, zText, pattern_atSearchStates, pattern_atSearchClasses,
                          isIgnoreCase);
}

/*
==============================================================================
WILDCARDS AND SUBSTITUTION
==============================================================================
*/

int Pattern_FromWildcard(char* zOut, int32 nOutSize, const char* zWildcard) {
    std::string zPattern = "^";
    for (const char* p = zWildcard; *p; p++) {
        char c = *p;
        if (c == '*')
            zPattern += ".*";
        else if (c == '?')
            zPattern += '.';
        else if (c == '.' || c == '$' || c == '(' || c == ')' || c == '^')
            zPattern += std::string("/") + c;
        else if ((c == '/' || c == '\\') && p[1]) {
            zPattern += c;
            zPattern += *++p;
        } else
            zPattern += c;
    }
    zPattern += '$';
    if ((int32)zPattern.size() >= nOutSize) {
        if (nOutSize > 0) zOut[0] = 0;
        return 0;
    }
    memcpy(zOut, zPattern.c_str(), zPattern.size() + 1);
    return 1;
}

int Pattern_MatchWildcard(int32* pnEnd, int32* pnGroups, const char* zWildcard, const char* zText, int isIgnoreCase) {
    char zPattern[PATTERN_MAXPREPARED];
    if (!Pattern_FromWildcard(zPattern, sizeof(zPattern), zWildcard)) return 0;
    return Pattern_CompileAndMatch(pnEnd, pnGroups, zPattern, zText, isIgnoreCase);
}

int Pattern_SearchWildcard(int32* pnStart, int32* pnEnd, int32* pnGroups, const char* zWildcard, const char* zText,
                           int isIgnoreCase) {
    char zPattern[PATTERN_MAXPREPARED];
    if (!Pattern_FromWildcard(zPattern, sizeof(zPattern), zWildcard)) return 0;
    return Pattern_CompileAndSearch(pnStart, pnEnd, pnGroups, zPattern, zText, isIgnoreCase);
}

int Pattern_GetGroup(char* zOut, int32 nOutSize, const char* zText, int32 n) {
    if (nOutSize <= 0) return 0;
    if (n < 0 || n >= pattern_tLastMatch.nCount) {
        zOut[0] = 0;
        return 0;
    }
    int32 nLength = pattern_tLastMatch.anLength[n];
    if (nLength > nOutSize - 1) nLength = nOutSize - 1;
    if (nLength < 0) nLength = 0;
    memcpy(zOut, zText + pattern_tLastMatch.anStart[n], (size_t)nLength);
    zOut[nLength] = 0;
    return 1;
}

void Pattern_Substitute(char* zOut, int32 nOutSize, const char* zTemplate, const char* zText) {
    if (nOutSize <= 0) return;
    int32 nUsed = 0;
    for (const char* p = zTemplate; *p && nUsed < nOutSize - 1; p++) {
        if (*p != '/') {
            zOut[nUsed++] = *p;
            continue;
        }
        char c = *++p;
        if (!c) break;
        if (c >= '0' && c <= '9') {
            Pattern_GetGroup(zOut + nUsed, nOutSize - nUsed, zText, c - '0');
            nUsed += (int32)strlen(zOut + nUsed);
        } else {
            zOut[nUsed++] = c;
        }
    }
    zOut[nUsed] = 0;
}
