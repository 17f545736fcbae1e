// The console command interpreter: modules add named commands, the telnet server runs the lines
// its client types. Each output channel has its own list, made on first use; a name is looked up
// in the active channel's list before the global one (unless the channel is local only), and
// nothing is added or run while no channel is active (ID -1).
#include "app/console.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/debugconsole.h"
#include "base/mem.h"
#include "base/qstring.h"

// The commands of one output channel.
struct ConsoleList {
    // Has to stay the first member: the list calls hand back Node pointers that are cast straight
    // to ConsoleList, and the same address goes to Mem_Free. ConsoleCommand relies on the same
    // layout.
    Node tNode;
    int32 nConsoleId;
    List tCommands;
    // Nonzero stops Console_Execute from falling back to the global commands.
    int32 isLocalOnly;
    // Nonzero prints each executed line before its output; a new list starts with this on.
    int32 isEcho;
};

// Zeroed lists are not usable yet, so a function reaches them only after Console_EnsureInit,
// either directly or through Console_CurrentList.
static struct {
    List tLists;
    List tGlobal;
    int isInitialised;
} console = {};

static void Console_EnsureInit(void) {
    if (console.isInitialised) return;
    List_Init(&console.tLists);
    List_Init(&console.tGlobal);
    console.isInitialised = 1;
}

// Clears the flag first so that the lists are set up again even after earlier use. Nothing linked
// is freed here, so a restart needs Console_FreeLists before it.
void Console_Init(void) {
    console.isInitialised = 0;
    Console_EnsureInit();
}

static void Console_FreeCommands(List* ptCommands) {
    while (Node* ptNode = List_RemoveHead(ptCommands)) Mem_Free(ptNode);
}

// Each node is unlinked before it is freed, and a channel's commands go before the ConsoleList
// that holds their list head. The heads stay valid and empty, so commands can be added again
// afterwards.
void Console_FreeLists(void) {
    Console_EnsureInit();
    while (Node* ptNode = List_RemoveHead(&console.tLists)) {
        Console_FreeCommands(&reinterpret_cast<ConsoleList*>(ptNode)->tCommands);
        Mem_Free(ptNode);
    }
    Console_FreeCommands(&console.tGlobal);
}

// Finds the channel's list or makes an empty one. A list stays until Console_FreeLists, so
// commands and settings are found again whenever the same ID is active.
static ConsoleList* Console_ListOf(int32 nConsoleId) {
    Console_EnsureInit();
    for (Node* ptNode = List_First(&console.tLists); ptNode; ptNode = List_Next(ptNode)) {
        ConsoleList* ptList = reinterpret_cast<ConsoleList*>(ptNode);
        if (ptList->nConsoleId == nConsoleId) return ptList;
    }
    ConsoleList* ptList = static_cast<ConsoleList*>(Mem_Alloc(sizeof(ConsoleList), 8, __FILE__, __LINE__));
    ptList->nConsoleId = nConsoleId;
    List_Init(&ptList->tCommands);
    ptList->isLocalOnly = 0;
    ptList->isEcho = 1;
    List_AddTail(&console.tLists, &ptList->tNode);
    return ptList;
}

// The list of the active channel, null while its ID is -1.
static ConsoleList* Console_CurrentList(void) {
    // The test for -1 comes before Console_ListOf, which would otherwise create a list for that
    // ID.
    int32 nId = DebugConsole_GetActiveId();
    return nId == -1 ? nullptr : Console_ListOf(nId);
}

// Exact, case-sensitive match from the head. Since commands are added at the tail, the oldest of
// several with the same name wins.
static ConsoleCommand* Console_Find(List* ptCommands, const char* zName) {
    for (Node* ptNode = List_First(ptCommands); ptNode; ptNode = List_Next(ptNode)) {
        ConsoleCommand* ptCommand = reinterpret_cast<ConsoleCommand*>(ptNode);
        if (strcmp(ptCommand->zName, zName) == 0) return ptCommand;
    }
    return nullptr;
}

