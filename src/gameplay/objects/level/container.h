// Containers: grouping nodes of a level. A Container passes the level's structural events (the
// tick, entering and leaving the world, attachment, magic-object placement, a parent change) on
// to its children, so that any placed objects can be grouped under it, and can hide them from the
// lightmap computation. A ConditionalContainer is a group that is in the world only while its
// "Condition" holds: while it is false its children are out of the world and do not run; it
// evaluates "Run at start" once on each start and "Run at stop" once on each stop.
#pragma once

#include "app/levelexpression.h"
#include "base/qtypes.h"
#include "task/qtask.h"

struct Container {
    QTask tQTask;
    uint8 isExcludeFromLightmaps;  // the children take no part in lightmap enumeration
};

struct ConditionalContainer {
    Container tContainer;
    LevelExpression tCondition;
    LevelExpression tRunAtStart;
    LevelExpression tRunAtStop;
    uint8 isRun;                 // the group is active (script "%s.isRun")
    uint8 isSymbolsRegistered;
    uint8 isChildrenRegistered;  // the children are in the world (1 at creation)
};

void Container_RegisterTaskType(void);
void Container_UnregisterTaskType(void);
uint16 Container_GetTypeId(void);
// A new Container under the parent.
Container* Container_New(QTask* ptParent);

void ConditionalContainer_RegisterTaskType(void);
void ConditionalContainer_UnregisterTaskType(void);
uint16 ConditionalContainer_GetTypeId(void);
