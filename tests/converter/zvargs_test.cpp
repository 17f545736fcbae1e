// Names written into script text by the converter arrive in the script as they were.
#include "converter/zvargs.h"

#include <gtest/gtest.h>

#include "converter/zvfile.h"
#include "converter_fixture.h"

namespace {

using ZvArgsTest = ConverterTest;

TEST_F(ZvArgsTest, NamesWrittenIntoAScriptArriveAsTheyWere) {
    const char* zName = "dir\\sub \"quoted\"\\\");Exec(\"x";
    std::string zScript = "// This file is machine generated\nInputPath = ";
    Zarvel_AppendScriptString(&zScript, zName);
    zScript += ";\n";
    Put("generated.qsc", zScript);
    zvExecuteScript("LOCAL:generated.qsc");
    EXPECT_EQ(zvGetNumberOfErrors(), 0) << (Errors().empty() ? "" : Errors()[0]);
    EXPECT_STREQ(ZvFile_GetInputPathBuffer(), zName);
}

}  // namespace