// The texts are copied and cut to their arrays (63, 255 and 255 characters), so the caller may
// discard its own. pxUser is kept as a bare pointer and must stay valid while the command can run.
// Names are not checked for duplicates.
static void Console_Add(List* ptCommands, const char* zName, const char* zUsage, const char* zHelp,
                        ConsoleCallback pfCallback, void* pxUser) {
    ConsoleCommand* ptCommand = static_cast<ConsoleCommand*>(Mem_Alloc(sizeof(ConsoleCommand), 8, __FILE__, __LINE__));
    snprintf(ptCommand->zName, sizeof(ptCommand->zName), "%s", zName ? zName : "");
    snprintf(ptCommand->zUsage, sizeof(ptCommand->zUsage), "%s", zUsage ? zUsage : "");
    snprintf(ptCommand->zHelp, sizeof(ptCommand->zHelp), "%s", zHelp ? zHelp : "");
    ptCommand->pfCallback = pfCallback;
    ptCommand->pxUser = pxUser;
    List_AddTail(ptCommands, &ptCommand->tNode);
}

// Removes only the first match, so a later command of the same name then takes its place.
static void Console_Remove(List* ptCommands, const char* zName) {
    if (ConsoleCommand* ptCommand = Console_Find(ptCommands, zName)) {
        List_Remove(&ptCommand->tNode);
        Mem_Free(ptCommand);
    }
}

// The command belongs to whichever channel is active at the time of this call, and removal has to
// happen with that channel active too.
void Console_AddCommand(const char* zName, const char* zUsage, const char* zHelp, ConsoleCallback pfCallback,
                        void* pxUser) {
    if (ConsoleList* ptList = Console_CurrentList()) Console_Add(&ptList->tCommands, zName, zUsage, zHelp, pfCallback, pxUser);
}

void Console_RemoveCommand(const char* zName) {
    if (ConsoleList* ptList = Console_CurrentList()) Console_Remove(&ptList->tCommands, zName);
}

void Console_AddGlobalCommand(const char* zName, const char* zUsage, const char* zHelp, ConsoleCallback pfCallback,
                              void* pxUser) {
    Console_EnsureInit();
    Console_Add(&console.tGlobal, zName, zUsage, zHelp, pfCallback, pxUser);
}

void Console_RemoveGlobalCommand(const char* zName) {
    Console_EnsureInit();
    Console_Remove(&console.tGlobal, zName);
}

void Console_SetEcho(int isEcho) {
    if (ConsoleList* ptList = Console_CurrentList()) ptList->isEcho = isEcho;
}

void Console_SetLocalOnly(int isLocalOnly) {
    if (ConsoleList* ptList = Console_CurrentList()) ptList->isLocalOnly = isLocalOnly;
}

char** Console_SplitCommandLine(const char* zLine, int32* pnArgs) {
    *pnArgs = 0;
    if (!zLine) return nullptr;
    size_t nLength = strlen(zLine);
    // The tokenizer gets a writable copy, because the quote handling below also changes the text.
    // azWords points into this copy, so the words must be moved to the block before returning.
    std::vector<char> zCopy(zLine, zLine + nLength + 1);
    std::vector<const char*> azWords;
    azWords.reserve(10);
    size_t nTexts = 0;
    for (char* zWord = String_Tokenize(zCopy.data(), " \r\t\n"); zWord; zWord = String_Tokenize(nullptr, " \r\t\n")) {
        size_t nWord = strlen(zWord);
        // The length test keeps a lone quote from counting as both the opening and the closing
        // one; it becomes an empty word below, as does a pair with nothing between.
        if (nWord >= 2 && zWord[0] == '"' && zWord[nWord - 1] == '"') {
            zWord[nWord - 1] = 0;
            zWord++;
        } else if (nWord == 1 && zWord[0] == '"') {
            zWord[0] = 0;
        }
        azWords.push_back(zWord);
        nTexts += strlen(zWord) + 1;
    }
    if (azWords.empty()) return nullptr;
    size_t nVector = azWords.size() * sizeof(char*);
    // Pointers come first, then the texts. For the line say "a b" with 8-byte pointers that is 2 *
    // 8 + 4 + 4 = 24 bytes, and the first text starts at byte 16.
    char** azBlock = static_cast<char**>(Mem_Alloc((int32)(nVector + nTexts), 8, __FILE__, __LINE__));
    char* pcText = reinterpret_cast<char*>(azBlock) + nVector;
    for (size_t i = 0; i < azWords.size(); i++) {
        size_t nWord = strlen(azWords[i]) + 1;
        memcpy(pcText, azWords[i], nWord);
        azBlock[i] = pcText;
        pcText += nWord;
    }
    *pnArgs = (int32)azWords.size();
    return azBlock;
}

