// The game program's start-up table: every row of every engine hub, in the one order that every
// module relies on (a derived type is created after its base, and a module may look up types and
// events of modules registered before it). Only rows live here: rows name their functions
// directly, so a missing or misspelt one fails at link time, and a module that is not built yet is
// a stub row under the name of its function, replaced when the module is built. Each module
// installs its own parts of the slot records at its own row (its start function, or a row of its
// own beside it); a subsystem that is not built yet has its stand-in in standins.cpp.
#include "zul2/startup.h"

#include <cstddef>

#include "app/crash.h"
#include "app/enumtype.h"
#include "app/flow.h"
#include "app/handletable.h"
#include "app/infochannel.h"
#include "app/input.h"
#include "app/scriptdebug.h"
#include "app/serialize.h"
#include "app/tagitem.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/telnet.h"
#include "app/textgrid.h"
#include "app/timer.h"
#include "base/file.h"
#include "base/mem.h"
#include "base/qmath.h"
#include "render/lightsource.h"
#include "world/anim/animblender.h"
#include "world/anim/animcontroller.h"
#include "world/anim/animres.h"
#include "world/anim/animtask.h"
#include "world/areaactivate.h"
#include "world/bonemodelobj.h"
#include "world/cameracube.h"
#include "world/editcamera.h"
#include "world/editboneobj.h"
#include "world/editrigidobj.h"
#include "world/editrigidobjattachedtobone.h"
#include "world/interiorpos.h"
#include "world/lensflare.h"
#include "world/magicobj.h"
#include "world/modelobj.h"
#include "world/particle2d.h"
#include "world/pointlight.h"
#include "world/polylist.h"
#include "world/qobj.h"
#include "world/rigidmodelobj.h"
#include "world/sector.h"
#include "world/shadow.h"
#include "world/simpoint.h"
#include "world/splineobj.h"
#include "world/splinepath.h"
#include "world/sprite3d.h"
#include "world/shadowvolume.h"
#include "world/viewport.h"
#include "world/worldevent.h"
#include "world/worldquery.h"
#include "world/editorrigidobj.h"
#include "base/resource.h"
#include "base/warninglog.h"
#include "environment/bsptree.h"
#include "environment/dirlight.h"
#include "environment/discard.h"
#include "environment/discardterrain.h"
#include "environment/forest.h"
#include "environment/forestrender.h"
#include "environment/globallight.h"
#include "environment/hazinglayers.h"
#include "environment/lightmap.h"
#include "environment/lightmapgather.h"
#include "environment/lightmapinfo.h"
#include "environment/occlusion.h"
#include "environment/oleloader.h"
#include "environment/rain.h"
#include "environment/sky.h"
#include "environment/envmap.h"
#include "environment/flatwater.h"
#include "environment/surfacepass.h"
#include "environment/terrain.h"
#include "environment/water.h"
#include "environment/waterrender.h"
#include "environment/wind.h"
#include "environment/terrainlightmap.h"
#include "environment/terrainrender.h"
#include "environment/tiledterrain.h"
#include "environment/tilepatch.h"
#include "net/consoled.h"
#include "net/gamespy.h"
#include "net/mapcontrol.h"
#include "net/netcommand.h"
#include "net/netgameitem.h"
#include "net/netmanager.h"
#include "net/netshop.h"
#include "net/networkserver.h"
#include "net/radiocom.h"
#include "net/spybrowser.h"
#include "net/teammanager.h"
#include "gameplay/ai/brain/humanai.h"
#include "gameplay/humans/remote/humanremote.h"
#include "gameplay/objects/mission/netmission.h"
#include "gameplay/objects/mission/spawnarea.h"
#include "gameplay/ai/graph/graphnode.h"
#include "gameplay/ai/guns/aistationarygun.h"
#include "gameplay/ai/graph/graphtask.h"
#include "gameplay/ai/nav/patrolpath.h"
#include "gameplay/ai/squad/aisquad.h"
#include "gameplay/ai/senses/aidetection.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/humans/player/humanplayerinput.h"
#include "gameplay/humans/soldier/humansoldier.h"
#include "gameplay/humans/weapontypeanim.h"
#include "gameplay/objects/doors/door.h"
#include "gameplay/objects/vehicles/car.h"
#include "gameplay/objects/vehicles/carai.h"
#include "gameplay/objects/vehicles/aircraftparts.h"
#include "gameplay/objects/vehicles/carparts.h"
#include "gameplay/objects/vehicles/heli.h"
#include "gameplay/objects/vehicles/missile.h"
#include "gameplay/objects/vehicles/physicsobjects.h"
#include "gameplay/objects/vehicles/plane.h"
#include "gameplay/objects/vehicles/planeparts.h"
#include "gameplay/objects/vehicles/train.h"
#include "gameplay/objects/vehicles/vehiclezones.h"
#include "gameplay/objects/doors/explodeobject.h"
#include "gameplay/humans/view/humancamera.h"
#include "gameplay/humans/view/humanview.h"
#include "gameplay/weapons/fire/binocularoverlay.h"
#include "gameplay/weapons/fire/laserdesignator.h"
#include "gameplay/weapons/fire/sniperoverlay.h"
#include "gameplay/weapons/fire/zoom.h"
#include "gameplay/objects/editor/bsptreeedit.h"
#include "gameplay/objects/editor/animcam.h"
#include "gameplay/objects/editor/breakpoint.h"
#include "gameplay/objects/editor/cubemodifier.h"
#include "gameplay/objects/editor/editormagicobj.h"
#include "gameplay/objects/editor/gfxcapsviewer.h"
#include "gameplay/objects/editor/origo.h"
#include "gameplay/objects/interact/cabinet.h"
#include "gameplay/objects/interact/generictba.h"
#include "gameplay/objects/interact/placeexplosivetba.h"
#include "gameplay/objects/interact/switch.h"
#include "gameplay/objects/alarm/alarmcontrol.h"
#include "gameplay/objects/alarm/alarmlight.h"
#include "gameplay/objects/alarm/computerobject.h"
#include "gameplay/objects/alarm/scamera.h"
#include "gameplay/objects/interact/scameracontrol.h"
#include "gameplay/objects/interact/terminal.h"
#include "gameplay/objects/level/ambientarea.h"
#include "gameplay/objects/level/building.h"
#include "gameplay/objects/level/conditionalsound.h"
#include "gameplay/objects/level/container.h"
#include "gameplay/objects/level/editvariable.h"
#include "gameplay/objects/level/environmentsound.h"
#include "gameplay/objects/level/levelflow.h"
#include "gameplay/objects/level/levelinfo.h"
#include "gameplay/objects/level/levelscript.h"
#include "gameplay/objects/level/leveltimer.h"
#include "gameplay/objects/level/sequencecommand.h"
#include "gameplay/objects/level/smoothqtask.h"
#include "gameplay/objects/level/soundgenerator.h"
#include "gameplay/objects/level/sublevel.h"
#include "gameplay/objects/lifts/elevator.h"
#include "gameplay/objects/lifts/lift.h"
#include "gameplay/objects/traversal/fence.h"
#include "gameplay/objects/traversal/ladder.h"
#include "gameplay/objects/traversal/wire.h"
#include "gameplay/weapons/fire/medipack.h"
#include "gameplay/weapons/fire/c4bomb.h"
#include "gameplay/weapons/fire/proximitymine.h"
#include "gameplay/weapons/fire/stationarygun.h"
#include "gameplay/weapons/effects/blood.h"
#include "gameplay/weapons/fire/firetype.h"
#include "gameplay/weapons/fire/gun.h"
#include "gameplay/weapons/fire/knife.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/projectiles/bomb.h"
#include "gameplay/weapons/projectiles/explodemagicobj.h"
#include "gameplay/weapons/projectiles/mine.h"
#include "gameplay/weapons/effects/bullethole.h"
#include "gameplay/weapons/effects/gunshoteffect.h"
#include "gameplay/weapons/effects/laserdot.h"
#include "gameplay/weapons/effects/guncasing.h"
#include "gameplay/weapons/effects/muzzleflash.h"
#include "gameplay/weapons/projectiles/gunshot.h"
#include "gameplay/weapons/projectiles/tracerbullet.h"
#include "gameplay/weapons/projectiles/explosion.h"
#include "gameplay/weapons/pickups/ammopickup.h"
#include "gameplay/weapons/pickups/gunpickup.h"
#include "gameplay/weapons/pickups/weaponmagicobj.h"
#include "gameplay/weapons/effects/glasscontainer.h"
#include "gameplay/weapons/projectiles/rocketpod.h"
#include "gameplay/objects/effects/ambience.h"
#include "gameplay/objects/effects/birdflock.h"
#include "gameplay/objects/effects/flashtask.h"
#include "gameplay/objects/effects/particlefield.h"
#include "gameplay/objects/effects/smoke.h"
#include "gameplay/objects/machinery/animobjects.h"
#include "gameplay/objects/machinery/movers.h"
#include "gameplay/objects/machinery/rotatingobject.h"
#include "gameplay/weapons/fire/projectilelauncher.h"
#include "gameplay/weapons/projectiles/grenade.h"
#include "gameplay/weapons/projectiles/impactgrenade.h"
#include "gameplay/weapons/effects/glassshatter.h"
#include "render/camerafilter.h"
#include "render/d3d/d3dmodel.h"
#include "menus/backgroundfx.h"
#include "menus/computer/computer.h"
#include "menus/computer/computermap.h"
#include "menus/computer/computermenu.h"
#include "menus/computer/computerobjectives.h"
#include "menus/computer/computerpages.h"
#include "menus/computer/computersave.h"
#include "menus/console/debugconsoletask.h"
#include "render/d3d/dyngeometry.h"
#include "render/display.h"
#include "render/rendermode.h"
#include "render/font.h"
#include "render/meshmethods.h"
#include "render/mipmapcontrol.h"
#include "render/mtp.h"
#include "render/objecttransform.h"
#include "render/texture.h"
#include "render/renderqueue.h"
#include "render/sortrender.h"
#include "render/transcontext.h"
#include "game/data/aisettings.h"
#include "game/options/config.h"
#include "game/cutscene.h"
#include "game/game.h"
#include "game/savegame.h"
#include "game/screengrab.h"
#include "game/gamehub.h"
#include "game/gameservices.h"
#include "game/missionlist.h"
#include "game/options/netconfig.h"
#include "game/data/ammotype.h"
#include "game/data/gamedata.h"
#include "game/data/animtrigger.h"
#include "game/data/humanplayerconfig.h"
#include "game/data/lodsettings.h"
#include "game/data/magicobjconfig.h"
#include "game/data/material.h"
#include "world/physics/physicsobj.h"
#include "world/physics/physicsobjtype.h"
#include "world/physics/vehicle.h"
#include "game/data/weapontype.h"
#include "script/script.h"
#include "sound/sounddefs.h"
#include "sound/sounddevice.h"
#include "sound/soundedit.h"
#include "task/delayedrun.h"
#include "task/qtask.h"
#include "render/qvertex.h"
#include "render/fadeout.h"
#include "render/hookpoint.h"
#include "menus/hud/weapontypehud.h"
#include "menus/menuitem.h"
#include "menus/columnview.h"
#include "menus/controlsmenu.h"
#include "menus/gfxoptions.h"
#include "menus/cursor.h"
#include "menus/gamescreen.h"
#include "menus/hintsscreen.h"
#include "menus/inputbox.h"
#include "menus/introscreen.h"
#include "menus/menumanager.h"
#include "menus/menures.h"
#include "menus/menus.h"
#include "menus/menuscreen.h"
#include "menus/menustats.h"
#include "menus/menutext.h"
#include "menus/menuwindow.h"
#include "menus/listbox.h"
#include "menus/pushbutton.h"
#include "menus/slidebar.h"
#include "menus/slotselector.h"
#include "menus/hud/actionmenu.h"
#include "menus/hud/missionscore.h"
#include "menus/hud/overlayholder.h"
#include "menus/hud/psg1sniperoverlay.h"
#include "menus/hud/missionscorescreen.h"
#include "menus/hud/missiontimer.h"
#include "menus/hud/statusmessage.h"
#include "menus/hud/statusmessagescreen.h"
#include "menus/hud/statusscreen.h"
#include "menus/hud/textscroller.h"
#include "menus/modelviewbox.h"
#include "menus/textboxes.h"
#include "menus/togglebox.h"
#include "menus/screen.h"
#include "zul2/debugfont.h"
#include "zul2/netgamebodies.h"
#include "zul2/netshopbodies.h"
#include "zul2/standins.h"

