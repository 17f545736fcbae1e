// Shared by the benchmarks that run object files: the declaration of a type's parameters as an
// object file carries it, from the type's own list.
#pragma once

#include <string>

#include "app/taskparams.h"
#include "task/qtask.h"

inline std::string BenchObjectFile_Declare(const char* zType) {
    ParamList* ptList = TaskParams_GetList(QTaskType_Find(zType));
    std::string z = std::string("Task_DeclareParameters(\"") + zType + "\"";
    for (int32 i = 0; ptList && i < ptList->nCount; i++)
        z += std::string(", \"") + ptList->ptEntries[i].zLabel + "\", \"" + ParamType_GetName(ptList->ptEntries[i].eType) +
             "\"";
    return z + ");\n";
}
