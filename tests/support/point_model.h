// Test support: a model made in memory that carries only numbered model points (the magic vertices
// objects read as their ends, tops and rungs) and a radius, for objects whose behaviour hangs on
// those points. Put it on an object with RigidDynCubeObj_SelectModel; it must outlive the object's
// use of it and be taken off (RigidDynCubeObj_SelectModel(..., nullptr)) before it goes.
#pragma once

#include <vector>

#include "base/vector3.h"
#include "render/mtp.h"

struct PointModel {
    MeshHeader tHeader{"points", 1, {}, nullptr};
    MTPMesh tMesh{};
    MTPVirModelInstance tInstance{};
    LODVirModel tModel{};

    explicit PointModel(const std::vector<Vector3>& atPoints, float vRadius = 4096.0f) {
        tHeader.tFile.nMagic = (int16)atPoints.size();
        for (const Vector3& p : atPoints) tHeader.tFile.avMagic.insert(tHeader.tFile.avMagic.end(), {p.vX, p.vY, p.vZ, 0.0f});
        tHeader.tFile.vModelRadius = vRadius;
        tMesh.ptHeader = &tHeader;
        tInstance.zName = "points";
        tInstance.ptMesh = &tMesh;
        tModel.aptLod[0] = &tInstance;
        tModel.nLod = 1;
    }
    LODVirModel* Get() { return &tModel; }
};
