// The explosives' and the mounted gun's models as the content tool writes them and the converter
// builds them: each loads from its package with its numbered model points where the game reads
// them: the charges' blast point, the mount's grip and barrel pivot, the gun's muzzle and casing
// port (the points a weapon object's flash and cases come from).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "render/mtp.h"
#include "support/scratch_folder.h"
#include "support/startup_prefix.h"
#include "world/modelobj.h"

namespace {

// The engine started by the game's own hubs (no display: only the models' data is read) and the
// package copied into the scratch folder and loaded.
class ExplosiveModelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartupPrefix::Start("TelnetDaemon_RegisterTaskType", "quiet"));
        isStarted = true;
        namespace fs = std::filesystem;
        for (const char* z : {"explosives.mtp", "models", "textures"})
            fs::copy(fs::path(ZUL_EXPLOSIVE_MODELS) / z, z, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        ptPackage = MTP_LoadFile("explosives");
        ASSERT_NE(ptPackage, nullptr);
    }
    void TearDown() override {
        if (ptPackage) MTP_FreeFile(ptPackage);
        if (isStarted) StartupPrefix::Stop();
    }
    // Model point n of the model's first detail level, in metres; false when it has none.
    static bool Point(const LODVirModel* ptModel, size_t n, float* pv) {
        const MeshHeader* h = ModelObj_GetFirstHeader(ptModel);
        if (!h || h->tFile.avMagic.size() < 4 * (n + 1)) return false;
        for (int i = 0; i < 3; i++) pv[i] = h->tFile.avMagic[4 * n + i] / 4096.0f;
        return true;
    }
    static size_t Points(const LODVirModel* ptModel) {
        const MeshHeader* h = ModelObj_GetFirstHeader(ptModel);
        return h ? h->tFile.avMagic.size() / 4 : 0;
    }
    ScratchFolder tFolder;
    bool isStarted = false;
    MTPFile* ptPackage = nullptr;
};

struct PointCase {
    const char* zName;
    const char* zModel;
    size_t nPoints;
    size_t nPoint;
    float avAt[3];  // metres
};
class ExplosiveModelPoints : public ExplosiveModelsTest, public ::testing::WithParamInterface<PointCase> {};
TEST_P(ExplosiveModelPoints, TheModelLoadsWithItsPointWhereTheGameReadsIt) {
    const PointCase& c = GetParam();
    const LODVirModel* m = MTP_GetVirModel(c.zModel);
    ASSERT_NE(m, nullptr) << c.zModel;
    EXPECT_EQ(Points(m), c.nPoints);
    float av[3];
    ASSERT_TRUE(Point(m, c.nPoint, av));
    for (int i = 0; i < 3; i++) EXPECT_NEAR(av[i], c.avAt[i], 1e-4f) << c.zModel << " axis " << i;
}
INSTANTIATE_TEST_SUITE_P(
    Models, ExplosiveModelPoints,
    ::testing::Values(PointCase{"C4", "113_01_1", 1, 0, {0.0f, 0.03f, 0.0f}},  // the C4 blast point, off the surface
                      PointCase{"ProximityMine", "136_01_1", 1, 0, {0.0f, 0.02f, 0.0f}},
                      PointCase{"RemoteMine", "136_02_1", 1, 0, {0.0f, 0.025f, 0.0f}},
                      PointCase{"MountGrip", "gunmount", 2, 0, {0.0f, -0.45f, 1.55f}},  // the grip
                      PointCase{"MountPivot", "gunmount", 2, 1, {0.0f, 0.0f, 1.4f}},    // the barrel pivot
                      PointCase{"GunMuzzle", "gunmount_m2hb", 4, 2, {0.0f, 1.3f, 0.0f}},  // where flashes go
                      PointCase{"GunCasingPort", "gunmount_m2hb", 4, 3, {0.075f, 0.05f, 0.0f}}),
    [](const ::testing::TestParamInfo<PointCase>& i) { return std::string(i.param.zName); });

}  // namespace
