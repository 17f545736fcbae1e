// Rigid bodies: the moments of the solid shapes, one tick of integration (linear only for a force
// at the centre, an orientation that turns as the point velocity says, an untouched orientation
// without spin) and the surface forces.
#include "world/physics/rigidbody.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/mem.h"
#include "support/error_capture.h"

namespace {

struct ShapeCase {
    const char* zName;
    void (*pfInit)(RigidBody*);
    float avInertia[3];  // the principal moments expected
};

const ShapeCase kShapes[] = {
    {"box", [](RigidBody* b) { RigidBody_InitBox(b, 12.0f, 1.0f, 2.0f, 3.0f); }, {13.0f, 10.0f, 5.0f}},
    {"ellipsoid", [](RigidBody* b) { RigidBody_InitEllipsoid(b, 5.0f, 1.0f, 2.0f, 3.0f); }, {13.0f, 10.0f, 5.0f}},
    {"sphere", [](RigidBody* b) { RigidBody_InitSphere(b, 5.0f, 2.0f); }, {8.0f, 8.0f, 8.0f}},
    {"cylinder z", [](RigidBody* b) { RigidBody_InitCylinder(b, 12.0f, 2.0f, 1.0f, 2); }, {7.0f, 7.0f, 6.0f}},
    {"cylinder x", [](RigidBody* b) { RigidBody_InitCylinderX(b, 12.0f, 2.0f, 1.0f); }, {6.0f, 7.0f, 7.0f}},
    {"cone y", [](RigidBody* b) { RigidBody_InitConeY(b, 80.0f, 2.0f, 1.0f); }, {24.0f, 24.0f, 24.0f}},
    {"principal", [](RigidBody* b) { RigidBody_Init(b, 1.0f, 2.0f, 4.0f, 8.0f); }, {2.0f, 4.0f, 8.0f}},
};

class RigidBodyTest : public ::testing::Test {
protected:
    ErrorCapture tCapture;
    RigidBody tBody{};
    Matrix3 R{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
    void SetUp() override {
        if (!Mem_IsInitialised()) Mem_Init();
    }
    void TearDown() override { RigidBody_Free(&tBody); }
    void Push(Vector3 vForce, Vector3 vPoint) {
        RigidBodyForce f{vForce, vPoint};
        RigidBody_AddForce(&tBody, &f);
    }
};

}  // namespace

TEST_F(RigidBodyTest, ShapesHaveTheirPrincipalMoments) {
    for (const ShapeCase& c : kShapes) {
        SCOPED_TRACE(c.zName);
        c.pfInit(&tBody);
        for (int32 k = 0; k < 3; k++) EXPECT_FLOAT_EQ(tBody.avInvInertia[k], 1.0f / c.avInertia[k]);
    }
}

TEST_F(RigidBodyTest, DefaultVehicleBoxHasTheKnownInverseMoments) {
    RigidBody_InitBoxWithForces(&tBody, 1000.0f, 9420.8f, 20070.4f, 6144.0f, 32);
    EXPECT_NEAR(tBody.avInvInertia[0] / 2.7237e-11f, 1.0f, 1e-4f);
    EXPECT_NEAR(tBody.avInvInertia[1] / 9.4862e-11f, 1.0f, 1e-4f);
    EXPECT_NEAR(tBody.avInvInertia[2] / 2.4411e-11f, 1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(tBody.vInvMass, 0.001f);
    EXPECT_EQ(tBody.nForceCapacity, 32);
}

TEST_F(RigidBodyTest, IllegalAxisIsFatal) {
    for (int isCone : {0, 1}) {
        std::string zText;
        try {
            if (isCone) RigidBody_InitCone(&tBody, 1.0f, 1.0f, 1.0f, 3);
            else RigidBody_InitCylinder(&tBody, 1.0f, 1.0f, 1.0f, -1);
        } catch (const ErrorExit& e) {
            zText = e.zLast;
        }
        EXPECT_EQ(zText, std::string("Fatal error:\n\n") + (isCone ? "Illegal cone direction" : "Illegal cylinder direction"));
    }
}

TEST_F(RigidBodyTest, ForceAtTheCentreChangesOnlyTheLinearVelocity) {
    RigidBody_InitBoxWithForces(&tBody, 2.0f, 1.0f, 1.0f, 1.0f, 4);
    // A turned body: the body-axis force is rotated into the world.
    Math_MatrixRotationZ(&R, 0.5f);
    R.nCount = 7;
    Matrix3 tBefore = R;
    Push({4.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    RigidBody_Integrate(&R, &tBody);
    EXPECT_NEAR(tBody.vVelocity.vX, 2.0f * std::cos(0.5f), 1e-6f);
    EXPECT_NEAR(tBody.vVelocity.vY, 2.0f * std::sin(0.5f), 1e-6f);
    EXPECT_TRUE(Vector3_IsZero(&tBody.vAngularMomentum));
    EXPECT_TRUE(Vector3_IsZero(&tBody.vAngularVelocity));
    // Without spin the orientation is not touched at all, its count included.
    for (int32 k = 0; k < 9; k++) EXPECT_EQ(R.avM[k], tBefore.avM[k]);
    EXPECT_EQ(R.nCount, 7);
    EXPECT_EQ(tBody.nForces, 0);
    EXPECT_EQ(tBody.nLastForces, 1);
    EXPECT_FLOAT_EQ(tBody.vSpeed, Math_Vec3fFastLength(&tBody.vVelocity));
    EXPECT_NEAR(Vector3_Length(&tBody.vDirection), 1.0f, 1e-6f);
}

TEST_F(RigidBodyTest, TurnsAsThePointVelocitySays) {
    // A torque about z: a point on +x moves along +y (omega x r).
    RigidBody_InitBoxWithForces(&tBody, 1.0f, 1.0f, 1.0f, 1.0f, 4);
    Push({0.0f, 1.0e-3f, 0.0f}, {1.0f, 0.0f, 0.0f});
    RigidBody_Integrate(&R, &tBody);
    Vector3 r{1.0f, 0.0f, 0.0f}, v;
    RigidBody_AngularPointVelocity(&tBody, &r, &v);
    ASSERT_GT(tBody.vAngularVelocity.vZ, 0.0f);
    EXPECT_GT(v.vY, 0.0f);
    // Column x of the orientation is where body x now points: turned towards +y by omega.
    EXPECT_NEAR(R.avM[3], tBody.vAngularVelocity.vZ, 1e-5f);
    EXPECT_EQ(R.nCount, 0);
    // Still a rotation.
    for (int32 a = 0; a < 3; a++) {
        float vLen = R.avM[3 * a] * R.avM[3 * a] + R.avM[3 * a + 1] * R.avM[3 * a + 1] + R.avM[3 * a + 2] * R.avM[3 * a + 2];
        EXPECT_NEAR(vLen, 1.0f, 1e-5f);
    }
}

TEST_F(RigidBodyTest, FullForceListRefusesInsteadOfOverrunning) {
    RigidBody_InitSphereWithForces(&tBody, 1.0f, 1.0f, 2);
    RigidBodyForce f{{1, 0, 0}, {0, 0, 0}};
    EXPECT_TRUE(RigidBody_AddForce(&tBody, &f));
    EXPECT_TRUE(RigidBody_AddForce(&tBody, &f));
    EXPECT_FALSE(RigidBody_AddForce(&tBody, &f));
    EXPECT_EQ(tBody.nForces, 2);
    EXPECT_EQ(ErrorCapture::Warnings().size(), 1u);
}

TEST_F(RigidBodyTest, SurfaceForcesFollowTheFlowAgainstEachFacingSurface) {
    RigidBody_InitSphereWithForces(&tBody, 1.0f, 1.0f, 8);
    PhysicsSurface at[3];
    Vector3 p{0, 0, 0}, up{0, 0, 2}, side{0, 3, 0}, none{0, 0, 0};
    PhysicsSurface_Set(&at[0], 2.0f, &p, &up);    // normalised to (0, 0, 1)
    PhysicsSurface_Set(&at[1], 2.0f, &p, &side);  // parallel to the flow below: zero force
    PhysicsSurface_Set(&at[2], 0.0f, &p, &none);  // no factor: skipped
    EXPECT_FLOAT_EQ(at[0].vNormal.vZ, 1.0f);
    EXPECT_TRUE(Vector3_IsZero(&at[2].vNormal));
    // A flow from below at 45 degrees in x-z: k = fast length^2 * coefficient.
    Vector3 vFlow{-3.0f, 0.0f, -3.0f};
    RigidBody_AddSurfaceForces(&vFlow, &R, &tBody, at, 3, 0.5f);
    ASSERT_EQ(tBody.nForces, 2);
    float vFast = Math_Vec3fFastLength(&vFlow);
    float k = vFast * vFast * 0.5f;
    EXPECT_NEAR(tBody.ptForces[0].vForce.vZ, k * (-std::sqrt(0.5f)) * 2.0f, 1e-4f);
    EXPECT_TRUE(Vector3_IsZero(&tBody.ptForces[1].vForce));
}
