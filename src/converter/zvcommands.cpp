// The commands of the converter scripts: the library's own (LoadScript, Exec, zvTest), the list
// of converter modules with their start and end, and the table of every command a script may
// call. Each command of the table is registered exactly once, by its module.
#include "converter/zvcommands.h"

#include <cstdio>

#include "converter/image/zvfindpalette.h"
#include "converter/image/zvgrabimage.h"
#include "converter/image/zvmakeoutline.h"
#include "converter/image/zvpicture.h"
#include "converter/mesh/anim.h"
#include "converter/mesh/bones.h"
#include "converter/mesh/convert.h"
#include "converter/mesh/meshconv.h"
#include "converter/mesh/output.h"
#include "converter/mesh/package.h"
#include "converter/patch/patchmaker.h"
#include "converter/resource/makeresource.h"
#include "converter/sound/soundconverter.h"
#include "converter/texture/zvdreamcast.h"
#include "converter/texture/zvmakefont.h"
#include "converter/texture/zvmaketexture.h"
#include "converter/zarvelapi.h"
#include "converter/zvargs.h"
#include "converter/zvfile.h"
#include "converter/zvgfximage.h"
#include "converter/zvreport.h"
#include "converter/zvscriptcomp.h"
#include "converter/zvtga.h"
#include "platform/process/process.h"
#include "script/script.h"

/*
==============================================================================
THE LIBRARY'S OWN COMMANDS
==============================================================================
*/

static void Zarvel_LoadScript(const char* zArgument) {
    if (!zArgument[0]) return;
    char zName[ZVFILE_PATH_SIZE];
    snprintf(zName, sizeof(zName), "%s", zArgument);
    if (ZvFile_MakeInputPath(zName)) zvExecuteScript(zName);
}

