// Patterns: a small pattern language of the engine's own, compiled into a table of states and
// matched by a backtracking matcher. Used to test file names against wildcards, to select names
// by a prefix pattern, and to rewrite text by template ("/0" ... "/9" insert captured groups).
//
// Syntax: any character stands for itself except "." (any), "^" (start), "$" (end), "/x" (x
// literally), "[...]" (a class; "~" right after "[" complements it; "a-z" ranges; "/x" and "\\n",
// "\\r", "\\t" escapes), "*" "?" "+" (zero or more, zero or one, one or more of the element
// before), "(" ")" (groups, nested), "{" "}" (capture what matched between them; not nested and
// not inside a group). Wildcards: "*" any text, "?" any one character.
#pragma once

#include "base/qtypes.h"

#define PATTERN_MAXSTATES 512
#define PATTERN_MAXCLASSES 32
#define PATTERN_MAXBACKTRACK 512
#define PATTERN_MAXCAPTURES 9

// State types: 0-255 a literal character; the flags below, with bits 0-7 a class number where
// it applies.
#define PATTERN_ACCEPT 0x100
#define PATTERN_REPEAT 0x200
#define PATTERN_CAPTURESTART 0x400
#define PATTERN_CAPTUREEND 0x800
#define PATTERN_CLASS 0x1000
#define PATTERN_START 0x2000
#define PATTERN_END 0x4000
#define PATTERN_GROUPSTART 0x8000
#define PATTERN_GROUPEND 0x10000
#define PATTERN_MAYSKIP 0x20000
#define PATTERN_OPTIONAL 0x40000

struct PatternState {
    int32 nParentGroup;   // the enclosing group, -1 when none
    int32 nGroup;         // the group of a group start or end, else -1
    int32 eType;
    int32 nNextMatched;   // the next state when the element matched
    int32 nNextMismatch;  // the next state when it did not; -1: the path fails
};

// One class: a flag per byte value. Class 0 holds every byte and stands for ".".
struct PatternClass {
    uint8 anIsMember[256];
};

// Compiles into ptStates (PATTERN_MAXSTATES records) and ptClasses (PATTERN_MAXCLASSES). Returns
// 1, or 0 when the pattern is malformed or needs more states or classes than there are.
int Pattern_Compile(PatternState* ptStates, PatternClass* ptClasses, const char* zPattern);
// 1 when the pattern matches at the start of zText. *pnEnd gets the characters matched (-1
// after a failure), *pnGroups the capture groups; both may be null.
int Pattern_Match(int32* pnEnd, int32* pnGroups, const char* zText, const PatternState* ptStates,
                  const PatternClass* ptClasses, int isIgnoreCase);
// Tries Pattern_Match at every offset of zText; at the first match *pnStart gets the offset and
// *pnEnd the end counted from it. Captures are then relative to zText + *pnStart.
int Pattern_Search(int32* pnStart, int32* pnEnd, int32* pnGroups, const char* zText, const PatternState* ptStates,
                   const PatternClass* ptClasses, int isIgnoreCase);
// The steps the matcher has taken in this process (each state it entered and each step back): the
// work of matches told apart from the machine's speed, for tests that bound it.
uint64 Pattern_GetStepCount(void);
// Compile into a table of the module's own, then match or search; 0 when it does not compile.
int Pattern_CompileAndMatch(int32* pnEnd, int32* pnGroups, const char* zPattern, const char* zText, int isIgnoreCase);
int Pattern_CompileAndSearch(int32* pnStart, int32* pnEnd, int32* pnGroups, const char* zPattern, const char* zText,
                             int isIgnoreCase);

// Writes the pattern of a wildcard ("^" ... "$"); 0 when it does not fit in nOutSize bytes.
int Pattern_FromWildcard(char* zOut, int32 nOutSize, const char* zWildcard);
int Pattern_MatchWildcard(int32* pnEnd, int32* pnGroups, const char* zWildcard, const char* zText, int isIgnoreCase);
int Pattern_SearchWildcard(int32* pnStart, int32* pnEnd, int32* pnGroups, const char* zWildcard, const char* zText,
                           int isIgnoreCase);

// Copies capture group n of the last match (taken from zText, the text that was matched) into
// zOut, terminated; 1 when there is such a group, else zOut is emptied and the result is 0. A
// match that fails leaves no last match.
int Pattern_GetGroup(char* zOut, int32 nOutSize, const char* zText, int32 n);
// Copies zTemplate into zOut with "/d" replaced by group d of the last match and "/x" by x; stops
// at nOutSize - 1 characters and always terminates.
void Pattern_Substitute(char* zOut, int32 nOutSize, const char* zTemplate, const char* zText);

// Building blocks.
// The pre-pass: checks the pattern and rewrites "x+" as "xx*"; 0 when malformed or too long.
int Pattern_Prepare(char* zOut, int32 nOutSize, const char* zPattern);
// Makes class 0 (every byte) and sets the count to 1.
void Pattern_ResetClasses(PatternClass* ptClasses, int32* pnClasses);
int Pattern_ClassContains(uint8 c, const PatternClass* ptClasses, int32 nClass);
// -1 for a negative state, else the state's next on match or on mismatch.
int32 Pattern_NextState(const PatternState* ptStates, int32 nState, int isMatched);