/*
==============================================================================
ENGINE SYSTEMS
==============================================================================
*/
static const EngineHubRow startup_atInitSystems[] = {
    {"Error_InstallHandlers", EngineHub_InstallErrorHandlers, nullptr},
    {"GetLocaleInfoA", EngineHub_ReadCountry, nullptr},
    {"AppContext_SetActivateCallback", EngineHub_ClearActivateCallback, nullptr},
    ENGINEHUB_ROW(Crash_Install, nullptr),
    ENGINEHUB_ROW(Math_InitTables, nullptr),
    ENGINEHUB_ROW(Mem_Init, nullptr),
    ENGINEHUB_ROW(WarningLog_Open, nullptr),
    ENGINEHUB_ROW(MapFile_Load, nullptr),
    ENGINEHUB_ROW(OutputChannel_Init, nullptr),
    ENGINEHUB_ROW(NetworkInfo_Init, nullptr),
    ENGINEHUB_ROW(File_Init, nullptr),
    ENGINEHUB_ROW(RenderMode_Init, nullptr),
    ENGINEHUB_ROW(Display_Open, nullptr),
    ENGINEHUB_ROW(HookPoint_Load, nullptr),
    ENGINEHUB_ROW(Resource_Init, nullptr),
    ENGINEHUB_ROW(Palette_Register, nullptr),
    ENGINEHUB_ROW(Texture_Register, nullptr),
    ENGINEHUB_ROW(FontCache_Init, nullptr),
    ENGINEHUB_ROW(Font_ProvideSlots, nullptr),
    ENGINEHUB_ROW(Network_InitSockLib, nullptr),
    ENGINEHUB_ROW(Telnet_Init, nullptr),
    ENGINEHUB_ROW(SoundDevice_Init, nullptr),
    ENGINEHUB_NOT_BUILT("Telnet_OpenChannel"),
    ENGINEHUB_ROW(QVertex_RegisterMethods, nullptr),
    ENGINEHUB_ROW(Keyboard_Init, nullptr),
    ENGINEHUB_ROW(KeyFocus_Init, nullptr),
    ENGINEHUB_ROW(Mouse_Init, nullptr),
    ENGINEHUB_ROW(Joystick_Init, nullptr),
    ENGINEHUB_ROW(RenderQueue_Init, nullptr),
    ENGINEHUB_ROW(TransContext_Init, nullptr),
    ENGINEHUB_NOT_BUILT("KeyQueue_Init"),
    ENGINEHUB_ROW(Timer_Init, nullptr),
    ENGINEHUB_ROW(SortRender_Register, nullptr),
    ENGINEHUB_ROW(Display_RegisterDeviceCallbacks, nullptr),
};

// Not the mirror of the start: the warning log is written while the file layer still exists
// (its text goes out through it), and only then are the files closed.
static const EngineHubRow startup_atShutdownSystems[] = {
    ENGINEHUB_ROW(DynGeometry_Exit, nullptr),
    ENGINEHUB_ROW(SortRender_Unregister, nullptr),
    // Not a slip for a Timer_Exit: the clock has nothing to undo; the shut-down takes its base
    // again, as the start-up took it, so whatever times the rest of the shut-down counts from here.
    ENGINEHUB_ROW(Timer_Init, nullptr),
    ENGINEHUB_ROW(TransContext_Exit, nullptr),
    ENGINEHUB_ROW(Joystick_Shutdown, nullptr),
    ENGINEHUB_ROW(Mouse_Shutdown, nullptr),
    ENGINEHUB_ROW(KeyFocus_Exit, nullptr),
    ENGINEHUB_ROW(Keyboard_Shutdown, nullptr),
    ENGINEHUB_NOT_BUILT("Mouse_Exit"),
    ENGINEHUB_NOT_BUILT("KeyQueue_Exit"),
    ENGINEHUB_NOT_BUILT("Keyboard_Exit"),
    ENGINEHUB_ROW(QVertex_UnregisterMethods, nullptr),
    ENGINEHUB_ROW(SoundDevice_Exit, nullptr),
    ENGINEHUB_ROW(Telnet_Exit, nullptr),
    ENGINEHUB_NOT_BUILT("Telnet_Stop"),
    ENGINEHUB_ROW(Network_Close, nullptr),
    ENGINEHUB_ROW(Font_WithdrawSlots, nullptr),
    ENGINEHUB_ROW(FontCache_Exit, nullptr),
    ENGINEHUB_ROW(Texture_Unregister, nullptr),
    ENGINEHUB_ROW(Palette_Unregister, nullptr),
    ENGINEHUB_ROW(Resource_Exit, nullptr),
    ENGINEHUB_ROW(HookPoint_Unload, nullptr),
    ENGINEHUB_ROW(Display_Close, nullptr),
    ENGINEHUB_ROW(RenderQueue_FreeBuffer, nullptr),
    ENGINEHUB_ROW(OutputChannel_Exit, nullptr),
    ENGINEHUB_ROW(RenderQueue_Exit, nullptr),
    ENGINEHUB_ROW(WarningLog_Write, nullptr),
    ENGINEHUB_ROW(File_Exit, nullptr),
    ENGINEHUB_ROW(MapFile_Free, nullptr),  // its table is the memory system's
    ENGINEHUB_ROW(Mem_Exit, nullptr),
    ENGINEHUB_ROW(Crash_Uninstall, nullptr),
    {"AppContext_SetActivateCallback", EngineHub_ClearActivateCallback, nullptr},
};

/*
==============================================================================
REGISTRATION HUBS
==============================================================================
*/
static const EngineHubRow startup_atWorldCore[] = {
    ENGINEHUB_ROW(QObj_RegisterTaskType, QObj_UnregisterTaskType),
    {"FirstPerson", EngineHub_NewFirstPersonEvent, EngineHub_DeleteFirstPersonEvent},
    ENGINEHUB_ROW(World_InitTaskList, World_FreeTaskList),
    ENGINEHUB_ROW(DynCubeObj_RegisterTaskType, DynCubeObj_UnregisterTaskType),
    ENGINEHUB_ROW(Lightsource_Register, Lightsource_Unregister),
    {"ObjectTransform_ResetFrame", ObjectTransform_RegisterFrameCallback, ObjectTransform_UnregisterFrameCallback},
    ENGINEHUB_ROW(World_InitObjectLinks, nullptr),
    ENGINEHUB_ROW(World_DefineCollisionEvents, World_DeleteCollisionEvents),
};

