#pragma once
// The map file commands of the frame loop: F1 new map, F2 load, F3 save,
// with their prompts on the window's text channel; the load of the default
// map at start-up; and what a load or a new map means for the camera and the
// status panel.
#include <string>

#include <functional>

#include "camera/camera.h"
#include "camera/start_placement.h"
#include "edit/map_document.h"
#include "world/cube_map.h"
#include "world/map_file.h"

namespace cme {

enum class MapEvent { MadeNew, Loaded, Saved };

// The caller's part in the commands (the editor keeps its unsaved work
// there); either may be empty.
struct MapCommandHooks {
  // Runs once F1 or F2 is certain to replace the current map, just before;
  // false keeps the current map and ends the command.
  BeforeReplace beforeReplace;
  // Runs after F1 made a new map, F2 loaded one or F3 saved it; the name is
  // the file's name as used (empty for a new map).
  std::function<void(MapEvent event, const std::string& name)> after;
};

// What the map commands show on the status panel. The panel's writer lives
// in a room above them, so the program hands its steps down; a step left
// null shows nothing.
struct MapPanel {
  // The map information rows of a map just loaded.
  void (*mapInfo)(const CubeMap& map, const StartPosition& start) = nullptr;
  // The loader's error line of LoadUnreadable or LoadNotCubeMap.
  void (*loadError)(MapLoadResult result) = nullptr;
};

// What the map commands work on. `typedName` is the file name last typed at
// the load or save prompt, shared by both. A load or a new map starts the
// document's new history; a save marks it saved.
struct MapCommandTarget {
  MapDocument& document;
  Camera& camera;
  std::string& typedName;
  MapPanel panel = {};
  MapCommandHooks hooks = {};
};

// Loads the named map file (name used unchanged) as the current map
// (LoadCubeMap). On LoadOk the document has a new history under that name,
// the camera goes to the new start position and angles (not its
// velocities) and the panel's map information rows are written. Otherwise
// nothing of the program changes: the panel's error line for a missing,
// empty or unreadable file, or for a file that is no cube map, whose bounds
// are refused or whose grid the memory cannot hold, is written and a key is
// awaited. `why`, when given, gets the file's status (which tells the causes
// of LoadUnreadable apart).
MapLoadResult LoadMapAsCurrent(const std::string& name, const MapCommandTarget& target,
                               MapFileStatus* why = nullptr);

// What the window says after a load of `name` failed with this status,
// after the panel's own line: "File not found " for a missing or empty
// file, "Not a valid cube map file " for a file that is no cube map, and
// "Could not load NAME: REASON" for a name that cannot be read (a folder,
// a file the user may not read, a FIFO or device, a read error).
std::string LoadFailureMessage(const std::string& name, MapFileStatus status);

// The name to use for a typed name: ".cbm" appended when it holds no "."
// anywhere, otherwise the name as typed.
std::string appendMapExtension(const std::string& typedName);

// First step of every frame: tests F1, F2, F3 in that order with IsKeyHeld
// and runs each held command (so one frame may run several). A prompt holds
// the frame until its line is entered or cancelled; a cancelled prompt ends
// its command with nothing changed. No command ends the program: a failed
// load or save is reported on the text channel, a key is awaited and the
// editor goes on with the map it had.
void runMapFileCommands(const MapCommandTarget& target);

// The three commands, as run by runMapFileCommands.
void NewMapCommand(const MapCommandTarget& target);
void LoadMapCommand(const MapCommandTarget& target);
void SaveMapCommand(const MapCommandTarget& target);

// Start-up: loads the default map (name used unchanged). When it cannot be
// loaded, "I cannot load NAME " goes to the text channel after the loader's
// own panel line and key ("I cannot load NAME: REASON" when the name exists
// but cannot be read, as for LoadFailureMessage), a second key is awaited,
// and false is returned: the program must then end with status 0.
bool LoadDefaultMap(const std::string& name, const MapCommandTarget& target);

}  // namespace cme
