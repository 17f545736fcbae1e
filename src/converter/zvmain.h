// The converter library (libzarvelapi.so) turns authoring data (pictures, scripts, later
// textures, fonts, models, animations, sounds and resources) into the files the game loads. It
// is driven by converter scripts: texts in the engine's script language whose statements call
// commands (MakeTGA("a.tga", "b.tga");) and set settings (ConversionMode = ARGB8888;). A front
// end loads the library through the plain C face of zarvelapi.h and runs scripts by name or
// through a command line.
//
// Records:
// - The settings (zvsettings.h): one library-wide set of integers, each also a script variable
//   of the same name and most also a command-line option, so that the exported setters, the
//   command line and scripts all set the same value. The option table binds the names. Four
//   settings have stacks on which a writer saves a value and restores it before it returns.
// - The channels (zvreport.h): zvError counts and reports an error as the error level says,
//   zvMessage prints below the verbosity. Every module and the script system report through
//   them; a front end may take them over with callbacks.
// - The commands (zvcommands.h): the table of every command a script may call with its argument
//   count, and the list of converter modules. Each module registers its commands.
// - The image record (zvgfximage.h) that every picture is loaded into, and the target
//   (zvfile.h) that every file is written through: a temporary file renamed over the old one
//   only when complete, so a failed conversion never leaves a file that looks up to date.
//
// Life cycle: loading the library runs Zarvel_Init: the settings and channels get their values
// at start, the engine services start, the script system's output is routed into the channels,
// the constants, options and variables of the hub are registered, then the library's own
// commands and each module. The front end then sets callbacks, paths and settings in any order
// and runs scripts; settings keep what earlier scripts gave them, and the error count is never
// reset in between. Unloading runs Zarvel_ExitModules: the modules end in the reverse order,
// then the engine services.
//
// Layering: the modules that do the work (zvfile, zvgfximage, zvtga, zvscriptcomp, the image
// converter in image/ (palettes, grabbing and sprite files, pictures, outlines), the PC pixel
// formats in texture/ and the converters to come) include only the small headers zvreport.h,
// zvsettings.h and zvargs.h and each other's; the command line (zvcommandline), the command
// table and this hub include them, never the other way round. Everything runs on the caller's
// thread.
#pragma once

#define ZARVEL_LOGFILE "zarvel.log"

// Starts the engine services and every converter module; run when the library is loaded.
void Zarvel_Init(void);
// Ends them in the mirrored order; run when the library is unloaded.
void Zarvel_ExitModules(void);