// The first row runs the whole of startup_atWorldCore, so its types and collision events exist
// before the rows below are reached. Three kinds of row are mixed here: task types, events made by
// EngineHub_New functions, and plain module starts such as Occlusion_Init. The "Sky" model and the
// closest-vertex link have no undo and carry null. MagicObj takes two rows, its start early and
// its task type after the model, rigid and bone object rows, so they cannot simply be joined. The
// renderers of water, surfaces, terrain and forest close the table, after Direct3DRender_Register.
static const EngineHubRow startup_atRenderTypes[] = {
    ENGINEHUB_ROW(World_RegisterCoreTypes, World_UnregisterCoreTypes),
    ENGINEHUB_ROW(Occlusion_Init, Occlusion_Exit),
    ENGINEHUB_ROW(CameraCube_Init, CameraCube_Shutdown),
    ENGINEHUB_ROW(Hazinglayers_RegisterTaskType, Hazinglayers_UnregisterTaskType),
    ENGINEHUB_ROW(BspTree_RegisterTaskType, BspTree_UnregisterTaskType),
    ENGINEHUB_ROW(MTP_Init, MTP_Exit),
    ENGINEHUB_ROW(PointlightDynCubeObj_RegisterTaskTypes, PointlightDynCubeObj_UnregisterTaskTypes),
    {"MTP_DeclareVirModel", MTP_DeclareSky, nullptr},  // the model "Sky", its slot kept
    ENGINEHUB_ROW(Sprite3D_RegisterTaskType, Sprite3D_UnregisterTaskType),
    ENGINEHUB_ROW(MagicObj_Init, MagicObj_Shutdown),
    {"Attach", EngineHub_NewAttachEvents, EngineHub_DeleteAttachEvents},
    ENGINEHUB_ROW(AnimRes_Init, AnimRes_Exit),
    ENGINEHUB_ROW(ShadowVolume_RegisterTaskTypes, ShadowVolume_UnregisterTaskTypes),
    ENGINEHUB_ROW(ModelObj_RegisterTaskType, ModelObj_UnregisterTaskType),
    {"DrawEnvmap", EngineHub_NewEnvmapEvents, EngineHub_DeleteEnvmapEvents},
    {"Envmap_EnumerateChildren", Envmap_LinkEnumerateChildren, Envmap_UnlinkEnumerateChildren},
    ENGINEHUB_ROW(Envmap_LinkEnumerateChildren, Envmap_UnlinkEnumerateChildren),
    ENGINEHUB_ROW(RigidDynCubeObj_RegisterRender, RigidDynCubeObj_UnregisterRender),
    ENGINEHUB_ROW(BoneDynCubeObj_RegisterTaskType, BoneDynCubeObj_UnregisterTaskType),
    {"BoneDynCubeObj_GetClosestVertex", BoneDynCubeObj_LinkClosestVertex, nullptr},
    ENGINEHUB_ROW(MagicObj_RegisterTaskType, MagicObj_UnregisterTaskType),
    ENGINEHUB_ROW(BoneMagicObj_RegisterTaskType, BoneMagicObj_UnregisterTaskType),
    ENGINEHUB_ROW(AnimController_RegisterTaskType, AnimController_UnregisterTaskType),
    ENGINEHUB_ROW(AnimBlender_RegisterTaskType, AnimBlender_UnregisterTaskType),
    ENGINEHUB_ROW(PolyListDynCubeObj_RegisterTaskType, PolyListDynCubeObj_UnregisterTaskType),
    ENGINEHUB_ROW(SplineObjSegment_RegisterTaskType, SplineObjSegment_UnregisterTaskType),
    ENGINEHUB_ROW(Shadow_RegisterTaskType, Shadow_UnregisterTaskType),
    ENGINEHUB_ROW(MeshMethods_Register, MeshMethods_Unregister),
    ENGINEHUB_ROW(Sector_RegisterTaskTypes, Sector_UnregisterTaskTypes),
    ENGINEHUB_ROW(MagicObjContainer_RegisterTaskType, MagicObjContainer_UnregisterTaskType),
    ENGINEHUB_ROW(Rain_RegisterTaskType, Rain_UnregisterTaskType),
    ENGINEHUB_ROW(SkyDome_DeviceCallbacks, SkyDome_RemoveDeviceCallbacks),
    ENGINEHUB_ROW(Lightmap_Init, Lightmap_Shutdown),
    ENGINEHUB_ROW(Direct3DRender_Register, Direct3DRender_Unregister),
    ENGINEHUB_ROW(WaterRender_Init, WaterRender_Shutdown),
    ENGINEHUB_ROW(SurfacePass_Init, SurfacePass_Shutdown),
    ENGINEHUB_ROW(TerrainRender_Init, TerrainRender_Shutdown),
    ENGINEHUB_ROW(ForestRender_Init, ForestRender_Shutdown),
};

// The first row starts the engine itself: Engine_Startup brings up the systems, the script layer
// and the task system, and without it none of the later rows could register a task type. Its
// partner Engine_Shutdown takes all of that down again, so this pair has to enclose every other
// registration in the program. The render types follow, and with them the world core.
// SoundSys_Init stands before the sound definition types, and SoundDefBase before the group,
// sound, graph and trigger definitions. ParticleSystemDynCubeObj likewise stands before its sprite
// variant.
static const EngineHubRow startup_atSystemTaskTypes[] = {
    ENGINEHUB_ROW(Engine_Startup, Engine_Shutdown),
    ENGINEHUB_ROW(RenderTypes_RegisterTaskTypes, RenderTypes_UnregisterTaskTypes),
    ENGINEHUB_ROW(SoundSys_Init, SoundSys_Exit),
    ENGINEHUB_ROW(SoundDefBase_RegisterTaskType, SoundDefBase_UnregisterTaskType),
    ENGINEHUB_ROW(SoundSysMicrophone_RegisterTaskType, SoundSysMicrophone_UnregisterTaskType),
    ENGINEHUB_ROW(SoundDefGroup_RegisterTaskType, SoundDefGroup_UnregisterTaskType),
    ENGINEHUB_ROW(SoundDefSound_RegisterTaskType, SoundDefSound_UnregisterTaskType),
    ENGINEHUB_ROW(SoundDefGraph_RegisterTaskType, SoundDefGraph_UnregisterTaskType),
    ENGINEHUB_ROW(SoundDefTriggerOnce_RegisterTaskType, SoundDefTriggerOnce_UnregisterTaskType),
    ENGINEHUB_ROW(Screen_RegisterTaskType, Screen_UnregisterTaskType),
    ENGINEHUB_ROW(ViewportQTask_RegisterTaskType, ViewportQTask_UnregisterTaskType),
    ENGINEHUB_ROW(FreeCamera_RegisterTaskType, FreeCamera_UnregisterTaskType),
    ENGINEHUB_ROW(DebugFont_AddResource, DebugFont_RemoveResource),
    ENGINEHUB_ROW(FadeOut_RegisterTaskTypes, FadeOut_UnregisterTaskTypes),
    ENGINEHUB_ROW(ParticleSystemDynCubeObj_RegisterTaskType, ParticleSystemDynCubeObj_UnregisterTaskType),
    ENGINEHUB_ROW(SpriteParticleSystemDynCubeObj_RegisterTaskType, SpriteParticleSystemDynCubeObj_UnregisterTaskType),
    ENGINEHUB_ROW(FlashTask_RegisterTaskType, FlashTask_UnregisterTaskType),
    ENGINEHUB_ROW(CameraFilter_RegisterTaskTypes, CameraFilter_UnregisterTaskTypes),
};

// A thin layer between the system task types and the long list in startup_atAllTaskTypes. The
// first row pulls in everything below it, from Engine_Startup to the camera filters. The second is
// named after one event, "Deactivate", but its functions make and delete the state events as a
// group. The third pairs a registration of natives with AnimTrigger_FreeAll, which is not named as
// an unregister function although it fills that place; when looking for the undo of a row, read
// its last field and do not go by the name.
static const EngineHubRow startup_atCoreTypes[] = {
    ENGINEHUB_ROW(Engine_RegisterSystemTaskTypes, Engine_UnregisterSystemTaskTypes),
    {"Deactivate", EngineHub_NewStateEvents, EngineHub_DeleteStateEvents},
    ENGINEHUB_ROW(AnimTrigger_RegisterNatives, AnimTrigger_FreeAll),
};

