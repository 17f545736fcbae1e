// Test support of shadow volumes: shadow-volume meshes written in memory in the form the model
// converter gives them (per part: faces with part-local vertex indices, an edge mask over the
// part's edges between faces that are not coplanar, and the face normal as the converter takes it).
#pragma once

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "render/modelfile.h"

class ShadowMeshBuilder {
public:
    // Starts a part moving with bone iBone (-1: with the volume).
    void BeginPart(int32 iBone = -1) {
        tPart = ModelFileShadowMesh{(uint32)nFaces, (uint32)nVertices, (uint32)nEdges, 0, 0, 0, iBone};
        atFace.clear();
        atVertex.clear();
    }
    int32 AddVertex(float x, float y, float z) {
        atVertex.push_back({x, y, z});
        return (int32)atVertex.size() - 1;
    }
    void AddFace(int32 a, int32 b, int32 c) { atFace.push_back({a, b, c}); }
    // An axis-aligned box of eight shared corners and twelve faces, wound as the converter's boxes.
    void AddBox(float x, float y, float z, float h) {
        int32 i = (int32)atVertex.size();
        for (int32 k = 0; k < 8; k++) AddVertex(x + ((k & 1) ? h : -h), y + ((k & 2) ? h : -h), z + ((k & 4) ? h : -h));
        static const int32 aiQuad[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        for (const int32* q : aiQuad) {
            AddFace(i + q[0], i + q[1], i + q[2]);
            AddFace(i + q[0], i + q[2], i + q[3]);
        }
    }
    // Writes the part; with isAllEdges every edge is a candidate, else only those between faces
    // that are not coplanar (as the converter writes them).
    void EndPart(bool isAllEdges = false, int nForcedMask = -1) {
        std::map<std::pair<int32, int32>, std::vector<size_t>> tFacesOf;
        std::vector<std::array<float, 3>> atNormal;
        for (size_t f = 0; f < atFace.size(); f++) {
            const auto& F = atFace[f];
            const float *p0 = atVertex[(size_t)F[0]].data(), *p1 = atVertex[(size_t)F[1]].data(), *p2 = atVertex[(size_t)F[2]].data();
            float a[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]}, b[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
            float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
            float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            atNormal.push_back({l > 0 ? n[0] / l : 0, l > 0 ? n[1] / l : 0, l > 0 ? n[2] / l : 0});
            for (int e = 0; e < 3; e++) tFacesOf[Key(F[e], F[(e + 1) % 3])].push_back(f);
        }
        std::map<std::pair<int32, int32>, int32> tEdgeIndex;
        for (size_t f = 0; f < atFace.size(); f++) {
            const auto& F = atFace[f];
            uint32 nMask = 0;
            for (int e = 0; e < 3; e++) {
                auto k = Key(F[e], F[(e + 1) % 3]);
                const std::vector<size_t>& af = tFacesOf[k];
                bool isCandidate = isAllEdges || af.size() < 2;
                if (!isCandidate) {
                    const auto &n0 = atNormal[af[0]], &n1 = atNormal[af[1]];
                    isCandidate = n0[0] * n1[0] + n0[1] * n1[1] + n0[2] * n1[2] < 0.999f;
                }
                if (!isCandidate) continue;
                auto t = tEdgeIndex.emplace(k, (int32)tEdgeIndex.size());
                if (t.second) {
                    Put32(&tMesh.tShadowEdges.anData, (uint32)F[e]);
                    Put32(&tMesh.tShadowEdges.anData, (uint32)F[(e + 1) % 3]);
                }
                nMask |= 1u << (t.first->second & 31);
            }
            for (int32 i : F) Put32(&tMesh.tShadowFaces.anData, (uint32)i);
            Put32(&tMesh.tShadowFaces.anData, nForcedMask >= 0 ? (uint32)nForcedMask : nMask);
            for (float v : atNormal[f]) PutF32(&tMesh.tShadowFaces.anData, v);
        }
        for (const auto& v : atVertex)
            for (float c : v) PutF32(&tMesh.tShadowVertices.anData, c);
        tPart.nFaces = (uint32)atFace.size();
        tPart.nVertices = (uint32)atVertex.size();
        tPart.nEdges = (uint32)tEdgeIndex.size();
        tMesh.atShadowMesh.push_back(tPart);
        nFaces += (int32)atFace.size();
        nVertices += (int32)atVertex.size();
        nEdges += (int32)tEdgeIndex.size();
        tMesh.isShadow = 1;
        tMesh.tShadowFaces.isPresent = tMesh.tShadowVertices.isPresent = tMesh.tShadowEdges.isPresent = 1;
    }
    // Adds raw edges (a, b) to the part being written (for hand-made masks).
    void AddRawEdge(int32 a, int32 b) {
        Put32(&tMesh.tShadowEdges.anData, (uint32)a);
        Put32(&tMesh.tShadowEdges.anData, (uint32)b);
        nRawEdges++;
    }
    // Ends a part whose faces carry the given mask and normal, over the raw edges added.
    void EndRawPart(uint32 nMask, const float* tNormal) {
        for (const auto& F : atFace) {
            for (int32 i : F) Put32(&tMesh.tShadowFaces.anData, (uint32)i);
            Put32(&tMesh.tShadowFaces.anData, nMask);
            for (int k = 0; k < 3; k++) PutF32(&tMesh.tShadowFaces.anData, tNormal[k]);
        }
        for (const auto& v : atVertex)
            for (float c : v) PutF32(&tMesh.tShadowVertices.anData, c);
        tPart.nFaces = (uint32)atFace.size();
        tPart.nVertices = (uint32)atVertex.size();
        tPart.nEdges = (uint32)nRawEdges;
        tMesh.atShadowMesh.push_back(tPart);
        nFaces += (int32)atFace.size();
        nVertices += (int32)atVertex.size();
        nEdges += nRawEdges;
        nRawEdges = 0;
        tMesh.isShadow = 1;
    }
    ModelFileMesh tMesh{};

private:
    static std::pair<int32, int32> Key(int32 a, int32 b) { return a < b ? std::make_pair(a, b) : std::make_pair(b, a); }
    static void Put32(std::vector<uint8>* p, uint32 n) {
        for (int i = 0; i < 4; i++) p->push_back((uint8)(n >> (8 * i)));
    }
    static void PutF32(std::vector<uint8>* p, float v) {
        uint32 n;
        memcpy(&n, &v, 4);
        Put32(p, n);
    }
    ModelFileShadowMesh tPart{};
    std::vector<std::array<int32, 3>> atFace;
    std::vector<std::array<float, 3>> atVertex;
    int32 nFaces = 0, nVertices = 0, nEdges = 0, nRawEdges = 0;
};
