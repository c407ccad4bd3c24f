#include "edit/map_commands.h"

#include "platform/console_writer.h"
#include "platform/keys.h"
#include "platform/window.h"
#include "status/status_panel.h"
#include "world/map_file.h"

namespace cme {
namespace {

// One bound from its prompt; false when the prompt was cancelled.
bool ReadBound(const char* prompt, std::int64_t& bound) {
  std::int64_t value = 0;
  if (TextReadInteger(prompt, true, value) == TextEntry::Cancelled) return false;
  bound = value == 0 ? DEFAULT_BOUND : value;
  return true;
}

// A file name from its prompt into the shared name; false when the prompt
// was cancelled (the name then stays as it was) or the name is empty.
bool ReadMapName(const char* prompt, std::string& typedName) {
  TextClear();
  std::string name;
  if (TextReadLine(prompt, name) == TextEntry::Cancelled) return false;
  typedName = name;
  return !typedName.empty();
}

void After(const MapDocument& doc, MapEvent event, const std::string& name) {
  if (doc.hooks.after != nullptr) doc.hooks.after(doc.hooks.owner, event, name);
}

}  // namespace

MapLoadResult LoadMapAsCurrent(const std::string& name, CubeMap& map, StartPosition& start,
                               Camera& camera, const BeforeReplace& before) {
  const MapLoadResult result = LoadCubeMap(name, map, start, before);
  switch (result) {
    case LoadOk:
      PutCameraAtStart(camera, start, StartPlacement::PointAndAngles);
      writeMapInfo(map.maxX, map.maxY, map.maxZ, start);
      break;
    case LoadKept:
      break;
    case LoadUnreadable:
      PrintAt(INFO_ATTR, 15, 1, "Error leyendo mapa");
      WaitForKey();
      break;
    case LoadNotCubeMap:
      PrintAt(INFO_ATTR, 16, 1, "Mapa incorrecto");
      WaitForKey();
      break;
  }
  return result;
}

std::string appendMapExtension(const std::string& typedName) {
  if (typedName.find('.') != std::string::npos) return typedName;
  return typedName + ".cbm";
}

void NewMapCommand(const MapDocument& doc) {
  std::int64_t maxX = 0, maxY = 0, maxZ = 0;
  if (!ReadBound("Enter map X dimension (15): ", maxX)) return;
  if (!ReadBound("Enter map Y dimension (15): ", maxY)) return;
  if (!ReadBound("Enter map Z dimension (15): ", maxZ)) return;
  const std::string bounds = intText(maxX) + ", " + intText(maxY) + ", " + intText(maxZ);
  if (!MapBoundsAllowed(maxX, maxY, maxZ)) {
    TextWriteLine("Cannot make a map with bounds " + bounds + ": each bound must be 0 to " +
                  intText(MAX_MAP_BOUND) + " and the map at most " + intText(MAX_MAP_CELLS) +
                  " cells ");
    WaitForKey();
    return;
  }
  const BeforeReplace& before = doc.hooks.beforeReplace;
  if (before.run != nullptr && !before.run(before.owner)) return;
  if (!ResizeCubeMap(doc.map, maxX, maxY, maxZ)) {
    TextWriteLine("Cannot make a map with bounds " + bounds + ": not enough memory ");
    WaitForKey();
    return;
  }
  NewMap(doc.map, doc.start);
  PutCameraAtStart(doc.camera, doc.start, StartPlacement::PointOnly);
  After(doc, MapEvent::MadeNew, std::string());
}

void LoadMapCommand(const MapDocument& doc) {
  if (!ReadMapName("Enter cube map file to load: ", doc.typedName)) return;
  const std::string name = appendMapExtension(doc.typedName);
  switch (LoadMapAsCurrent(name, doc.map, doc.start, doc.camera, doc.hooks.beforeReplace)) {
    case LoadOk:
      After(doc, MapEvent::Loaded, name);
      return;
    case LoadKept:
      return;
    case LoadUnreadable:
      TextWriteLine("File not found ");
      break;
    case LoadNotCubeMap:
      TextWriteLine("Not a valid cube map file ");
      break;
  }
  WaitForKey();
}

void SaveMapCommand(const MapDocument& doc) {
  if (!ReadMapName("Enter file name: ", doc.typedName)) return;
  const std::string name = appendMapExtension(doc.typedName);
  std::string error;
  if (!SaveCubeMap(name, doc.map, doc.start, error)) {
    TextWriteLine("Could not save " + name + ": " + error);
    WaitForKey();
    return;
  }
  After(doc, MapEvent::Saved, name);
}

void runMapFileCommands(const MapDocument& doc) {
  if (IsKeyHeld(SC_F1) != 0) NewMapCommand(doc);
  if (IsKeyHeld(SC_F2) != 0) LoadMapCommand(doc);
  if (IsKeyHeld(SC_F3) != 0) SaveMapCommand(doc);
}

bool LoadDefaultMap(const std::string& name, const MapDocument& doc) {
  if (LoadMapAsCurrent(name, doc.map, doc.start, doc.camera) == LoadOk) return true;
  TextWriteLine("I cannot load " + name + " ");
  WaitForKey();
  return false;
}

}  // namespace cme
