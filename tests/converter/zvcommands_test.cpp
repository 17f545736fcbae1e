// The command table as a script sees it: the library's own commands and a converter script that
// sets options, converts and starts a program.
#include "converter/zvcommands.h"

#include <gtest/gtest.h>

#include "converter/zvsettings.h"
#include "converter_fixture.h"

namespace {

using ZvCommandsTest = ConverterTest;

TEST_F(ZvCommandsTest, ScriptRunsCommandsAndLoadsOtherScripts) {
    Put("inner.qsc", "zvTest(4, 5);\n");
    Put("outer.qsc", "zvTest(1+2);\nLoadScript(\"inner.qsc\");\n");
    zvExecuteScript("LOCAL:outer.qsc");
    EXPECT_EQ(Messages(), "3\r\n4\r\n5\r\n");
    EXPECT_EQ(zvGetNumberOfErrors(), 0);
}

TEST_F(ZvCommandsTest, ConverterScriptSetsOptionsConvertsAndStartsPrograms) {
    Put("pic.tga", std::string("\0\0\2\0\0\0\0\0\0\0\0\0\1\0\1\0\x18\0", 18) + "\x30\x20\x10");
    Put("convert.qsc",
        "ConversionMode = ARGB8888;\n"
        "OutputPath = \"out\";\n"
        "MakeTGA(\"pic.tga\", \"pic.tga\");\n"
        "Exec(\"sh -c \\\"echo started > started.txt\\\"\");\n");
    zvExecuteScript("LOCAL:convert.qsc");
    EXPECT_EQ(Zarvel_nConversionMode, ZARVEL_FORMAT_ARGB8888);
    EXPECT_EQ(Get("out/pic.tga").size(), 18u + 4u);
    EXPECT_EQ(Get("started.txt"), "started\n");
    EXPECT_TRUE(Errors().empty());
}

}  // namespace
