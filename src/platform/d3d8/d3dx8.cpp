// D3DX8 helpers: a 4 x 4 inverse by cofactors (in double, so that the large camera-relative
// matrices of the renderer keep their precision), the row-vector transform and the look-at view.
#include "platform/d3d8/d3dx8.h"

#include <cmath>

// The determinant of the 3 x 3 minor of m without row r and column c.
static double Minor(const D3DXMATRIX& m, int r, int c) {
    // These list the rows and columns that remain: r = 1 gives ar = {0, 2, 3}.
    int ar[3], ac[3];
    for (int i = 0, n = 0; i < 4; i++)
        if (i != r) ar[n++] = i;
    for (int i = 0, n = 0; i < 4; i++)
        if (i != c) ac[n++] = i;
    auto e = [&](int i, int j) { return (double)m.m[ar[i]][ac[j]]; };
    return e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) - e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
           e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
}

D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* ptOut, float* pvDeterminant, const D3DXMATRIX* ptMatrix) {
    const D3DXMATRIX& m = *ptMatrix;
    double avCofactor[4][4];
    // The sign alternates like a chessboard: r + c even gives +1, odd gives -1.
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) avCofactor[r][c] = ((r + c) & 1 ? -1.0 : 1.0) * Minor(m, r, c);
    double vDeterminant = 0.0;
    // Expanding along row 0 reuses cofactors that the inverse needs anyway.
    for (int c = 0; c < 4; c++) vDeterminant += m.m[0][c] * avCofactor[0][c];
    if (pvDeterminant) *pvDeterminant = (float)vDeterminant;
    // The determinant has already been handed out, but ptOut stays untouched on failure. Only an
    // exact zero or a non-finite value is refused.
    if (vDeterminant == 0.0 || !std::isfinite(vDeterminant)) return nullptr;
    D3DXMATRIX tInverse;
    // The indices of the cofactor are swapped, since the inverse is the transposed cofactor matrix
    // over the determinant. For the diagonal 2, 4, 5, 1 the first element is 20 / 40 = 0.5. The
    // local result lets ptOut be ptMatrix.
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) tInverse.m[r][c] = (float)(avCofactor[c][r] / vDeterminant);
    *ptOut = tInverse;
    return ptOut;
}

D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* ptOut, const D3DXVECTOR4* ptVector, const D3DXMATRIX* ptMatrix) {
    const float av[4] = {ptVector->x, ptVector->y, ptVector->z, ptVector->w};
    float avOut[4];
    // The vector is a row, so translation sits in row 3 and is scaled by w.
    for (int c = 0; c < 4; c++)
        avOut[c] = av[0] * ptMatrix->m[0][c] + av[1] * ptMatrix->m[1][c] + av[2] * ptMatrix->m[2][c] +
                   av[3] * ptMatrix->m[3][c];
    *ptOut = D3DXVECTOR4{avOut[0], avOut[1], avOut[2], avOut[3]};
    return ptOut;
}

static D3DXVECTOR3 Normalised(float x, float y, float z) {
    float v = std::sqrt(x * x + y * y + z * z);
    // The negated test also catches NaN; a vector without a usable length becomes zero.
    if (!(v > 0.0f) || !std::isfinite(v)) return D3DXVECTOR3{0, 0, 0};
    return D3DXVECTOR3{x / v, y / v, z / v};
}

static D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return D3DXVECTOR3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

static float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* ptOut, const D3DXVECTOR3* ptEye, const D3DXVECTOR3* ptAt,
                               const D3DXVECTOR3* ptUp) {
    const D3DXVECTOR3& e = *ptEye;
    D3DXVECTOR3 z = Normalised(ptAt->x - e.x, ptAt->y - e.y, ptAt->z - e.z);
    // With up (0, 1, 0) and z (0, 0, 1) this gives x = (1, 0, 0). An up parallel to the view
    // leaves x and y zero.
    D3DXVECTOR3 c = Cross(*ptUp, z);
    D3DXVECTOR3 x = Normalised(c.x, c.y, c.z);
    D3DXVECTOR3 y = Cross(z, x);
    const D3DXVECTOR3 at[3] = {x, y, z};
    D3DXMATRIX t{};
    // The axes fill the columns, and row 3 moves the eye to the origin: an eye at (0, 0, -5)
    // looking along +z gives m[3][2] = 5.
    for (int i = 0; i < 3; i++) {
        t.m[0][i] = at[i].x;
        t.m[1][i] = at[i].y;
        t.m[2][i] = at[i].z;
        t.m[3][i] = -Dot(at[i], e);
    }
    t.m[3][3] = 1.0f;
    *ptOut = t;
    return ptOut;
}