// Starts a program and waits for it; the command line is never given to a shell. One that
// cannot be started is passed over in silence.
static ScriptValue* Zarvel_Exec(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    char zCommandLine[SCRIPT_TOKEN_BUFFER_SIZE];
    if (Zarvel_GetNameArg(ptArgList, 0, zCommandLine, sizeof(zCommandLine))) Process_Run(zCommandLine, nullptr);
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Zarvel_Test(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    int32 nArgs = Script_GetNumberOfArguments(ptArgList);
    for (int32 i = 0; i < nArgs; i++) zvMessage(ZARVEL_LEVEL_ALWAYS, "%d\r\n", (int)Script_GetIntArg(ptArgList, i));
    return ScriptValue_SetInt(ptResult, 0);
}

/*
==============================================================================
CONVERTER MODULES
==============================================================================
*/

// A converter module: registers its commands, options and variables, and ends (null: nothing to end).
struct ZarvelModule {
    void (*pfRegister)(void);
    void (*pfExit)(void);
};

// In the order of registration; they end in the reverse order.
static const ZarvelModule Zarvel_atModule[] = {
    {ZvFile_Register, ZvFile_Exit},
    {GfxImage_Register, GfxImage_Exit},
    {ZvScriptComp_Register, ZvScriptComp_Exit},
    {FindPalette_Register, FindPalette_Exit},
    {GrabImage_Register, GrabImage_Exit},
    {MakeOutline_Register, MakeOutline_Exit},
    {Picture_Register, Picture_Exit},
    {MakeResource_RegisterCommands, MakeResource_Exit},
    {SoundConverter_RegisterCommands, SoundConverter_Exit},
    {PatchMaker_RegisterCommands, PatchMaker_Exit},
    {Texture_RegisterCommands, Texture_Exit},
    {Font_RegisterCommands, Font_Exit},
    {Dreamcast_RegisterOptions, Dreamcast_Exit},
    {Bones_RegisterCommands, Bones_Exit},
    {MeshConv_Init, MeshConv_Exit},
    {Convert_Init, Convert_Exit},
    {Output_Init, nullptr},
    {AnimConv_RegisterCommands, AnimConv_Exit},
    {Package_RegisterCommands, Package_Exit},
};

#define ZARVEL_MODULE_COUNT ((int32)(sizeof(Zarvel_atModule) / sizeof(Zarvel_atModule[0])))

/*
==============================================================================
COMMAND TABLE
==============================================================================
*/

// Every command of the converter scripts with its argument count (-1 any). Modules register the
// commands they build; a command whose module is not part of the library yet answers with an
// error that names it, so a script learns at once what it asked for.
struct ZarvelCommand {
    const char* zName;
    int32 nArguments;
};

static const ZarvelCommand Zarvel_atCommand[] = {
    // Targa files, palettes and sprites, the library's own.
    {"MakeTGA", 2}, {"MakeTGARecursive", 1}, {"MakePalette", 2}, {"MakeSprite", 2},
    {"Exec", 1}, {"LoadScript", 1}, {"zvTest", -1},
    // Images.
    {"SetRawFileSize", 2},
    // Palettes and colour reduction.
    {"ReduceColours", -1}, {"BeginPalette", -1}, {"LoadPalette", -1}, {"RemapImage", -1},
    {"AddPaletteImage", 1}, {"EndPalette", 0},
    // Sprite animations.
    {"NewAnim", 1}, {"BeginAnim", 1}, {"BeginSwappedAnim", 1}, {"AddAnimFrame", 2}, {"MakeAnim", 0},
    {"EndAnim", 0},
    // Outlines and pictures.
    {"MakeOutline", 2}, {"MakePicture", 2}, {"SetTileSize", 2},
    // Script compilation.
    {"CompileScript", 1}, {"CompileScriptsRecursive", 1},
    // Textures.
    {"MakeTexture", 2}, {"MakeMultiTexture", 2},
    // Fonts.
    {"MakeFont", 2}, {"SetCharParts", 2}, {"FontAdjustSpacing", 2}, {"FontSetSpacing", 2},
    {"FontAdjustPosition", 3}, {"DumpFont", 1}, {"SetAsciiTable", 1},
    // Resource files.
    {"BeginResource", 1}, {"AddDirectoryResource", 1}, {"DumpResource", 1}, {"ExtractResource", 1},
    {"AddResource", -1}, {"AddStringResource", 2}, {"EndResource", 0},
    // Sounds.
    {"ConvertSoundFile", -1}, {"ConvertSoundFileToResource", -1}, {"ConvertSoundFileToLipsyncResource", 4},
    // Patches.
    {"PatchIgnoreFile", 1}, {"BuildPatch", 6}, {"CompilePatch", 3},
    // Bone hierarchy and conversion scale.
    {"Bone", 6}, {"BuildHierarchy", 0}, {"SetScale", 1},
    // Mesh converter driver.
    {"CheckTextureAlpha", 1}, {"SetModelDirectory", 1}, {"SetTextureDirectory", 1}, {"SetPaletteDirectory", 1},
    {"SetTempDirectory", 1}, {"SetLightmapResolution", 1}, {"SetLightmapResolutionDivider", 1},
    {"SetTargetPlatform", 1}, {"Set100TransOnlyCollPoly", 1}, {"IncludeSound", 1}, {"DefinePaletteInVirTex", 1},
    {"BuildStatic", 1}, {"LoadCommon", 1}, {"StartTexScript", 1}, {"DefineVirTex", 3}, {"BuildDynamic", 2},
    {"UseEmptyCommon", 0}, {"EndTexScript", 0},
    // Model descriptions.
    {"Vertex", 4}, {"Normal", 8}, {"Face", 8}, {"UV", 7}, {"Glow", 7},
    {"VertexInfluenceRigid", -1}, {"DiffuseTMap", -1}, {"AmbientTMap", -1}, {"BumpTMap", -1},
    {"ReflectionTMap", -1}, {"OpacityTMap", -1}, {"VertexInfluenceType", 6}, {"MagicVertex", 6},
    {"NewObject", 1}, {"Material", 14}, {"AttachObject", 14}, {"MaterialTransparencyType", 2},
    {"MaterialShininess", 2}, {"AttachObjectBoneID", 2}, {"MorphChannel", 2}, {"MorphVertex", 5},
    // Model conversions.
    {"CreateModelRigidNotVirtual", 1}, {"CreateModelBoneNotVirtual", 1}, {"CreateCompleteModelRigid", 1},
    {"CreateCompleteModelBone", 1}, {"CreateCompleteModelLightmap", 1}, {"CreateShadowVolume", 1},
    {"AddToTextureScript", 1}, {"CreateVirtualModel", 2},
    // Animations.
    {"SetAnimDirectory", 1}, {"CreateAnim", 1}, {"CreateAnimRandomAccess", 1}, {"TriggerInit", 1},
    {"AnimInit", 4}, {"RotationKeyFrameInit", 2}, {"TranslationKeyFrameInit", 2},
    {"AttachObjectKeyFrameInit", 2}, {"AnimAttachObjectBoneID", 2}, {"RotationKeyFrameData", -1},
    {"TranslationKeyFrameData", 6}, {"TriggerData", 7}, {"LinkEvent", 15}, {"AttachObjectKeyFrame", 10},
    {"AnimAttachObject", 14},
};

int32 Zarvel_GetCommandCount(void) { return (int32)(sizeof(Zarvel_atCommand) / sizeof(Zarvel_atCommand[0])); }

const char* Zarvel_GetCommandName(int32 nCommand, int32* pnArguments) {
    if ((uint32)nCommand >= (uint32)Zarvel_GetCommandCount()) return nullptr;
    if (pnArguments) *pnArguments = Zarvel_atCommand[nCommand].nArguments;
    return Zarvel_atCommand[nCommand].zName;
}

/*
==============================================================================
REGISTRATION AND EXIT
==============================================================================
*/

void ZvCommands_Register(void) {
    ZvTga_Register();
    Script_RegisterFunction("Exec", Zarvel_Exec, nullptr, 1);
    Zarvel_RegisterNameCommand("LoadScript", Zarvel_LoadScript);
    Script_RegisterFunction("zvTest", Zarvel_Test, nullptr, -1);
    for (const ZarvelModule& tModule : Zarvel_atModule) tModule.pfRegister();
}

void ZvCommands_Exit(void) {
    for (int32 i = ZARVEL_MODULE_COUNT - 1; i >= 0; i--)
        if (Zarvel_atModule[i].pfExit) Zarvel_atModule[i].pfExit();
}