// The engine's part ends with this table, and its first row reaches down through all the others.
// Some neighbours belong together: Serialize_Init comes before the list, array, struct and task
// reference parameters, and PhysicsObjType before PhysicsObj and PhysicsMagicObj. AnimTask has two
// rows, its type and later its handlers, with other types registered between them; the handlers
// have no undo. GameData_ProvideEngineSlots and TiledTerrain_ProvideSlots install slots and
// register no type, yet hold a place in the order too. A new type goes below every type or event
// that its registration looks up.
static const EngineHubRow startup_atAllTaskTypes[] = {
    ENGINEHUB_ROW(Engine_RegisterCoreTypes, Engine_UnregisterCoreTypes),
    ENGINEHUB_ROW(Particle2D_RegisterTaskType, Particle2D_UnregisterTaskType),
    {"CamTask", EngineHub_NewCamTaskType, EngineHub_DeleteCamTaskType},
    {"GetInput", EngineHub_NewGetInputEvent, EngineHub_DeleteGetInputEvent},
    ENGINEHUB_ROW(InputPort_RegisterTaskType, InputPort_UnregisterTaskType),
    ENGINEHUB_ROW(Sync_RegisterTaskType, Sync_Unregister),
    ENGINEHUB_ROW(MenuItem_RegisterTaskType, MenuItem_UnregisterTaskType),
    ENGINEHUB_ROW(MenuItemTask_RegisterTaskType, MenuItemTask_UnregisterTaskType),
    ENGINEHUB_ROW(PushButton_RegisterTaskType, PushButton_UnregisterTaskType),
    {"SimBoneDynCubeObj", EngineHub_NewSimBoneObjType, EngineHub_DeleteSimBoneObjType},
    ENGINEHUB_ROW(TaskParams_Init, TaskParams_Exit),
    ENGINEHUB_ROW(TaskFiles_Init, TaskFiles_Exit),
    ENGINEHUB_ROW(HandleTable_Init, HandleTable_Exit),
    ENGINEHUB_ROW(Serialize_Init, Serialize_Exit),
    // The parameter types of the save-game statements, each with its Serialize and DeSerialize handlers.
    ENGINEHUB_ROW(SerializeList_Register, SerializeList_Unregister),
    ENGINEHUB_ROW(SerializeArray_Register, SerializeArray_Unregister),
    ENGINEHUB_ROW(SerializeStruct_Register, SerializeStruct_Unregister),
    ENGINEHUB_ROW(SerializeQTaskRef_Register, SerializeQTaskRef_Unregister),
    ENGINEHUB_ROW(EnumType_RegisterTypes, EnumType_UnregisterTypes),
    ENGINEHUB_ROW(InteriorPos_RegisterParameters, InteriorPos_UnregisterParameters),
    ENGINEHUB_ROW(GameData_ProvideEngineSlots, GameData_WithdrawEngineSlots),
    ENGINEHUB_ROW(MagicObjConfigContainer_RegisterTaskType, MagicObjConfigContainer_UnregisterTaskType),
    ENGINEHUB_ROW(MagicObjConfig_RegisterTaskType, MagicObjConfig_UnregisterTaskType),
    ENGINEHUB_ROW(LevelScript_RegisterTaskType, LevelScript_UnregisterTaskType),
    ENGINEHUB_ROW(SkyTask_RegisterTaskType, SkyTask_UnregisterTaskType),
    ENGINEHUB_ROW(PhysicsObjType_RegisterNatives, PhysicsObjType_UnregisterNatives),
    ENGINEHUB_ROW(PhysicsObj_RegisterTaskType, PhysicsObj_UnregisterTaskType),
    ENGINEHUB_ROW(PhysicsMagicObj_RegisterTaskType, PhysicsMagicObj_UnregisterTaskType),
    ENGINEHUB_ROW(EditorRigidObj_RegisterTaskType, EditorRigidObj_UnregisterTaskType),
    ENGINEHUB_ROW(DiscardTerrain_RegisterTaskType, DiscardTerrain_UnregisterTaskType),
    ENGINEHUB_ROW(DiscardTerrainArea_RegisterTaskType, DiscardTerrainArea_UnregisterTaskType),
    ENGINEHUB_ROW(CubeModifier_RegisterTaskType, CubeModifier_UnregisterTaskType),
    ENGINEHUB_ROW(AnimTask_RegisterTaskType, AnimTask_UnregisterTaskType),
    ENGINEHUB_ROW(BspTreeEdit_RegisterTaskType, BspTreeEdit_UnregisterTaskType),
    ENGINEHUB_ROW(TagItem_RegisterTaskTypes, TagItem_UnregisterTaskTypes),
    ENGINEHUB_ROW(SplineObj_RegisterTaskType, SplineObj_UnregisterTaskType),
    ENGINEHUB_ROW(AnimTask_RegisterHandlers, nullptr),
    ENGINEHUB_ROW(EditRigidObj_RegisterTaskType, EditRigidObj_UnregisterTaskType),
    ENGINEHUB_ROW(EditBoneObj_RegisterTaskType, EditBoneObj_UnregisterTaskType),
    ENGINEHUB_ROW(DiscardTask_RegisterTaskType, DiscardTask_UnregisterTaskType),
    ENGINEHUB_ROW(TextureModifier_RegisterTaskType, TextureModifier_UnregisterTaskType),
    ENGINEHUB_ROW(Terrain_RegisterTaskTypes, Terrain_UnregisterTaskTypes),
    ENGINEHUB_ROW(Water_RegisterTaskTypes, Water_UnregisterTaskTypes),
    ENGINEHUB_ROW(EditHazinglayer_RegisterTaskType, EditHazinglayer_UnregisterTaskType),
    ENGINEHUB_ROW(LODSettings_RegisterTaskTypes, LODSettings_UnregisterTaskTypes),
    ENGINEHUB_ROW(EditRigidObjAttachedToBone_RegisterTaskType, EditRigidObjAttachedToBone_UnregisterTaskType),
    ENGINEHUB_ROW(CutScene_RegisterTaskType, CutScene_UnregisterTaskType),
    ENGINEHUB_ROW(AnimScaleTask_RegisterTaskType, AnimScaleTask_UnregisterTaskType),
    ENGINEHUB_ROW(AnimRigidDynCubeObj_RegisterTaskType, AnimRigidDynCubeObj_UnregisterTaskType),
    ENGINEHUB_ROW(Graph_RegisterTaskType, Graph_UnregisterTaskType),
    ENGINEHUB_ROW(GraphNode_RegisterTaskType, GraphNode_UnregisterTaskType),
    ENGINEHUB_ROW(AnimCam_RegisterTaskType, AnimCam_UnregisterTaskType),
    ENGINEHUB_ROW(AreaActivate_RegisterTaskType, AreaActivate_UnregisterTaskType),
    ENGINEHUB_ROW(Vehicle_RegisterTaskType, Vehicle_UnregisterTaskType),
    ENGINEHUB_ROW(GlobalLight_RegisterTaskType, GlobalLight_UnregisterTaskType),
    ENGINEHUB_ROW(Dirlight_RegisterTaskType, Dirlight_UnregisterTaskType),
    ENGINEHUB_ROW(LightmapInfo_RegisterTaskType, LightmapInfo_UnregisterTaskType),
    ENGINEHUB_ROW(Lensflare_RegisterTaskTypes, Lensflare_UnregisterTaskTypes),
    ENGINEHUB_ROW(Container_RegisterTaskType, Container_UnregisterTaskType),
    ENGINEHUB_ROW(Origo_RegisterTaskType, Origo_UnregisterTaskType),
    ENGINEHUB_ROW(NoiseQTask_RegisterTaskType, NoiseQTask_UnregisterTaskType),
    ENGINEHUB_ROW(MoveRigidObj_RegisterTaskType, MoveRigidObj_UnregisterTaskType),
    ENGINEHUB_ROW(SmoothQTask_RegisterTaskType, SmoothQTask_UnregisterTaskType),
    ENGINEHUB_ROW(MipMapControl_RegisterTaskType, MipMapControl_UnregisterTaskType),
    ENGINEHUB_ROW(ScreenGrab_RegisterTaskType, ScreenGrab_UnregisterTaskType),
    ENGINEHUB_ROW(FlatSky_RegisterTaskType, FlatSky_UnregisterTaskType),
    ENGINEHUB_ROW(FlatSkyKeyframe_RegisterTaskType, FlatSkyKeyframe_UnregisterTaskType),
    ENGINEHUB_ROW(FlatWater_RegisterTaskType, FlatWater_UnregisterTaskType),
    ENGINEHUB_ROW(Forest_RegisterTaskType, Forest_UnregisterTaskType),
    ENGINEHUB_ROW(DelayedRun_Init, DelayedRun_Exit),
    ENGINEHUB_ROW(Wind_RegisterTaskType, Wind_UnregisterTaskType),
    ENGINEHUB_ROW(SoundSysEdit_RegisterTaskType, SoundSysEdit_UnregisterTaskType),
    ENGINEHUB_ROW(SoundDefGroupEdit_RegisterTaskType, SoundDefGroupEdit_UnregisterTaskType),
    ENGINEHUB_ROW(SoundDefGraphEdit_RegisterTaskType, SoundDefGraphEdit_UnregisterTaskType),
    ENGINEHUB_ROW(SoundDefSoundEdit_RegisterTaskType, SoundDefSoundEdit_UnregisterTaskType),
    ENGINEHUB_ROW(SoundDefTriggerOnceEdit_RegisterTaskType, SoundDefTriggerOnceEdit_UnregisterTaskType),
    ENGINEHUB_ROW(SoundManager_RegisterTaskType, SoundManager_UnregisterTaskType),
    ENGINEHUB_ROW(EditCamera_RegisterTaskType, EditCamera_UnregisterTaskType),
    ENGINEHUB_ROW(LevelTimer_RegisterTaskType, LevelTimer_UnregisterTaskType),
    ENGINEHUB_ROW(EditorMagicObj_RegisterTaskType, EditorMagicObj_UnregisterTaskType),
    ENGINEHUB_ROW(AnimSound_RegisterTaskType, AnimSound_UnregisterTaskType),
    ENGINEHUB_ROW(TerrainLightMap_RegisterTaskType, TerrainLightMap_UnregisterTaskType),
    ENGINEHUB_ROW(Simpoint_RegisterTaskTypes, Simpoint_UnregisterTaskTypes),
    ENGINEHUB_ROW(SplinePathDynCubeObj_RegisterTaskType, SplinePathDynCubeObj_UnregisterTaskType),
    ENGINEHUB_ROW(SplinePathGuideQTask_RegisterTaskType, SplinePathGuideQTask_UnregisterTaskType),
    ENGINEHUB_ROW(TiledTerrain_ProvideSlots, TiledTerrain_WithdrawSlots),
    ENGINEHUB_ROW(HeightMap_RegisterTaskType, HeightMap_UnregisterTaskType),
    ENGINEHUB_ROW(LevelInfo_RegisterTaskType, LevelInfo_UnregisterTaskType),
    ENGINEHUB_ROW(GFXCapsViewer_RegisterTaskType, GFXCapsViewer_UnregisterTaskType),
    ENGINEHUB_ROW(OLELoader_RegisterTaskType, OLELoader_UnregisterTaskType),
    ENGINEHUB_ROW(DebugConsoleTask_Init, DebugConsoleTask_Exit),
    ENGINEHUB_ROW(DebugConsoleWindow_RegisterTaskType, DebugConsoleWindow_UnregisterTaskType),
    ENGINEHUB_ROW(BreakPoint_RegisterTaskType, BreakPoint_UnregisterTaskType),
    ENGINEHUB_ROW(RotateAttachment_RegisterTaskType, RotateAttachment_UnregisterTaskType),
    ENGINEHUB_ROW(ScriptDebug_RegisterCommands, ScriptDebug_UnregisterCommands),
    ENGINEHUB_ROW(TelnetDaemon_RegisterTaskType, TelnetDaemon_UnregisterTaskType),
};

