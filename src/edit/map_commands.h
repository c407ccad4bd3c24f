#pragma once
// The map file commands of the frame loop: F1 new map, F2 load, F3 save,
// with their prompts on the window's text channel; the load of the default
// map at start-up; and what a load or a new map means for the camera and the
// status panel.
#include <string>

#include "camera/camera.h"
#include "world/cube_map.h"
#include "world/map_file.h"

namespace cme {

// The name shown (window title, overlay) for a map made with F1 and never
// saved, which has no file name yet.
constexpr const char* NEW_MAP_NAME = "new map";

enum class MapEvent { MadeNew, Loaded, Saved };

// The caller's part in the commands (the editor keeps its undo history, the
// window title and unsaved work there); either may be left empty.
struct MapCommandHooks {
  // Runs once F1 or F2 is certain to replace the current map, just before;
  // false keeps the current map and ends the command.
  BeforeReplace beforeReplace;
  // Runs after F1 made a new map, F2 loaded one or F3 saved it; `name` is
  // the file's name as used (empty for a new map).
  void (*after)(void* owner, MapEvent event, const std::string& name) = nullptr;
  void* owner = nullptr;
};

// What the map commands work on. `typedName` is the file name last typed at
// the load or save prompt, shared by both.
struct MapDocument {
  CubeMap& map;
  StartPosition& start;
  Camera& camera;
  std::string& typedName;
  MapCommandHooks hooks = {};
};

// How much of the start position the camera takes: a new map moves it to
// the start point and leaves its angles; a loaded map turns it too.
enum class StartPlacement { PointOnly, PointAndAngles };

// Puts the camera at the start point (and, with PointAndAngles, to the start
// angles); its velocities are left as they are. The one place that moves
// the camera to a map's start.
void PutCameraAtStart(Camera& camera, const StartPosition& start, StartPlacement placement);

// Loads the named map file (name used unchanged) as the current map
// (LoadCubeMap). On LoadOk the camera goes to the new start position and
// angles (not its velocities) and the map information rows of the status
// panel are written. Otherwise nothing of the program changes: "Error
// leyendo mapa" (row 15) for a missing, empty or unreadable file, or "Mapa
// incorrecto" (row 16) for a file that is no cube map, whose bounds are
// refused or whose grid the memory cannot hold, goes to the panel and a key
// is awaited.
MapLoadResult LoadMapAsCurrent(const std::string& name, CubeMap& map, StartPosition& start,
                               Camera& camera, const BeforeReplace& before = {});

// The name to use for a typed name: ".cbm" appended when it holds no "."
// anywhere, otherwise the name as typed.
std::string appendMapExtension(const std::string& typedName);

// First step of every frame: tests F1, F2, F3 in that order with IsKeyHeld
// and runs each held command (so one frame may run several). A prompt holds
// the frame until its line is entered or cancelled; a cancelled prompt ends
// its command with nothing changed. No command ends the program: a failed
// load or save is reported on the text channel, a key is awaited and the
// editor goes on with the map it had.
void runMapFileCommands(const MapDocument& doc);

// The three commands, as run by runMapFileCommands.
void NewMapCommand(const MapDocument& doc);
void LoadMapCommand(const MapDocument& doc);
void SaveMapCommand(const MapDocument& doc);

// Start-up: loads the default map (name used unchanged). When it cannot be
// loaded, "I cannot load NAME " goes to the text channel after the loader's
// own panel line and key, a second key is awaited, and false is returned:
// the program must then end with status 0.
bool LoadDefaultMap(const std::string& name, const MapDocument& doc);

}  // namespace cme
