// Test support for the animation modules: animations written by content/tools/animgen.py and
// converted by the converter's front end into a scratch folder, a fake bone model (a task with a
// pose) behind the animators' model slots, and a log of the triggers it fired.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/file.h"
#include "support/error_capture.h"
#include "support/scratch_folder.h"
#include "support/slot_fake.h"
#include "support/startup_prefix.h"
#include "task/qtask.h"
#include "world/anim/animblender.h"
#include "world/anim/animcontroller.h"
#include "world/anim/animres.h"
#include "world/qobj.h"

SLOTS_FAKE(AnimController, AnimModelSlots, ANIMMODEL_SLOTS);

// A bone model as the animators see it: an object with a pose.
struct FakeBoneModel {
    QObj tObj;
    Bone atBone[ANIMRES_MAX_BONES];
    int32 nBones;
    Vector3 vRootOffset;
    int32 isPoseChanged;
    const uint8* ptSkeleton;
};

struct FiredTrigger {
    uint16 nKey;
    int32 nTime;  // the time of the controller that fired it
    Vector3d tPosition;
};

inline std::vector<FiredTrigger>& AnimTriggers() {
    static std::vector<FiredTrigger> v;
    return v;
}
inline AnimController*& AnimFiringController() {
    static AnimController* p = nullptr;
    return p;
}

inline void AnimTest_GetPose(QTask* ptModel, AnimPose* ptPose) {
    FakeBoneModel* ptFake = (FakeBoneModel*)ptModel;
    *ptPose = AnimPose{ptFake->atBone, ptFake->nBones, &ptFake->vRootOffset, &ptFake->isPoseChanged};
}
// Bone b stands 100 units along x per index, unrotated.
inline void AnimTest_GetBonePosition(int32 nBone, QTask*, Vector3d* ptOut) { *ptOut = Vector3d{100.0 * nBone, 0.0, 0.0}; }
inline void AnimTest_GetBoneMatrix(int32, QTask*, Matrix3* ptOut) { Matrix3_Identity(ptOut); }
inline void AnimTest_Fire(uint16 nKey, QTask*, const Vector3d* ptPosition) {
    int32 nTime = AnimFiringController() ? AnimFiringController()->nTime : 0;
    AnimTriggers().push_back(FiredTrigger{nKey, nTime, *ptPosition});
}

// Converts the description "<zName>.bef" of the current folder into "out/<zName>.iff"; the
// converter's log on failure, else "".
inline std::string AnimTest_Convert(const std::string& zName) {
    ScratchFolder::Put("convert.qsc", "CreateAnim(\"" + zName + "\");\n");
    std::string zCommand = std::string(ZUL_ZARVEL) + " -TempPath=out/ convert.qsc >zarvel.log 2>&1";
    if (system(zCommand.c_str()) != 0) return ScratchFolder::Get("zarvel.log");
    return File_Exists(("out/" + zName + ".iff").c_str()) ? "" : ScratchFolder::Get("zarvel.log");
}
// Writes an animation with animgen.py (arguments, then the parts) and converts it; the log of
// whichever failed, else "".
inline std::string AnimTest_Generate(const std::string& zName, const std::string& zArguments) {
    std::string zCommand = "/usr/bin/python3 " + std::string(ZUL_SOURCE) + "/content/tools/animgen.py " + zName +
                           ".bef " + zArguments + " >animgen.log 2>&1";
    if (system(zCommand.c_str()) != 0) return ScratchFolder::Get("animgen.log");
    return AnimTest_Convert(zName);
}

class AnimTest : public ::testing::Test {
protected:
    ErrorCapture tCapture;
    ScratchFolder tFolder;
    uint16 eModel = QTASK_TYPE_UNDEFINED;
    AnimModelSlotsFake tModelSlots;  // the animators' view of the fake bone model

    void SetUp() override {
        AnimTriggers().clear();
        AnimFiringController() = nullptr;
        // The game's start-up on to the animators' types, past the object base types and the
        // animation resources; the fake bone model's services replace the bone model's after it.
        ASSERT_TRUE(StartupPrefix::Start("AnimBlender_RegisterTaskType"));
        tCapture.Install();  // the start-up installs the program's own handlers
        eModel = QTaskType_New("FakeBoneModel", (int32)sizeof(FakeBoneModel), QTask_GetBaseType(), 0, 0);
        tModelSlots.pfGetPose = AnimTest_GetPose;
        tModelSlots.pfGetBonePosition = AnimTest_GetBonePosition;
        tModelSlots.pfGetBoneMatrix = AnimTest_GetBoneMatrix;
        tModelSlots.pfFireTrigger = AnimTest_Fire;
        tModelSlots.InstallAlone();
    }
    void TearDown() override {
        for (const std::string& z : ErrorCapture::Fatal()) fprintf(stderr, "fatal: %s\n", z.c_str());
        tModelSlots.Remove();
        for (QTask* ptTask : aptModels) QTask_Delete(ptTask);
        QTaskType_Delete(eModel);
        for (const uint8* ptKey : aptSkeletons) AnimRes_ReleaseEntry(ptKey);
        StartupPrefix::Stop();
    }

    static std::string Generate(const std::string& zName, const std::string& zArguments) {
        return AnimTest_Generate(zName, zArguments);
    }
    static std::string Convert(const std::string& zName) { return AnimTest_Convert(zName); }
    // The skeleton of animgen's parts: the root with every other part as its child.
    std::vector<uint8> FlatHierarchy(int32 nParts) {
        std::vector<uint8> a((size_t)nParts, 0);
        a[0] = (uint8)(nParts - 1);
        return a;
    }
    // A model of that hierarchy (and bone names, 16 bytes each) acquired like the model loader does.
    FakeBoneModel* NewModel(const std::vector<uint8>& aHierarchy, const char* pxNames = nullptr) {
        FakeBoneModel* ptModel = (FakeBoneModel*)QTask_New(nullptr, eModel, nullptr, __FILE__, __LINE__);
        ptModel->ptSkeleton = AnimRes_Acquire(nullptr, aHierarchy.data(), pxNames);
        aptSkeletons.push_back(ptModel->ptSkeleton);
        ptModel->nBones = (int32)aHierarchy.size();
        for (int32 b = 0; b < ANIMRES_MAX_BONES; b++) Math_QuatIdentity(&ptModel->atBone[b].tRotation);
        aptModels.push_back(&ptModel->tObj.tQTask);
        return ptModel;
    }
    static QTask* T(FakeBoneModel* p) { return &p->tObj.tQTask; }

    std::vector<QTask*> aptModels;
    std::vector<const uint8*> aptSkeletons;
};

// The nine parts of a generated lamp-like model: a pole and eight arms round it.
inline std::string AnimTest_Parts(int32 nParts) {
    std::string z = "box:0.1,2,0.1@0,1,0:pole";
    for (int32 i = 1; i < nParts; i++) z += " box:0.2,0.2,0.2@" + std::to_string(i) + ",2,0:arm";
    return z;
}