// Startup rows that are not registration hubs of their own.
static const EngineHubRow startup_atStartup[] = {
    ENGINEHUB_ROW(Engine_InitSystems, nullptr),
    ENGINEHUB_ROW(Script_Init, nullptr),
    ENGINEHUB_ROW(QTask_Init, nullptr),
};
// Undoes startup_atStartup backwards: the task system, the script layer, then the systems. The
// systems must come last, because Engine_ShutdownSystems closes the files and ends with the memory
// system, and the two exits above it still run with both in place. It is a table of its own, with
// its functions in the start column and null beside them, because it is run forwards through
// EngineHub_Run and not stopped as the other half of the start.
static const EngineHubRow startup_atShutdown[] = {
    ENGINEHUB_ROW(QTask_Exit, nullptr),
    ENGINEHUB_ROW(Script_Exit, nullptr),
    ENGINEHUB_ROW(Engine_ShutdownSystems, nullptr),
};

/*
==============================================================================
GAME REGISTRATION HUB
==============================================================================
*/
// Every registration function of the game in its one order, the engine's hub first, cut into the
// blocks whose removal the game's hub reorders (game/gamehub.h); the hub's own steps stand between
// the rows they follow (the weapon parameter types after the weapon types, the vehicles' physics
// handlers after their types).
// The options store's registration answers a count nobody reads.
static void Startup_ConfigRegisterNatives(void) { Config_RegisterNatives(); }

