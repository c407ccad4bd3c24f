#pragma once
// The map file commands of the frame loop: F1 new map, F2 load, F3 save,
// with their prompts on the window's text channel; and the load of the
// default map at start-up.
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