// Prints one command's help, or the whole listing when no name is given or the name is not found.
void Console_PrintHelp(int32 nArgs, char** azArgs) {
    ConsoleList* ptList = Console_CurrentList();
    if (!ptList) return;
    ConsoleCommand* ptCommand = nullptr;
    if (nArgs > 1) {
        ptCommand = Console_Find(&ptList->tCommands, azArgs[1]);
        if (!ptCommand) ptCommand = Console_Find(&console.tGlobal, azArgs[1]);
    }
    if (ptCommand) {
        char zMessage[512];
        // The longest result is 9 + 63 + 1 + 255 + 1 = 329 characters, which fits. The help text
        // is printed separately because up to 255 more would not.
        snprintf(zMessage, sizeof(zMessage), "\nUsage:\n\n%s %s\n", ptCommand->zName, ptCommand->zUsage);
        DebugConsole_Print(zMessage);
        if (ptCommand->zHelp[0]) {
            DebugConsole_Print("\n");
            DebugConsole_Print(ptCommand->zHelp);
            DebugConsole_Print("\n");
        }
        return;
    }
    DebugConsole_Print("\nAvailable commands:\n");
    for (Node* ptNode = List_First(&ptList->tCommands); ptNode; ptNode = List_Next(ptNode)) {
        DebugConsole_Print(reinterpret_cast<ConsoleCommand*>(ptNode)->zName);
        DebugConsole_Print("\n");
    }
    for (Node* ptNode = List_First(&console.tGlobal); ptNode; ptNode = List_Next(ptNode)) {
        DebugConsole_Print(reinterpret_cast<ConsoleCommand*>(ptNode)->zName);
        DebugConsole_Print("\n");
    }
    DebugConsole_Print("\nEnter ? <commandname> for info on a particular command.\n");
}

void Console_Execute(const char* zLine) {
    if (DebugConsole_GetActiveId() == -1) return;
    int32 nArgs = 0;
    char** azArgs = Console_SplitCommandLine(zLine, &nArgs);
    // A line of nothing but separators gives only empty words: it runs nothing.
    int isEmpty = 1;
    // Stops at the first word with text; with no words at all the flag stays 1.
    for (int32 i = 0; i < nArgs && isEmpty; i++) isEmpty = azArgs[i][0] == 0;
    if (isEmpty) {
        if (azArgs) Mem_Free(azArgs);
        return;
    }
    // Not null here, as the active ID was checked on entry.
    ConsoleList* ptList = Console_CurrentList();
    ConsoleCommand* ptCommand = Console_Find(&ptList->tCommands, azArgs[0]);
    if (!ptCommand && !ptList->isLocalOnly) ptCommand = Console_Find(&console.tGlobal, azArgs[0]);
    if (ptList->isEcho) {
        DebugConsole_Print(zLine);
        DebugConsole_Print("\n");
    }
    // Tested before the command found, so a registered command named "?" is never run from here.
    if (strcmp(azArgs[0], "?") == 0) {
        Console_PrintHelp(nArgs, azArgs);
    } else if (ptCommand) {
        // The words are freed after the callback returns, so it must copy what it wants to keep.
        // Neither ptCommand nor ptList is read afterwards, so a callback can remove its own
        // command.
        ptCommand->pfCallback(nArgs, azArgs, ptCommand->pxUser);
    } else {
        // The message stays within its 200 characters, a long first word cut.
        char zMessage[200];
        // 18 characters before the word, 180 of it, the closing quote and the terminator make
        // exactly 200.
        snprintf(zMessage, sizeof(zMessage), "Unknown command: '%.180s'", azArgs[0]);
        DebugConsole_Print(zMessage);
        DebugConsole_Print("\n");
    }
    Mem_Free(azArgs);
}
