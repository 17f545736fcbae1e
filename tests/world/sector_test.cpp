// Sectors with converted buildings (sector_fixture.h): the room of a point and the interior
// sphere, room membership of interior objects, portal projection and clipping, and whole frames of
// the render visit on the null device (which rooms are visited, drawn and through what).
#include "sector_fixture.h"

#include <cmath>
#include <vector>

namespace {

TEST_F(SectorTest, BuildingPlacesItsRoomsAndEnclosesThem) {
    SectorObject* b = Building("house");
    Sector* A = Room(b, 0);
    Sector* B = Room(b, 1);
    ASSERT_NE(A, nullptr);
    ASSERT_NE(B, nullptr);
    EXPECT_EQ(Room(b, 2), nullptr);
    // The rooms are the model's magic objects, each made once and kept in the interior container
    // only: none is left among the building's children or in its magic-object container.
    for (QTask* ptFrom : {T(b), b->tSector.tRigid.tModelObj.ptMagicObjContainer})
        for (QTask* q = ptFrom ? QTask_GetFirstChild(ptFrom) : nullptr; q; q = QTask_GetNextSibling(q))
            EXPECT_FALSE(QTask_IsQTaskTypeDerived(QTask_GetType(q), Sector_GetType()));
    EXPECT_EQ(A->tRigid.tModelObj.ptModel, MTP_GetVirModel("rooma"));
    EXPECT_EQ(B->tRigid.tModelObj.ptModel, MTP_GetVirModel("roomb"));
    EXPECT_EQ(A->tRigid.tModelObj.tDynCubeObj.nRenderList, SECTOR_RENDER_LIST);
    EXPECT_EQ(b->tSector.tRigid.tModelObj.tDynCubeObj.nRenderList, 3);
    // The two room spheres merged: through the far points of both.
    const MeshHeader* HA = ModelObj_GetFirstHeader(A->tRigid.tModelObj.ptModel);
    const MeshHeader* HB = ModelObj_GetFirstHeader(B->tRigid.tModelObj.ptModel);
    const float* a = HA->tFile.tSphereCentre;
    const float* c2 = HB->tFile.tSphereCentre;
    double d = std::sqrt((c2[0] - a[0]) * (c2[0] - a[0]) + (c2[1] - a[1]) * (c2[1] - a[1]) + (c2[2] - a[2]) * (c2[2] - a[2]));
    EXPECT_NEAR(b->tInteriorCentre.vX, (a[0] + c2[0]) / 2 + (c2[0] - a[0]) / d * (HB->tFile.vRadius - HA->tFile.vRadius) / 2, 1.0);
    EXPECT_NEAR(b->vInteriorRadius, (d + HA->tFile.vRadius + HB->tFile.vRadius) / 2, 1.0);
    // Every portal starts open; counting opens and closes.
    EXPECT_EQ(A->abPortalOpen[63], 1);
    SectorObject_CountPortalOpen(1, A, 5);
    SectorObject_CountPortalOpen(0, A, 5);
    SectorObject_CountPortalOpen(0, A, 5);
    SectorObject_CountPortalOpen(0, A, 5);
    EXPECT_EQ(A->abPortalOpen[5], 0);
    SectorObject_SetPortalOpen(1, A, 64);  // no such id: nothing written
    // The door's centre: the mean of its vertices in the building and both rooms.
    Vector3d c;
    SectorObject_GetPortalCentre(b, 1, &c);
    EXPECT_NEAR(c.vX, 0.0, 1.0);
    EXPECT_NEAR(c.vZ, 1.0 * M_UNITS, 1.0);
}

TEST_F(SectorTest, PointsFindTheirRoom) {
    SectorObject* b = Building("house", 10, 0, 0);
    struct Case {
        const char* zName;
        double x, y, z;
        int iRoom;  // -1: none
    } atCases[] = {
        {"in the first room", 8, 0, 1, 0},
        {"in the second room", 12, 1, 2, 1},
        {"standing on the floor", 8, 0, 0.1, 0},
        {"outside the building", 0, 0, 1, -1},
        {"above the roof", 8, 0, 3.5, -1},
    };
    for (const Case& t : atCases) {
        SCOPED_TRACE(t.zName);
        Vector3d p = At(t.x, t.y, t.z);
        CameraSectorRecord q{};
        q.ptCameraPosition = &p;
        q.isRaised = 1;
        World_QueryPoint(ptWorld, CameraCube_GetSectorEvent(), &q, &p, 0xFFFFFFFFu);
        EXPECT_EQ(q.ptSector, t.iRoom < 0 ? nullptr : T(Room(b, t.iRoom)));
        EXPECT_EQ(q.ptContainingObject, t.iRoom < 0 ? nullptr : &b->tSector.tRigid.tModelObj.tDynCubeObj);
        if (t.iRoom >= 0) {
            EXPECT_FLOAT_EQ(q.vInteriorRadius, b->vInteriorRadius);
            EXPECT_GT(q.vDistance, 0.0);
        }
    }
}

TEST_F(SectorTest, InteriorObjectsAreListedByTheRoomThatHoldsThem) {
    SectorInteriorObject* o = Interior(-2, 0, 1);  // placed before the building is registered
    SectorInteriorObject* ptOutside = Interior(-2, 1, 1);
    ptOutside->isOutside = 1;
    SectorObject* b = Building("house");
    Sector* A = Room(b, 0);
    Sector* B = Room(b, 1);
    DynCubeObj* d = &o->tRigid.tModelObj.tDynCubeObj;
    EXPECT_EQ(d->isInSector, 1);
    EXPECT_EQ(d->ptSector, A);
    EXPECT_EQ(d->nRenderList, SECTOR_RENDER_LIST);
    EXPECT_EQ(QObjectVector_GetSize(A->ptObjectList), 1);
    EXPECT_EQ(ptOutside->tRigid.tModelObj.tDynCubeObj.isInSector, 0);
    EXPECT_EQ(Sector_GetMemberCount(), 1);
    // Moved into the other room: listed there only.
    d->tQObj.tPosition = At(2, 0, 1);
    Sector_ReaddObject(d, ptWorld, &d->tQObj.tPosition);
    EXPECT_EQ(d->ptSector, B);
    EXPECT_EQ(QObjectVector_GetSize(A->ptObjectList), 0);
    EXPECT_EQ(QObjectVector_GetSize(B->ptObjectList), 1);
    // Out of the building: in no room, back in the default render list.
    d->tQObj.tPosition = At(-9, 0, 1);
    Sector_ReaddObject(d, ptWorld, &d->tQObj.tPosition);
    EXPECT_EQ(d->isInSector, 0);
    EXPECT_EQ(d->ptSector, nullptr);
    EXPECT_EQ(d->nRenderList, DYNCUBEOBJ_DEFAULT_RENDER_LIST);
    EXPECT_EQ(Sector_GetMemberCount(), 0);
    // Removing the building releases what its rooms hold.
    d->tQObj.tPosition = At(2, 0, 1);
    Sector_ReaddObject(d, ptWorld, &d->tQObj.tPosition);
    EXPECT_EQ(d->ptSector, B);
    DynCubeObjRemoveContext tRemove{ptWorld};
    QTask_TriggerQTaskEvent(T(b), DynCubeObj_GetRemoveEvent(), &tRemove);
    EXPECT_EQ(d->isInSector, 0);
    EXPECT_EQ(QObjectVector_GetSize(B->ptObjectList), 0);
    EXPECT_EQ(Sector_GetMemberCount(), 0);
}

// The membership table is not bounded at 1000 listed objects.
TEST_F(SectorTest, MembershipGrowsPastAThousandObjects) {
    SectorObject* b = Building("house");
    std::vector<DynCubeObj> atObjects(1500);
    Vector3d p = At(-2, 0, 1);
    for (DynCubeObj& o : atObjects) {
        o = DynCubeObj{};
        Sector_AddObject(b, &o, ptWorld, &p);
    }
    EXPECT_EQ(Sector_GetMemberCount(), 1500);
    EXPECT_EQ(QObjectVector_GetSize(Room(b, 0)->ptObjectList), 1500);
    EXPECT_EQ(atObjects[1499].ptSector, Room(b, 0));
    for (DynCubeObj& o : atObjects) Sector_RemoveObject(&o);
    EXPECT_EQ(Sector_GetMemberCount(), 0);
    EXPECT_EQ(atObjects[0].isInSector, 0);
}

TEST_F(SectorTest, PortalsProjectToTheirClippedScreenRectangle) {
    SectorObject* b = Building("house");
    Sector* A = Room(b, 0);
    const float avView[4] = {0, 0, 640, 480};
    const float avCorner[4] = {0, 0, 100, 100};
    const float k = tContext.vScaleY / tContext.vScaleX;  // rows per column of the same angle
    struct Case {
        const char* zName;
        double x, y, z;
        float vHeading;
        const float* avThrough;
        int isClosed;
        int isVisible;
        float avRect[4];
    } atCases[] = {
        // The door is 1 m wide and 2 m high, 2 m ahead: a quarter of the view wide.
        {"ahead", -2, 0, 1, 0, avView, 0, 1, {240, 240 - 160 * k, 400, 240 + 160 * k}},
        {"close: clipped to the view", -0.3, 0, 1, 0, avView, 0, 1, {0, 0, 640, 480}},
        {"across the near plane", -0.2, 0, 1, 90, avView, 0, 1, {448, 0, 640, 480}},
        {"closed", -2, 0, 1, 0, avView, 1, 0, {}},
        {"behind the camera", -2, 0, 1, 180, avView, 0, 0, {}},
        {"outside the rectangle it is seen through", -2, 0, 1, 0, avCorner, 0, 0, {}},
        {"its back, 5 cm from its plane", 0.05, 0, 1, 180, avView, 0, 1, {0, 0, 640, 480}},
        {"its back, 20 cm from its plane", 0.2, 0, 1, 180, avView, 0, 0, {}},
    };
    for (const Case& t : atCases) {
        SCOPED_TRACE(t.zName);
        Look(t.x, t.y, t.z, t.vHeading);
        SectorObject_SetPortalOpen(!t.isClosed, A, 1);
        // Portal 0 of the first room is its door (portal id 1).
        float avRect[4];
        int isVisible = SectorObject_ProjectPortal(A, 0, 0, t.avThrough, avRect);
        EXPECT_EQ(isVisible, t.isVisible);
        if (isVisible && t.isVisible) {
            for (int i = 0; i < 4; i++) EXPECT_NEAR(avRect[i], t.avRect[i], 0.5f) << i;
        }
    }
}

TEST_F(SectorTest, ClosedDoorHidesTheRoomBehindIt) {
    SectorObject* b = Building("house");
    Sector* A = Room(b, 0);
    Sector* B = Room(b, 1);
    Look(-3, 0, 1.5, 0);  // in the first room, facing the door
    int32 nOpen = Frame();
    EXPECT_EQ(tRecord.ptSector, T(A));
    EXPECT_EQ(A->isVisited, 1);
    EXPECT_EQ(B->isVisited, 1);
    ASSERT_EQ(Rects(B), 1);
    // Seen through the door: 1 m wide at 3 m.
    EXPECT_NEAR(Rect(B, 0)[0], 320 - 320 / 6.0f, 0.5f);
    EXPECT_NEAR(Rect(B, 0)[2], 320 + 320 / 6.0f, 0.5f);
    EXPECT_EQ(B->ptDrawSector->isVisible, 1);
    SectorObject_SetPortalOpen(0, &b->tSector, 1);
    int32 nClosed = Frame();
    EXPECT_EQ(A->isVisited, 1);
    EXPECT_EQ(B->isVisited, 0);
    EXPECT_GT(nClosed, 0);
    EXPECT_LT(nClosed, nOpen);
    // An object in the hidden room is not drawn either; in the visible one it is.
    SectorInteriorObject* o = Interior(2, 0, 1);
    Sector_ReaddObject(&o->tRigid.tModelObj.tDynCubeObj, ptWorld, &o->tRigid.tModelObj.tDynCubeObj.tQObj.tPosition);
    EXPECT_EQ(Frame(), nClosed);
    SectorObject_SetPortalOpen(1, &b->tSector, 1);
    EXPECT_GT(Frame(), nOpen);
}

TEST_F(SectorTest, RoomSeenAlongManyPathsIsDrawnOnceThroughTheirUnion) {
    SectorObject* b = Building("hall");
    Sector* A = Room(b, 0);
    Sector* B = Room(b, 1);
    Look(-3.5, 0, 1, 0);
    Sector_GetStats()->nQueued = 0;
    Frame();
    EXPECT_EQ(tRecord.ptSector, T(A));
    EXPECT_EQ(B->isVisited, 1);
    // Five windows: more than four rectangles become their union.
    ASSERT_EQ(Rects(B), 1);
    const float vHalf = 1.75f / 3.5f * 320;  // the outer window edges, 1.75 m aside at 3.5 m
    EXPECT_NEAR(Rect(B, 0)[0], 320 - vHalf, 0.5f);
    EXPECT_NEAR(Rect(B, 0)[2], 320 + vHalf, 0.5f);
    EXPECT_EQ(Sector_GetStats()->nQueued, 2);  // the room and the one it was seen from
    // With two windows closed three paths stay, each its own rectangle.
    SectorObject_SetPortalOpen(0, &b->tSector, 1);
    SectorObject_SetPortalOpen(0, &b->tSector, 6);
    Frame();
    EXPECT_EQ(Rects(B), 3);
}

TEST_F(SectorTest, OutsideSeenFromInsideIsPublished) {
    SectorObject* b = Building("house");
    Look(-2, 0, 1.5, 180);  // in the first room, facing the entrance
    Frame();
    EXPECT_EQ(tRecord.ptContainingObject, &b->tSector.tRigid.tModelObj.tDynCubeObj);
    ASSERT_EQ(ObjectTransform_GetOutdoorRectangles(), b->tSector.ptClipRects);
    ASSERT_EQ(Rects(&b->tSector), 1);
    EXPECT_NEAR(Rect(&b->tSector, 0)[0], 320 - 160 / 2.0f, 0.5f);
    EXPECT_NEAR(ObjectTransform_GetOutdoorClipRect()[2], 320 + 160 / 2.0f, 0.5f);
    EXPECT_EQ(ObjectTransform_GetRectangleCount(), 1);
    // Facing the door instead: the outside is not seen.
    Look(-2, 0, 1.5, 0);
    Frame();
    EXPECT_EQ(ObjectTransform_GetOutdoorRectangles(), nullptr);
    EXPECT_EQ(b->tSector.isVisited, 0);
}

TEST_F(SectorTest, BuildingSeenFromOutsideShowsTheRoomsBehindItsEntrance) {
    SectorObject* b = Building("house");
    Look(-10, 0, 1, 0);
    int32 n = Frame();
    EXPECT_EQ(tRecord.ptSector, nullptr);
    EXPECT_EQ(b->tSector.isVisited, 1);
    EXPECT_EQ(Room(b, 0)->isVisited, 1);
    EXPECT_EQ(Room(b, 1)->isVisited, 1);
    EXPECT_GT(n, 0);
    SectorObject_SetPortalOpen(0, &b->tSector, 2);
    Frame();
    EXPECT_EQ(Room(b, 0)->isVisited, 0);
    EXPECT_EQ(Room(b, 1)->isVisited, 0);
}

void KeepText(const char* zText, void* pxUser) { *static_cast<std::string*>(pxUser) += zText; }

TEST_F(SectorTest, CameraRoomIsNamedOnTheRenderInfoChannel) {
    SectorObject* b = Building("house");
    std::string zText;
    DebugConsole_Push(RenderInfo_GetInfoId());
    DebugConsole_SetHook(KeepText, &zText);
    DebugConsole_Pop();
    Look(-3, 0, 1.5, 0);
    Frame();
    char zName[TASKNAME_SIZE + 1];
    EXPECT_EQ(zText, std::string("Camera sector: ") + Task_GetName(T(Room(b, 0)), zName) + "\n\n");
    EXPECT_EQ(zText.rfind("Camera sector: Sector", 0), 0u);
}

}  // namespace
