// Test support: what a task type's editor list must hold, entry by entry in order (label, type,
// field offset and, where given, flags), checked against the list its "GetParameterList" gives.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "app/taskparams.h"

struct ParamExpect {
    const char* zLabel;
    int32 eType;
    int32 nOffset;
    int32 nFlags;  // -1: not checked
};

inline void ExpectParamList(uint16 eQTaskType, const std::vector<ParamExpect>& atExpected) {
    ParamList* l = TaskParams_GetList(eQTaskType);
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->nCount, (int32)atExpected.size());
    for (int32 i = 0; i < l->nCount; i++) {
        const ParamExpect& e = atExpected[(size_t)i];
        EXPECT_STREQ(l->ptEntries[i].zLabel, e.zLabel);
        EXPECT_EQ(l->ptEntries[i].eType, e.eType) << e.zLabel;
        EXPECT_EQ(l->ptEntries[i].nOffset, e.nOffset) << e.zLabel;
        if (e.nFlags >= 0) {
            EXPECT_EQ(l->ptEntries[i].bFlags, e.nFlags) << e.zLabel;
        }
    }
}
