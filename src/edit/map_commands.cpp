/*
 * Makes, loads and saves the map in answer to F1, F2 and F3, and loads the default map at
 * start-up. Each key command gathers its input at prompts first, so cancelling there leaves the
 * document untouched. Both loads go through LoadMapAsCurrent, which replaces the map, restarts the
 * history and moves the camera in that order; its callers add their own message and, for F2, the
 * after hook.
 */
#include "edit/map_commands.h"

#include "platform/files.h"
#include "platform/keys.h"
#include "platform/window.h"
#include "world/map_file.h"

namespace cme {
namespace {

// One bound from its prompt; false when the prompt was cancelled.
bool ReadBound(const char* prompt, std::int64_t& bound) {
  std::int64_t value = 0;
  if (TextReadInteger(prompt, true, value) == TextEntry::Cancelled) return false;
  // An entered 0 means DEFAULT_BOUND. Other values pass unchanged, and MapBoundsAllowed judges
  // their range later.
  bound = value == 0 ? DEFAULT_BOUND : value;
  return true;
}

// A file name from its prompt into the shared name; false when the prompt
// was cancelled (the name then stays as it was) or the name is empty.
bool ReadMapName(const char* prompt, std::string& typedName) {
  TextClear();
  std::string name;
  if (TextReadLine(prompt, name) == TextEntry::Cancelled) return false;
  // An empty line is stored too, so it wipes the remembered name even though the command then
  // ends.
  typedName = name;
  return !typedName.empty();
}

void After(const MapCommandTarget& target, MapEvent event, const std::string& name) {
  if (target.hooks.after) target.hooks.after(event, name);
}

// Why a name that exists could not be read, in the file layer's words; empty
// for a missing or empty file and for the other outcomes.
std::string UnreadableReason(MapFileStatus status) {
  switch (status) {
    case MapFileStatus::Folder: return FileReadProblem(FileReadStatus::Folder);
    case MapFileStatus::NoPermission: return FileReadProblem(FileReadStatus::NoPermission);
    case MapFileStatus::NotRegular: return FileReadProblem(FileReadStatus::NotRegular);
    case MapFileStatus::Unreadable: return FileReadProblem(FileReadStatus::Unreadable);
    default: return std::string();
  }
}

}  // namespace

MapLoadResult LoadMapAsCurrent(const std::string& name, const MapCommandTarget& target,
                               MapFileStatus* why) {
  MapDocument& document = target.document;
  const MapLoadResult result =
      LoadCubeMap(name, document.map, document.start, target.hooks.beforeReplace, why);
  switch (result) {
    case LoadOk:
      // The grid and start are already the new ones here. A grid copy still under way would make
      // StartNewHistory abort, so it must have ended before the replacement; beforeReplace is the
      // last chance for that.
      StartNewHistory(document, name);
      PutCameraAtStart(target.camera, document.start, StartPlacement::PointAndAngles);
      if (target.panel.mapInfo != nullptr) target.panel.mapInfo(document.map, document.start);
      break;
    case LoadKept:
      break;
    case LoadUnreadable:
    case LoadNotCubeMap:
      if (target.panel.loadError != nullptr) target.panel.loadError(result);
      WaitForKey();
      break;
  }
  return result;
}

std::string LoadFailureMessage(const std::string& name, MapFileStatus status) {
  const std::string reason = UnreadableReason(status);
  if (!reason.empty()) return "Could not load " + name + ": " + reason;
  switch (status) {
    case MapFileStatus::Missing:
    case MapFileStatus::Empty:
      return "File not found ";
    default:
      return "Not a valid cube map file ";
  }
}

std::string appendMapExtension(const std::string& typedName) {
  // The dot may stand anywhere: "house" becomes "house.cbm", but "house.vox" and "../house" stay
  // as typed.
  if (typedName.find('.') != std::string::npos) return typedName;
  return typedName + ".cbm";
}

void NewMapCommand(const MapCommandTarget& target) {
  std::int64_t maxX = 0, maxY = 0, maxZ = 0;
  if (!ReadBound("Enter map X dimension (15): ", maxX)) return;
  if (!ReadBound("Enter map Y dimension (15): ", maxY)) return;
  if (!ReadBound("Enter map Z dimension (15): ", maxZ)) return;
  const std::string bounds =
      std::to_string(maxX) + ", " + std::to_string(maxY) + ", " + std::to_string(maxZ);
  if (!MapBoundsAllowed(maxX, maxY, maxZ)) {
    TextWriteLine("Cannot make a map with bounds " + bounds + ": each bound must be 0 to " +
                  std::to_string(MAX_MAP_BOUND) + " and the map at most " +
                  std::to_string(MAX_MAP_CELLS) + " cells ");
    WaitForKey();
    return;
  }
  const BeforeReplace& before = target.hooks.beforeReplace;
  // Asked after the bounds are accepted, so a refused size does not run the hook, and before
  // ResizeCubeMap works on the grid. The resize can still fail after a yes.
  if (before && !before()) return;
  MapDocument& document = target.document;
  if (!ResizeCubeMap(document.map, maxX, maxY, maxZ)) {
    TextWriteLine("Cannot make a map with bounds " + bounds + ": not enough memory ");
    WaitForKey();
    return;
  }
  NewMap(document.map, document.start);
  // NewMap has to come first, since the new history counts the map as it stands at this point as
  // saved.
  StartNewHistory(document, std::string());
  PutCameraAtStart(target.camera, document.start, StartPlacement::PointOnly);
  After(target, MapEvent::MadeNew, std::string());
}

void LoadMapCommand(const MapCommandTarget& target) {
  if (!ReadMapName("Enter cube map file to load: ", target.typedName)) return;
  const std::string name = appendMapExtension(target.typedName);
  MapFileStatus status = MapFileStatus::Ok;
  switch (LoadMapAsCurrent(name, target, &status)) {
    case LoadOk:
      After(target, MapEvent::Loaded, name);
      return;
    case LoadKept:
      return;
    case LoadUnreadable:
    case LoadNotCubeMap:
      TextWriteLine(LoadFailureMessage(name, status));
      break;
  }
  // This is the second key of a failed load: LoadMapAsCurrent already awaited one after its panel
  // line.
  WaitForKey();
}

void SaveMapCommand(const MapCommandTarget& target) {
  if (!ReadMapName("Enter file name: ", target.typedName)) return;
  const std::string name = appendMapExtension(target.typedName);
  std::string error;
  if (!SaveCubeMap(name, target.document.map, target.document.start, error)) {
    TextWriteLine("Could not save " + name + ": " + error);
    WaitForKey();
    return;
  }
  // Reached only when SaveCubeMap succeeded, so a failed save leaves the document's name and its
  // unsaved state as they were.
  MarkDocumentSaved(target.document, name);
  After(target, MapEvent::Saved, name);
}

void runMapFileCommands(const MapCommandTarget& target) {
  // Each key is read when its turn comes, after the prompts of earlier commands have closed. With
  // F1 and F3 both held, the map saved is the new one.
  if (IsKeyHeld(SC_F1) != 0) NewMapCommand(target);
  if (IsKeyHeld(SC_F2) != 0) LoadMapCommand(target);
  if (IsKeyHeld(SC_F3) != 0) SaveMapCommand(target);
}

bool LoadDefaultMap(const std::string& name, const MapCommandTarget& target) {
  MapFileStatus status = MapFileStatus::Ok;
  // Any result but LoadOk counts as a failure here, LoadKept included. The after hook is not run
  // for the default map.
  if (LoadMapAsCurrent(name, target, &status) == LoadOk) return true;
  const std::string reason = UnreadableReason(status);
  TextWriteLine(reason.empty() ? "I cannot load " + name + " "
                               : "I cannot load " + name + ": " + reason);
  WaitForKey();
  return false;
}

}  // namespace cme
