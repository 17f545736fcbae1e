// Helpers shared by the float-math tests: running an operation that should fail an assertion or
// stop the program, and comparing records with a tolerance.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/matrix3.h"
#include "support/error_capture.h"

// Runs the operation with captured reports; returns the fatal text when it ended the program
// (an assertion or a fatal error), else "".
inline std::string StopTextOf(const std::function<void()>& fOperation) {
    ErrorCapture tCapture;
    try {
        fOperation();
    } catch (const ErrorExit& tExit) {
        return tExit.zLast;
    }
    return "";
}

// The text a failed assertion of the given expression carries.
inline std::string AssertionText(const std::string& zExpression) {
    return "Expression '" + zExpression + "'";
}

inline void ExpectMatrixNear(const Matrix3& tA, const Matrix3& tB, float vTolerance) {
    for (int i = 0; i < 9; i++) EXPECT_NEAR(tA.avM[i], tB.avM[i], vTolerance) << "element " << i;
}

inline void ExpectVectorNear(const Vector3& tA, const Vector3& tB, float vTolerance) {
    EXPECT_NEAR(tA.vX, tB.vX, vTolerance);
    EXPECT_NEAR(tA.vY, tB.vY, vTolerance);
    EXPECT_NEAR(tA.vZ, tB.vZ, vTolerance);
}
