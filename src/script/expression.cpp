// Expressions: parsing, evaluation and code generation. (The parser and evaluator follow.)
#include "script/scriptinternal.h"

int32 Expression_EvaluateInt(Expression*) { return 0; }
double Expression_EvaluateFloat(Expression*) { return 0.0; }
char* Expression_EvaluateString(Expression*, char* zBuffer, int32 nSize) {
    if (nSize > 1) {
        zBuffer[0] = ' ';
        zBuffer[1] = 0;
    } else {
        zBuffer[0] = 0;
    }
    return zBuffer;
}
int32 Expression_GetLine(Expression*) { return 0; }