// One row, but it holds the whole engine: registering it runs the nested hubs down to
// Engine_InitSystems. It is a block by itself so that its removal can be placed apart from the
// game's own types. That removal goes through Engine_UnregisterAllTaskTypes, the core types and
// the system task types to Engine_Shutdown, which ends the task system, the scripts, the files and
// the memory. No other block can be unregistered once this has happened, so this block has to be
// removed last.
static const EngineHubRow startup_atGameEngine[] = {
    ENGINEHUB_ROW(Engine_RegisterAllTaskTypes, Engine_UnregisterAllTaskTypes),
};
// The block is cut by its place in the order and not by subject: beside the screens it holds the
// AI graph, the mission natives and the tracer bullets. Look for a row by its function name and do
// not move it to a table whose name seems to fit better, since that changes both when it is
// registered and with which block it is removed. The mission natives are undone by
// Mission_FreeAll. StatusMessageScreen stands before StatusMessage, and MissionScoreSettings and
// MissionTimer before the score screen.
static const EngineHubRow startup_atGameScreens[] = {
    ENGINEHUB_ROW(AIGraph_RegisterTaskType, AIGraph_UnregisterTaskType),
    ENGINEHUB_ROW(Mission_RegisterNatives, Mission_FreeAll),
    ENGINEHUB_ROW(MissionScoreSettings_RegisterTaskType, MissionScoreSettings_UnregisterTaskType),
    ENGINEHUB_ROW(MissionTimer_RegisterTaskTypes, MissionTimer_UnregisterTaskTypes),
    ENGINEHUB_ROW(Tracerbullet_RegisterTaskType, Tracerbullet_UnregisterTaskType),
    ENGINEHUB_ROW(MissionScoreScreen_RegisterTaskType, MissionScoreScreen_UnregisterTaskType),
    ENGINEHUB_ROW(IntroScreen_RegisterTaskType, IntroScreen_UnregisterTaskType),
    ENGINEHUB_ROW(ActionMenuScreen_RegisterTaskType, ActionMenuScreen_UnregisterTaskType),
    ENGINEHUB_ROW(TextScroller_RegisterTaskType, TextScroller_UnregisterTaskType),
    ENGINEHUB_ROW(StatusScreen_RegisterTaskType, StatusScreen_UnregisterTaskType),
    ENGINEHUB_ROW(StatusMessageScreen_RegisterTaskType, StatusMessageScreen_UnregisterTaskType),
    ENGINEHUB_ROW(StatusMessage_RegisterTaskType, StatusMessage_UnregisterTaskType),
    ENGINEHUB_ROW(GameScreen_RegisterTaskType, GameScreen_UnregisterTaskType),
    ENGINEHUB_ROW(HintsScreen_RegisterTaskType, HintsScreen_UnregisterTaskType),
};
// Holds the options, the Game and the Flow. The natives of the three option stores, Config,
// GfxOptions and ServerConfig, are registered before the Game and Flow types. The Config row is
// written out by hand for two reasons: its start is the wrapper above, which drops the result so
// that the function fits a row, while the name stays that of the real function; and its undo is
// called Config_Shutdown. The console commands of ServerConfig are not added here but in
// standins.cpp, after the whole registration, and are removed there before the unregistration
// begins.
static const EngineHubRow startup_atGameGame[] = {
    ENGINEHUB_ROW(AIDetection_Register, AIDetection_Unregister),
    ENGINEHUB_ROW(Material_RegisterNatives, Material_UnregisterNatives),
    ENGINEHUB_ROW(LevelFlow_RegisterTaskType, LevelFlow_UnregisterTaskType),
    {"Config_RegisterNatives", Startup_ConfigRegisterNatives, Config_Shutdown},
    ENGINEHUB_ROW(GfxOptions_RegisterNatives, GfxOptions_UnregisterNatives),
    ENGINEHUB_ROW(ServerConfig_RegisterNatives, ServerConfig_UnregisterNatives),
    ENGINEHUB_ROW(Game_RegisterTaskType, Game_UnregisterTaskType),
    ENGINEHUB_ROW(ObjectEvents_Register, ObjectEvents_Unregister),
    ENGINEHUB_ROW(Flow_RegisterTaskType, Flow_UnregisterTaskType),
    ENGINEHUB_ROW(EditVariable_RegisterTaskType, EditVariable_UnregisterTaskType),
};
// Starts with NetManager and goes on to the network items, commands, shop, radio and map control;
// the Server and Client types follow much later. In between stand the weapon handler, the weapon
// objects, the weapon animations and the slot selector. They come a whole block earlier than
// AmmoType and WeaponType, so their registration functions cannot look those types up and must
// leave such work until the game runs. NetMission is registered here too, while the spawn areas
// and spawn points of a mission wait for the objects block.
static const EngineHubRow startup_atGameNetwork[] = {
    ENGINEHUB_ROW(NetManager_RegisterTaskType, NetManager_UnregisterTaskType),
    ENGINEHUB_ROW(NetworkGameItem_RegisterTaskType, NetworkGameItem_UnregisterTaskType),
    ENGINEHUB_ROW(NetworkCommand_Register, NetworkCommand_Unregister),
    ENGINEHUB_ROW(Netshop_RegisterTaskType, Netshop_UnregisterTaskType),
    ENGINEHUB_ROW(RadioCom_RegisterTaskType, RadioCom_UnregisterTaskType),
    ENGINEHUB_ROW(MapControl_RegisterTaskType, MapControl_UnregisterTaskType),
    ENGINEHUB_ROW(GameSpy_RegisterTaskType, GameSpy_UnregisterTaskType),
    ENGINEHUB_ROW(ASE_RegisterTaskType, ASE_UnregisterTaskType),
    ENGINEHUB_ROW(Consoled_RegisterTaskType, Consoled_UnregisterTaskType),
    ENGINEHUB_ROW(SpyBrowser_RegisterTaskType, SpyBrowser_UnregisterTaskType),
    ENGINEHUB_ROW(Weapon_RegisterTaskType, Weapon_UnregisterTaskType),
    ENGINEHUB_ROW(WeaponMagicObj_RegisterTaskTypes, WeaponMagicObj_UnregisterTaskTypes),
    ENGINEHUB_ROW(WeaponTypeAnim_RegisterTaskType, WeaponTypeAnim_UnregisterTaskType),
    ENGINEHUB_ROW(SlotSelector_RegisterTaskType, SlotSelector_UnregisterTaskType),
    ENGINEHUB_ROW(SlotCategory_RegisterTaskType, SlotCategory_UnregisterTaskType),
    ENGINEHUB_ROW(TeamManager_RegisterTaskType, TeamManager_UnregisterTaskType),
    ENGINEHUB_ROW(Server_RegisterTaskType, Server_UnregisterTaskType),
    ENGINEHUB_ROW(Client_RegisterTaskType, Client_UnregisterTaskType),
    ENGINEHUB_ROW(NetMission_RegisterTaskType, NetMission_UnregisterTaskType),
    ENGINEHUB_ROW(SequenceCommand_RegisterTaskType, SequenceCommand_UnregisterTaskType),
};
// The ammunition types come before the weapon types, and the weapon types before their parameter
// types and the HUD link; those four steps have to stay together in this order. The HUD link has
// no undo. General types stand ahead of special ones: ZoomOverlay before the sniper overlays,
// Grenade before ImpactGrenade, Mine before ProximityMine. C4Bomb uses two rows, one for its task
// types and one for its fire types, each with its own undo. The computer's pages and the death
// zone are also part of this block, so they are registered and removed together with the weapons.
static const EngineHubRow startup_atGameWeapons[] = {
    ENGINEHUB_ROW(SubLevel_RegisterTaskType, SubLevel_UnregisterTaskType),
    ENGINEHUB_ROW(ConditionalContainer_RegisterTaskType, ConditionalContainer_UnregisterTaskType),
    ENGINEHUB_ROW(HumanCamera_RegisterTaskType, HumanCamera_UnregisterTaskType),
    ENGINEHUB_ROW(ExplodeObject_RegisterTaskType, ExplodeObject_UnregisterTaskType),
    ENGINEHUB_ROW(Explosion_RegisterTaskTypes, Explosion_UnregisterTaskTypes),
    ENGINEHUB_ROW(FlashBang_RegisterTaskType, FlashBang_UnregisterTaskType),
    ENGINEHUB_ROW(BulletHole_RegisterTaskType, BulletHole_UnregisterTaskType),
    ENGINEHUB_ROW(AmmoType_RegisterTaskTypes, AmmoType_UnregisterTaskTypes),
    ENGINEHUB_ROW(WeaponType_RegisterTaskTypes, WeaponType_UnregisterTaskTypes),
    {"WeaponTypeParameters", GameHub_NewWeaponTypeParameters, GameHub_DeleteWeaponTypeParameters},
    ENGINEHUB_ROW(WeaponType_LinkHudHandlers, nullptr),  // the HUD's answers of the weapon types
    ENGINEHUB_ROW(MuzzleFlash_RegisterTaskType, MuzzleFlash_UnregisterTaskType),
    ENGINEHUB_ROW(FireType_RegisterTaskType, FireType_UnregisterTaskType),
    ENGINEHUB_ROW(Zoom_RegisterTaskType, Zoom_UnregisterTaskType),
    ENGINEHUB_ROW(ZoomOverlay_RegisterTaskType, ZoomOverlay_UnregisterTaskType),
    ENGINEHUB_ROW(SniperOverlay_RegisterTaskType, SniperOverlay_UnregisterTaskType),
    ENGINEHUB_ROW(AugSniperOverlay_RegisterTaskType, AugSniperOverlay_UnregisterTaskType),
    ENGINEHUB_ROW(G36SniperOverlay_RegisterTaskType, G36SniperOverlay_UnregisterTaskType),
    ENGINEHUB_ROW(G11SniperOverlay_RegisterTaskType, G11SniperOverlay_UnregisterTaskType),
    ENGINEHUB_ROW(Psg1SniperOverlay_RegisterTaskType, Psg1SniperOverlay_UnregisterTaskType),
    ENGINEHUB_ROW(DragunovSniperOverlay_RegisterTaskType, DragunovSniperOverlay_UnregisterTaskType),
    ENGINEHUB_ROW(LaserDesignatorOverlay_RegisterTaskType, LaserDesignatorOverlay_UnregisterTaskType),
    ENGINEHUB_ROW(Gun_RegisterTaskType, Gun_UnregisterTaskType),
    ENGINEHUB_ROW(GunShot_RegisterTaskTypes, GunShot_UnregisterTaskTypes),
    ENGINEHUB_ROW(GunCasing_RegisterTaskType, GunCasing_UnregisterTaskType),
    ENGINEHUB_ROW(ProjectileLauncher_RegisterTaskType, ProjectileLauncher_UnregisterTaskType),
    ENGINEHUB_ROW(Grenade_RegisterTaskTypes, Grenade_UnregisterTaskTypes),
    ENGINEHUB_ROW(ImpactGrenade_RegisterTaskTypes, ImpactGrenade_UnregisterTaskTypes),
    ENGINEHUB_ROW(Bomb_RegisterTaskType, Bomb_UnregisterTaskType),
    ENGINEHUB_ROW(C4Bomb_RegisterTaskTypes, C4Bomb_UnregisterTaskTypes),
    ENGINEHUB_ROW(C4Bomb_RegisterFireTypes, C4Bomb_UnregisterFireTypes),
    ENGINEHUB_ROW(Mine_RegisterTaskType, Mine_UnregisterTaskType),
    ENGINEHUB_ROW(ProximityMine_RegisterTaskTypes, ProximityMine_UnregisterTaskTypes),
    ENGINEHUB_ROW(StationaryGun_RegisterTaskType, StationaryGun_UnregisterTaskType),
    ENGINEHUB_ROW(BinocularOverlay_RegisterTaskType, BinocularOverlay_UnregisterTaskType),
    ENGINEHUB_ROW(Medipack_RegisterTaskType, Medipack_UnregisterTaskType),
    ENGINEHUB_ROW(AIStationaryGun_RegisterTaskType, AIStationaryGun_UnregisterTaskType),
    ENGINEHUB_ROW(AIStationaryGunHolder_RegisterTaskType, AIStationaryGunHolder_UnregisterTaskType),
    ENGINEHUB_ROW(Knife_RegisterTaskType, Knife_UnregisterTaskType),
    ENGINEHUB_ROW(LaserDesignator_RegisterTaskType, LaserDesignator_UnregisterTaskType),
    ENGINEHUB_ROW(FireMode_RegisterTaskType, FireMode_UnregisterTaskType),
    ENGINEHUB_ROW(LaserDot_RegisterTaskType, LaserDot_UnregisterTaskType),
    ENGINEHUB_ROW(LaserDotSwitch_RegisterTaskType, LaserDotSwitch_UnregisterTaskType),
    ENGINEHUB_ROW(ThermoSight_RegisterTaskType, ThermoSight_UnregisterTaskType),
    ENGINEHUB_ROW(OverlayHolder_RegisterTaskType, OverlayHolder_UnregisterTaskType),
    ENGINEHUB_ROW(PullPin_RegisterTaskType, PullPin_UnregisterTaskType),
    ENGINEHUB_ROW(AddAmmo_RegisterTaskType, AddAmmo_UnregisterTaskType),
    ENGINEHUB_ROW(AmmoPickup_RegisterTaskType, AmmoPickup_UnregisterTaskType),
    ENGINEHUB_ROW(GunPickup_RegisterTaskType, GunPickup_UnregisterTaskType),
    ENGINEHUB_ROW(GenericPickup_RegisterTaskType, GenericPickup_UnregisterTaskType),
    ENGINEHUB_ROW(Computer_RegisterTaskType, Computer_UnregisterTaskType),
    ENGINEHUB_ROW(ComputerTextItem_RegisterTaskType, ComputerTextItem_UnregisterTaskType),
    ENGINEHUB_ROW(ComputerButtonItem_RegisterTaskType, ComputerButtonItem_UnregisterTaskType),
    ENGINEHUB_ROW(ComputerMenu_RegisterTaskType, ComputerMenu_UnregisterTaskType),
    ENGINEHUB_ROW(ComputerMap_RegisterTaskType, ComputerMap_UnregisterTaskType),
    ENGINEHUB_ROW(ComputerObjectives_RegisterTaskType, ComputerObjectives_UnregisterTaskType),
    ENGINEHUB_ROW(ComputerLog_RegisterTaskType, ComputerLog_UnregisterTaskType),
    ENGINEHUB_ROW(ComputerHilight_RegisterTaskType, ComputerHilight_UnregisterTaskType),
    ENGINEHUB_ROW(ComputerObject_RegisterTaskType, ComputerObject_UnregisterTaskType),
    ENGINEHUB_ROW(DefineComputerObjective_RegisterTaskType, DefineComputerObjective_UnregisterTaskType),
    ENGINEHUB_ROW(DefineComputerLimit_RegisterTaskType, DefineComputerLimit_UnregisterTaskType),
    ENGINEHUB_ROW(ComputerPlanMenu_RegisterTaskType, ComputerPlanMenu_UnregisterTaskType),
    ENGINEHUB_ROW(ComputerSaveMenu_RegisterTaskTypes, ComputerSaveMenu_UnregisterTaskTypes),
    ENGINEHUB_ROW(ComputerPlan_RegisterTaskType, ComputerPlan_UnregisterTaskType),
    ENGINEHUB_ROW(DeathZone_RegisterTaskType, DeathZone_UnregisterTaskType),
};
// The Human types come before the player, remote and soldier types, and HumanView before them all.
// Blood_LoadResources has no undo in this table. The last two rows register nothing; they install
// the slots through which the session asks about bodies. They stand at the end because their
// callbacks work on humans and remote humans, whose types must be there first. The shop's
// callbacks get their humans from NetGameBodies_GetHuman, so NetShopBodies follows NetGameBodies.
// A further body type belongs above these two rows.
static const EngineHubRow startup_atGameHumans[] = {
    ENGINEHUB_ROW(HumanView_RegisterTaskType, HumanView_UnregisterTaskType),
    ENGINEHUB_ROW(Blood_LoadResources, nullptr),
    ENGINEHUB_ROW(Human_RegisterTaskTypes, Human_UnregisterTaskTypes),
    ENGINEHUB_ROW(HumanPlayerConfig_RegisterTaskTypes, HumanPlayerConfig_UnregisterTaskTypes),
    ENGINEHUB_ROW(HumanPlayer_RegisterTaskType, HumanPlayer_UnregisterTaskType),
    ENGINEHUB_ROW(HumanPlayerInput_RegisterTaskType, HumanPlayerInput_UnregisterTaskType),
    ENGINEHUB_ROW(HumanRemote_RegisterTaskType, HumanRemote_UnregisterTaskType),
    ENGINEHUB_ROW(HumanSoldier_RegisterTaskType, HumanSoldier_UnregisterTaskType),
    ENGINEHUB_ROW(NetGameBodies_ProvideSlots, NetGameBodies_WithdrawSlots),
    ENGINEHUB_ROW(NetShopBodies_ProvideSlots, NetShopBodies_WithdrawSlots),
};
// The small block of the soldiers' minds, after the humans they steer. PatrolPath stands before
// PatrolPathCommand, and HumanAI before its configuration types. It does not hold everything that
// concerns the AI: AIGraph is registered with the screens, AIDetection with the game block, the
// stationary guns' AI types with the weapons, GraphNode in the engine's own table, and CarAI with
// the vehicles in the next block. A change that touches the AI as a whole therefore has to look at
// all of these tables.
static const EngineHubRow startup_atGameAI[] = {
    ENGINEHUB_ROW(PatrolPath_RegisterTaskType, PatrolPath_UnregisterTaskType),
    ENGINEHUB_ROW(PatrolPathCommand_RegisterTaskType, PatrolPathCommand_UnregisterTaskType),
    ENGINEHUB_ROW(AISquad_RegisterTaskType, AISquad_UnregisterTaskType),
    ENGINEHUB_ROW(HumanAI_RegisterTaskType, HumanAI_UnregisterTaskType),
    ENGINEHUB_ROW(HumanAIConfig_RegisterTaskTypes, HumanAIConfig_UnregisterTaskTypes),
};
// The last block, so its registrations may look up whatever the earlier ones made. Wheel and Car
// each have a second row, ParsePhysicsObjType, directly after the type it serves; it has no undo,
// and it must not move above its type. Menus_ProvideSlots opens the menu part, ahead of
// MenuManager and the windows, boxes and buttons. The basic MenuItem and PushButton types are not
// here: they come with the engine. SpawnArea stands before SpawnPoint, and Elevator before its
// floor indicator.
static const EngineHubRow startup_atGameObjects[] = {
    ENGINEHUB_ROW(AmbientArea_RegisterTaskType, AmbientArea_UnregisterTaskType),
    ENGINEHUB_ROW(GlassContainer_RegisterTaskType, GlassContainer_UnregisterTaskType),
    ENGINEHUB_ROW(GlassShatter_RegisterTaskType, GlassShatter_UnregisterTaskType),
    ENGINEHUB_ROW(Glass_RegisterTaskType, Glass_UnregisterTaskType),
    ENGINEHUB_ROW(RadarDish_RegisterTaskType, RadarDish_UnregisterTaskType),
    ENGINEHUB_ROW(Building_RegisterTaskType, Building_UnregisterTaskType),
    ENGINEHUB_ROW(GenericTBA_RegisterTaskType, GenericTBA_UnregisterTaskType),
    ENGINEHUB_ROW(Door_RegisterTaskType, Door_UnregisterTaskType),
    ENGINEHUB_ROW(Switch_RegisterTaskType, Switch_UnregisterTaskType),
    ENGINEHUB_ROW(Drawer_RegisterTaskType, Drawer_UnregisterTaskType),
    ENGINEHUB_ROW(Terminal_RegisterTaskType, Terminal_UnregisterTaskType),
    ENGINEHUB_ROW(SCamera_RegisterTaskType, SCamera_UnregisterTaskType),
    ENGINEHUB_ROW(SCameraControl_RegisterTaskType, SCameraControl_UnregisterTaskType),
    ENGINEHUB_ROW(AlarmControl_RegisterTaskType, AlarmControl_UnregisterTaskType),
    ENGINEHUB_ROW(Ladder_RegisterTaskType, Ladder_UnregisterTaskType),
    ENGINEHUB_ROW(Fence_RegisterTaskType, Fence_UnregisterTaskType),
    ENGINEHUB_ROW(Wire_RegisterTaskType, Wire_UnregisterTaskType),
    ENGINEHUB_ROW(GenericPhysicsObj_RegisterTaskType, GenericPhysicsObj_UnregisterTaskType),
    ENGINEHUB_ROW(GenericPhysicsMagicObj_RegisterTaskType, GenericPhysicsMagicObj_UnregisterTaskType),
    ENGINEHUB_ROW(Elevator_RegisterTaskType, Elevator_UnregisterTaskType),
    ENGINEHUB_ROW(Lift_RegisterTaskType, Lift_UnregisterTaskType),
    ENGINEHUB_ROW(ElevatorFloorIndicator_RegisterTaskType, ElevatorFloorIndicator_UnregisterTaskType),
    ENGINEHUB_ROW(ExplodeMagicObj_RegisterTaskType, ExplodeMagicObj_UnregisterTaskType),
    ENGINEHUB_ROW(SimpointObjGenerator_RegisterTaskType, SimpointObjGenerator_UnregisterTaskType),
    ENGINEHUB_ROW(Generator_RegisterTaskType, Generator_UnregisterTaskType),
    ENGINEHUB_ROW(Radio_RegisterTaskType, Radio_UnregisterTaskType),
    ENGINEHUB_ROW(MineField_RegisterTaskType, MineField_UnregisterTaskType),
    ENGINEHUB_ROW(AlarmLight_RegisterTaskType, AlarmLight_UnregisterTaskType),
    ENGINEHUB_ROW(RotatingObject_RegisterTaskType, RotatingObject_UnregisterTaskType),
    ENGINEHUB_ROW(PlaceExplosiveTBA_RegisterTaskType, PlaceExplosiveTBA_UnregisterTaskType),
    ENGINEHUB_ROW(SoundGenerator_RegisterTaskType, SoundGenerator_UnregisterTaskType),
    ENGINEHUB_ROW(ConveyorBelt_RegisterTaskType, ConveyorBelt_UnregisterTaskType),
    ENGINEHUB_ROW(SpawnArea_RegisterTaskType, SpawnArea_UnregisterTaskType),
    ENGINEHUB_ROW(SpawnPoint_RegisterTaskType, SpawnPoint_UnregisterTaskType),
    ENGINEHUB_ROW(GunShotEffect_RegisterTaskType, GunShotEffect_UnregisterTaskType),
    ENGINEHUB_ROW(Smoke_RegisterTaskType, Smoke_UnregisterTaskType),
    ENGINEHUB_ROW(EnvironmentSound_RegisterTaskType, EnvironmentSound_UnregisterTaskType),
    ENGINEHUB_ROW(RainEffect_RegisterTaskType, RainEffect_UnregisterTaskType),
    ENGINEHUB_ROW(MosquitoSwarm_RegisterTaskType, MosquitoSwarm_UnregisterTaskType),
    ENGINEHUB_ROW(BirdFlock_RegisterTaskType, BirdFlock_UnregisterTaskType),
    ENGINEHUB_ROW(Rudder_RegisterTaskType, Rudder_UnregisterTaskType),
    ENGINEHUB_ROW(Hatch_RegisterTaskType, Hatch_UnregisterTaskType),
    ENGINEHUB_ROW(Gear_RegisterTaskType, Gear_UnregisterTaskType),
    ENGINEHUB_ROW(CockpitShield_RegisterTaskType, CockpitShield_UnregisterTaskType),
    ENGINEHUB_ROW(Plane_RegisterTaskType, Plane_UnregisterTaskType),
    ENGINEHUB_ROW(Heli_RegisterTaskType, Heli_UnregisterTaskType),
    ENGINEHUB_ROW(Wheel_RegisterTaskType, Wheel_UnregisterTaskType),
    ENGINEHUB_ROW(Wheel_ParsePhysicsObjType, nullptr),
    ENGINEHUB_ROW(Car_RegisterTaskType, Car_UnregisterTaskType),
    ENGINEHUB_ROW(Car_ParsePhysicsObjType, nullptr),
    ENGINEHUB_ROW(Rotor_RegisterTaskType, Rotor_UnregisterTaskType),
    ENGINEHUB_ROW(Afterburner_RegisterTaskType, Afterburner_UnregisterTaskType),
    ENGINEHUB_ROW(Train_RegisterTaskType, Train_UnregisterTaskType),
    ENGINEHUB_ROW(Missile_RegisterTaskType, Missile_UnregisterTaskType),
    ENGINEHUB_ROW(HitZone_RegisterTaskType, HitZone_UnregisterTaskType),
    ENGINEHUB_ROW(RocketPod_RegisterTaskType, RocketPod_UnregisterTaskType),
    ENGINEHUB_ROW(HeliDoor_RegisterTaskType, HeliDoor_UnregisterTaskType),
    ENGINEHUB_ROW(HeliWheel_RegisterTaskType, HeliWheel_UnregisterTaskType),
    ENGINEHUB_ROW(CarDoor_RegisterTaskType, CarDoor_UnregisterTaskType),
    ENGINEHUB_ROW(CarAI_RegisterTaskType, CarAI_UnregisterTaskType),
    ENGINEHUB_ROW(ConditionalSound_RegisterTaskType, ConditionalSound_UnregisterTaskType),
    ENGINEHUB_ROW(Menus_ProvideSlots, Menus_WithdrawSlots),
    ENGINEHUB_ROW(MenuManager_RegisterTaskType, MenuManager_UnregisterTaskType),
    ENGINEHUB_ROW(Cursor_RegisterTaskType, Cursor_UnregisterTaskType),
    ENGINEHUB_ROW(MenuWindow_RegisterTaskType, MenuWindow_UnregisterTaskType),
    ENGINEHUB_ROW(ControlsMenu_RegisterTaskType, ControlsMenu_UnregisterTaskType),
    ENGINEHUB_ROW(ModelViewBox_RegisterTaskType, ModelViewBox_UnregisterTaskType),
    ENGINEHUB_ROW(MenuFrame_RegisterTaskType, MenuFrame_UnregisterTaskType),
    ENGINEHUB_ROW(MenuScreen_RegisterTaskType, MenuScreen_UnregisterTaskType),
    ENGINEHUB_ROW(MenuButton_RegisterTaskType, MenuButton_UnregisterTaskType),
    ENGINEHUB_ROW(MenuText_RegisterTaskTypes, MenuText_UnregisterTaskTypes),
    ENGINEHUB_ROW(SlideBar_RegisterTaskType, SlideBar_UnregisterTaskType),
    ENGINEHUB_ROW(ListBox_RegisterTaskType, ListBox_UnregisterTaskType),
    ENGINEHUB_ROW(ToggleBox_RegisterTaskType, ToggleBox_UnregisterTaskType),
    ENGINEHUB_ROW(InputBox_RegisterTaskType, InputBox_UnregisterTaskType),
    ENGINEHUB_ROW(AsciiBox_RegisterTaskType, AsciiBox_UnregisterTaskType),
    ENGINEHUB_ROW(ScrollListBox_RegisterTaskType, ScrollListBox_UnregisterTaskType),
    ENGINEHUB_ROW(PictureBox_RegisterTaskType, PictureBox_UnregisterTaskType),
    ENGINEHUB_ROW(TextBox_RegisterTaskType, TextBox_UnregisterTaskType),
    ENGINEHUB_ROW(TypeWriterBox_RegisterTaskType, TypeWriterBox_UnregisterTaskType),
    ENGINEHUB_ROW(DialogWindow_RegisterTaskType, DialogWindow_UnregisterTaskType),
    ENGINEHUB_ROW(BackgroundFX_RegisterTaskType, BackgroundFX_UnregisterTaskType),
    ENGINEHUB_ROW(MenuLoader_RegisterTaskType, MenuLoader_UnregisterTaskType),
    ENGINEHUB_ROW(ColumnView_RegisterTaskType, ColumnView_UnregisterTaskType),
    ENGINEHUB_ROW(ColumnViewColumn_RegisterTaskType, ColumnViewColumn_UnregisterTaskType),
    ENGINEHUB_ROW(MenuStatsScreen_RegisterTaskType, MenuStatsScreen_UnregisterTaskType),
};

