// The settings: the exported setters and the values they refuse, the setting stacks and the
// checks of the option table.
#include "converter/zvsettings.h"

#include <gtest/gtest.h>

#include "converter/zvreport.h"
#include "converter_fixture.h"

namespace {

using ZvSettingsTest = ConverterTest;

TEST_F(ZvSettingsTest, SettersRefuseValuesOutsideTheirRange) {
    // Refusals are reported as messages and not as errors, so the verbosity must be high enough to
    // show them; the error count is still 0 at the end.
    zvSetVerbosity(3);
    zvSetTextureFormat(0);
    EXPECT_EQ(Zarvel_nConversionMode, ZARVEL_FORMAT_ARGB1555);
    EXPECT_EQ(Messages(), "zvSetTextureFormat() : Illegal or unsupported texture format ignored.");
    zvSetTextureFormat(5);
    EXPECT_EQ(Zarvel_nConversionMode, ZARVEL_FORMAT_RGB565);
    // The next check compares the whole buffer, so the earlier refusal has to go first.
    Messages().clear();
    zvSetOutputMode(3);
    EXPECT_EQ(Zarvel_nOutputMode, ZARVEL_PLATFORM_PC_GLIDE);
    EXPECT_EQ(Messages(), "zvSetOutputMode(): Illegal or unsupported output mode ignored.");
    zvSetOutputMode(2);
    EXPECT_EQ(Zarvel_nOutputMode, ZARVEL_PLATFORM_DREAMCAST);
    // The verbosity has no range check: a negative value is stored as given.
    zvSetVerbosity(-4);
    EXPECT_EQ(Zarvel_nVerbosity, -4);
    zvSetTransparency(0);
    zvSetTransparentColour(0xFF00FF);
    zvSetDithering(0);
    zvSetAutoMipmap(0);
    EXPECT_EQ(Zarvel_nTransparency, 0);
    EXPECT_EQ(Zarvel_nTransparentColour, 0xFF00FF);
    EXPECT_EQ(Zarvel_nDither, 0);
    EXPECT_EQ(Zarvel_nAutoMipMap, 0);
    EXPECT_EQ(zvGetNumberOfErrors(), 0);
}

// A push saves the current value and sets the new one. The stack holds 16 entries: the pushes run
// from 100 to 115, and the next one ends in a fatal error with the setting still at 115.
TEST_F(ZvSettingsTest, SettingStacksRestoreInOrderAndRefuseOverflow) {
    for (int32 i = 0; i < ZARVEL_STACK_SIZE; i++) Zarvel_PushAutoMipMap(100 + i);
    EXPECT_EQ(Zarvel_nAutoMipMap, 115);
    EXPECT_THROW(Zarvel_PushAutoMipMap(0), ErrorExit);
    EXPECT_EQ(Zarvel_nAutoMipMap, 115);
    // As many pops as pushes bring back 1, the value from before the first push. One more pop on
    // the empty stack is a fatal error.
    for (int32 i = 0; i < ZARVEL_STACK_SIZE; i++) Zarvel_PopAutoMipMap();
    EXPECT_EQ(Zarvel_nAutoMipMap, 1);
    EXPECT_THROW(Zarvel_PopAutoMipMap(), ErrorExit);

    // Each setting has a stack of its own; after the pops the three are back at their starting
    // values of ARGB1555, 5 and 0.
    Zarvel_PushImageConversionMode(ZARVEL_FORMAT_ARGB8888);
    Zarvel_PushTextureScaleFactor(3);
    Zarvel_PushEqualCheckEnabled(1);
    EXPECT_EQ(Zarvel_nConversionMode, ZARVEL_FORMAT_ARGB8888);
    EXPECT_EQ(Zarvel_nTextureScaleFactor, 3);
    EXPECT_EQ(Zarvel_nEqualTileCheck, 1);
    Zarvel_PopEqualCheckEnabled();
    Zarvel_PopTextureScaleFactor();
    Zarvel_PopImageConversionMode();
    EXPECT_EQ(Zarvel_nConversionMode, ZARVEL_FORMAT_ARGB1555);
    EXPECT_EQ(Zarvel_nTextureScaleFactor, 5);
    EXPECT_EQ(Zarvel_nEqualTileCheck, 0);
}

// Each refused call breaks one rule: no name, no data pointer, size 0 for type 2, and the unknown
// type 7. The fatal error arrives here as an ErrorExit exception.
TEST_F(ZvSettingsTest, OptionTableRefusesBadOptions) {
    int32 nValue = 0;
    EXPECT_THROW(zvNewOption(nullptr, nullptr, nullptr, 1, &nValue, 4), ErrorExit);
    EXPECT_THROW(zvNewOption("NoData", nullptr, nullptr, 1, nullptr, 4), ErrorExit);
    EXPECT_THROW(zvNewOption("NoSize", nullptr, nullptr, 2, &nValue, 0), ErrorExit);
    EXPECT_THROW(zvNewOption("BadType", nullptr, nullptr, 7, &nValue, 4), ErrorExit);
    EXPECT_NE(ErrorCapture::Fatal().back().find("Illegal option type."), std::string::npos);
    // The table already holds options, so the loop starts from the current count and tries one
    // more than the free places. The last call must throw, leaving the count at the maximum. The
    // repeated name "Flag" shows that duplicates are accepted.
    int32 nOptions = Zarvel_GetOptionCount();
    EXPECT_THROW(
        {
            for (int32 i = nOptions; i <= ZARVEL_MAXOPTIONS; i++) zvNewOption("Flag", nullptr, nullptr, 0, &nValue, 4);
        },
        ErrorExit);
    EXPECT_EQ(Zarvel_GetOptionCount(), ZARVEL_MAXOPTIONS);
}

}  // namespace
