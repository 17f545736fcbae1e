// Key bindings: the vocabularies, the defaults that feed the input port, and their file form.
#include <cstring>

#include "game/options/configinternal.h"
#include "game_fixture.h"

// Checks key bindings from the named script constants through to the records the input port reads.
// Every test starts from the defaults that SetUp restores after the base fixture is ready. From
// there the tests read the default mappings, replace bindings by running a config script and
// format them back to text, or export the key names.
class KeysTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        Config_SetDefaults();
    }
};

TEST_F(KeysTest, ConstantsNameEveryActionDeviceAndKey) {
    // Mouse codes have the top bit set, so they are cast to int32 and compare as negative numbers:
    // 0xC0000001 is -1073741823.
    const struct { const char* zName; int32 nValue; } atCases[] = {
        {"TAB-Combat", 0}, {"TAB-Movement", 0}, {"QuickSave", -1}, {"MoveForwards", 1}, {"BuySecondaryAmmo", 52},
        {"INPUTPORT_DEVICE_KEYBOARD", 1}, {"INPUTPORT_DEVICE_JOYPAD", 2}, {"INPUTPORT_DEVICE_MOUSE", 3},
        {"KEY_ANGLE", 0x40000056}, {"KEY_NUMPADEQUALS", 0x4000008D}, {"KEY_RIGHT_CTRL", 0x4000009D},
        {"MOUSE_BUTTON_1", (int32)0xC0000001u}, {"MOUSE_WHEEL_DOWN", (int32)0xC0000200u}};
    for (const auto& t : atCases) EXPECT_EQ(Script_EvaluateInt(t.zName), t.nValue) << t.zName;
    EXPECT_EQ(Config_GetKeyCount(), 113);
    EXPECT_EQ(Config_GetActionCount(), 53);
    // Every key has a distinct full code.
    for (int32 i = 0; i < CONFIG_KEYS; i++) {
        uint32 a, b;
        Config_GetKeyInfo(i, nullptr, &a);
        // Starting at i + 1 compares each pair once and never a key with itself.
        for (int32 j = i + 1; j < CONFIG_KEYS; j++) {
            Config_GetKeyInfo(j, nullptr, &b);
            EXPECT_NE(a, b) << i << " " << j;
        }
    }
}

TEST_F(KeysTest, DefaultsFeedTheInputPort) {
    int32 nCount = 0;
    int isMouse = 0;
    const InputMapping* pt = Config_GetInputBindings(&nCount, &isMouse);
    // Stops the test on a wrong count, before pt[0] is read.
    ASSERT_EQ(nCount, 83);
    EXPECT_EQ(pt[0].nActionFlags, 0x4u);  // MoveForwards on KEY_W
    EXPECT_EQ(pt[0].eKind, (uint32)INPUT_KIND_KEY);
    EXPECT_EQ(pt[0].nCode, 0x11u);
    EXPECT_EQ(Config_GetKeyForAction(0x20000, 0), 0x12);  // Activate: KEY_E
    uint32 m0, m1;
    // A round trip: the mask pair finds the action's index, and that index must give the same
    // first mask back.
    Config_GetActionMasks(Config_FindActionByMask(0x80000, 0), &m0, &m1);
    EXPECT_EQ(m0, 0x80000u);
    bool isMouseFire = false;
    // The record's position is not fixed here, so the whole table is searched; action, kind and
    // button must all match in one record.
    for (int32 i = 0; i < nCount; i++)
        isMouseFire |= pt[i].nActionFlags == 0x80000 && pt[i].eKind == (uint32)INPUT_KIND_MOUSE_BUTTON && pt[i].nCode == 1;
    EXPECT_TRUE(isMouseFire);
}

TEST_F(KeysTest, FirstBindingOfAKeyWinsAndJoypadRecordsStayInMemory) {
    ScratchFolder::Put("config.qsc",
                       "GOStart(0);GOPlayer(\"K\");GOInRemap(Activate,INPUTPORT_DEVICE_KEYBOARD,KEY_E);"
                       "GOInRemap(Fire,INPUTPORT_DEVICE_KEYBOARD,KEY_E);GOInRemap(Fire,INPUTPORT_DEVICE_MOUSE,"
                       "MOUSE_BUTTON_1);GOComplete();\r\n");
    Config_ExecuteConfigScript("LOCAL:config.qsc");
    ConfigProfile* pt = Config_GetActiveProfile();
    // Three GOInRemap calls leave two records: KEY_E already belongs to Activate when Fire asks
    // for it, so Fire keeps only its mouse button, at index 1.
    ASSERT_EQ(pt->nKeyBindings, 2);
    EXPECT_EQ(pt->aKeyBindings[0].nActionFlags, 0x20000u);
    EXPECT_EQ(pt->aKeyBindings[1].eKind, (uint32)INPUTPORT_DEVICE_MOUSE);
    // The record holds 1, not the full constant 0xC0000001; the device is kept apart in eKind.
    EXPECT_EQ(pt->aKeyBindings[1].nCode, 1u);
    ASSERT_TRUE(Config_AddKeyBinding(pt, 27, INPUTPORT_DEVICE_JOYPAD, 0x10));
    std::string zText = Config_FormatConfigScript();
    EXPECT_NE(zText.find("GOInRemap(Activate,INPUTPORT_DEVICE_KEYBOARD,KEY_E);\r\n"), std::string::npos);
    EXPECT_NE(zText.find("GOInRemap(Fire,INPUTPORT_DEVICE_MOUSE,MOUSE_BUTTON_1);\r\n"), std::string::npos);
    // The joypad record was accepted into the profile, yet the formatted script leaves it out, so
    // running that text would not bring it back.
    EXPECT_EQ(zText.find("JOYPAD"), std::string::npos);
}

TEST_F(KeysTest, KeyNamesAreExportedAsAStringResourceScript) {
    Config_WriteKeyNames();
    std::string zText = ScratchFolder::Get("keys.txt");
    // Position 0 means the export begins with this line, with nothing ahead of it.
    EXPECT_EQ(zText.find("AddStringResource(\"LOCAL:language/KEY_ANGLE\", \"KEY_ANGLE\");\r\n"), 0u);
    size_t nLines = 0;
    for (char c : zText) nLines += c == '\n';
    // One line for each of the 113 keys that Config_GetKeyCount reports.
    EXPECT_EQ(nLines, 113u);
}