// The eight game blocks carry the same hub name because together they are the one hub
// Game_RegisterAllTaskTypes. The name therefore cannot tell one block from another; code that must
// pick a block has to go by its place in Startup_tGameHub. The tables have no closing marker row,
// so the macro is handed the array itself.
static const EngineHub startup_tGameEngine = ENGINEHUB("Game_RegisterAllTaskTypes", startup_atGameEngine);
// Second in the game hub's order, directly after the engine, so the rows of this block can count
// on engine types but on no other type of the game.
static const EngineHub startup_tGameScreens = ENGINEHUB("Game_RegisterAllTaskTypes", startup_atGameScreens);
// Comes after the screens: by the time the Game and Flow types are registered, the mission natives
// and the HUD screens already exist.
static const EngineHub startup_tGameGame = ENGINEHUB("Game_RegisterAllTaskTypes", startup_atGameGame);
// Follows the options natives of the block above, and so NetManager and the server types are
// registered after the server's configuration natives.
static const EngineHub startup_tGameNetwork = ENGINEHUB("Game_RegisterAllTaskTypes", startup_atGameNetwork);
// The largest of the blocks before the humans. The weapon parameter types are made inside it, by a
// row that belongs to the hub itself.
static const EngineHub startup_tGameWeapons = ENGINEHUB("Game_RegisterAllTaskTypes", startup_atGameWeapons);
// After the weapons, so that a human type may look up weapon types when it is registered. The body
// slots are installed and withdrawn as part of this block.
static const EngineHub startup_tGameHumans = ENGINEHUB("Game_RegisterAllTaskTypes", startup_atGameHumans);
// Kept apart from the humans although it is short, so that the hub can remove the two at different
// points.
static const EngineHub startup_tGameAI = ENGINEHUB("Game_RegisterAllTaskTypes", startup_atGameAI);
// Registered last. A block added to the game needs a table, a hub like this one, an entry in
// Startup_tGameHub and one in Startup_apHubs.
static const EngineHub startup_tGameObjects = ENGINEHUB("Game_RegisterAllTaskTypes", startup_atGameObjects);
// The order of the entries is the order of registration, and the place of an entry also tells the
// hub which block it is, so entries must not be swapped. standins.cpp passes the address to
// Game_SetRegistrationHub before it calls Game_RegisterAllTaskTypes; at that moment even the
// memory system has not been started by these tables, since Mem_Init is reached through the first
// block. The object is constant and not static: it needs its extern declaration in startup.h, as a
// constant at file scope is otherwise private to its file in C++. The inner braces fill the array
// inside the structure.
const GameHub Startup_tGameHub = {{&startup_tGameEngine, &startup_tGameScreens, &startup_tGameGame,
                                   &startup_tGameNetwork, &startup_tGameWeapons, &startup_tGameHumans,
                                   &startup_tGameAI, &startup_tGameObjects}};

// Run forwards once by Engine_InitSystems. The rows have no stop functions, so stopping this hub
// would undo nothing; the way back is the separate table of the next hub.
static const EngineHub startup_tInitSystems = ENGINEHUB("Engine_InitSystems", startup_atInitSystems);
// A hub whose start functions are exits. It is run like a start, from its first row to its last,
// which is why its table is written in the order of the shut-down and does not have to be read
// backwards.
static const EngineHub startup_tShutdownSystems = ENGINEHUB("Engine_ShutdownSystems", startup_atShutdownSystems);
// Three steps, of which the first runs startup_tInitSystems. The script layer and the task system
// come after it because they may then use memory, files and the warning log.
static const EngineHub startup_tStartup = ENGINEHUB("Engine_Startup", startup_atStartup);
// Reached as the stop function of the first row in startup_atSystemTaskTypes, not as the stop of
// startup_tStartup.
static const EngineHub startup_tShutdown = ENGINEHUB("Engine_Shutdown", startup_atShutdown);
// The innermost of the registration hubs. It is started by the first row of the render types and
// stopped through the same row.
static const EngineHub startup_tWorldCore = ENGINEHUB("World_RegisterCoreTypes", startup_atWorldCore);
// Started by the second row of the system task types, right after Engine_Startup, so the display,
// the texture and the render queue rows of the systems have already run.
static const EngineHub startup_tRenderTypes = ENGINEHUB("RenderTypes_RegisterTaskTypes", startup_atRenderTypes);
// The hub in which the systems' start and the registrations meet: its first row runs functions of
// startup_tStartup, the others register types.
static const EngineHub startup_tSystemTaskTypes =
    ENGINEHUB("Engine_RegisterSystemTaskTypes", startup_atSystemTaskTypes);
// Named after its register function, like the other registration hubs; the same record serves
// Engine_UnregisterCoreTypes, so both directions go under this one name.
static const EngineHub startup_tCoreTypes = ENGINEHUB("Engine_RegisterCoreTypes", startup_atCoreTypes);
// The outermost hub of the engine. The game uses it through the single row of
// startup_atGameEngine.
static const EngineHub startup_tAllTaskTypes = ENGINEHUB("Engine_RegisterAllTaskTypes", startup_atAllTaskTypes);

// Lists all seventeen hubs of this file, the nine of the engine and the eight blocks of the game,
// so that the tables can be looked through from outside. It is not a list to run: the second entry
// shuts the systems down, and most hubs are also started by a row of another, so
// startup_tInitSystems would run again through startup_tStartup. STARTUP_HUBS has to match the
// number of entries. Were it larger, the places left over would be null; were it smaller, the file
// would not compile. A new hub therefore means a change here and in the header.
const EngineHub* const Startup_apHubs[STARTUP_HUBS] = {
    &startup_tInitSystems,     &startup_tShutdownSystems, &startup_tStartup,
    &startup_tShutdown,        &startup_tWorldCore,       &startup_tRenderTypes,
    &startup_tSystemTaskTypes, &startup_tCoreTypes,       &startup_tAllTaskTypes,    &startup_tGameEngine,
    &startup_tGameScreens,     &startup_tGameGame,        &startup_tGameNetwork,     &startup_tGameWeapons,
    &startup_tGameHumans,      &startup_tGameAI,          &startup_tGameObjects,
};

// Called by the first row of startup_atStartup. The four functions from here to Engine_Shutdown
// use EngineHub_Run, since their tables go one way and have no stop functions; the pairs below use
// Start and Stop on one shared table.
void Engine_InitSystems(void) { EngineHub_Run(&startup_tInitSystems); }
// Called by the last row of startup_atShutdown. After it the files and the memory system are
// closed, so nothing that allocates or logs may follow.
void Engine_ShutdownSystems(void) { EngineHub_Run(&startup_tShutdownSystems); }
// Nobody has to call this ahead of the registration: it is the first row of
// startup_atSystemTaskTypes, so the systems come up on the way into the first registration. A
// second call from elsewhere would start every system again, as nothing here checks for it.
void Engine_Startup(void) { EngineHub_Run(&startup_tStartup); }
// The stop function beside Engine_Startup in startup_atSystemTaskTypes. The type removals that
// still need the task system must have run before it.
void Engine_Shutdown(void) { EngineHub_Run(&startup_tShutdown); }
// Called by the first row of startup_atRenderTypes. The tables name this function and its
// neighbours long before they are defined here, which works because the included headers declare
// them.
void World_RegisterCoreTypes(void) { EngineHub_Start(&startup_tWorldCore); }
// Calls the second function of the rows that have one. World_InitObjectLinks has null there and is
// passed over in the undo.
void World_UnregisterCoreTypes(void) { EngineHub_Stop(&startup_tWorldCore); }
// Brings the world core with it through its first row, so a caller must not start the world core
// separately as well.
void RenderTypes_RegisterTaskTypes(void) { EngineHub_Start(&startup_tRenderTypes); }
// The world core goes down with this call, by the same first row that started it.
void RenderTypes_UnregisterTaskTypes(void) { EngineHub_Stop(&startup_tRenderTypes); }
// The deepest call that still starts the engine: from here the path leads through Engine_Startup
// to Engine_InitSystems, and from there back up to the render types and the sound definitions.
void Engine_RegisterSystemTaskTypes(void) { EngineHub_Start(&startup_tSystemTaskTypes); }
// More than its name says: as Engine_Shutdown is the undo of the first row, this call also ends
// the task system, the scripts and all the systems.
void Engine_UnregisterSystemTaskTypes(void) { EngineHub_Stop(&startup_tSystemTaskTypes); }
// Second link of the chain, called by the first row of startup_atAllTaskTypes; it adds the state
// events and the animation trigger natives to what the system task types have set up.
void Engine_RegisterCoreTypes(void) { EngineHub_Start(&startup_tCoreTypes); }
// Frees the animation triggers and the state events and, through its first row, also reaches the
// engine's shut-down.
void Engine_UnregisterCoreTypes(void) { EngineHub_Stop(&startup_tCoreTypes); }
// The entrance to the engine for the game's hub. One call runs down five levels: all task types,
// core types, system task types, Engine_Startup, Engine_InitSystems. The first real work is
// therefore the error handlers' row of startup_atInitSystems, and the Particle2D type is
// registered only when all of those levels have returned.
void Engine_RegisterAllTaskTypes(void) { EngineHub_Start(&startup_tAllTaskTypes); }
// The way out for the whole engine. It must run after the game's own types have been removed,
// since their unregister functions still need the task system and the memory that this call ends.
void Engine_UnregisterAllTaskTypes(void) { EngineHub_Stop(&startup_tAllTaskTypes); }
