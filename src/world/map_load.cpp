// Loading a map file in place of the current map. Kept apart from the file
// format so that tools can write maps without deciding what a load replaces.
#include <utility>

#include "platform/files.h"
#include "world/map_file.h"

namespace cme {

MapLoadResult LoadCubeMap(const std::string& name, CubeMap& map, StartPosition& start,
                          const BeforeReplace& before, MapFileStatus* why) {
  CubeMap loaded;
  StartPosition loadedStart;
  const MapFileStatus status = ReadMapFile(name, loaded, loadedStart);
  if (why != nullptr) *why = status;
  switch (status) {
    case MapFileStatus::Ok:
      break;
    case MapFileStatus::Empty:
      // An empty file is no map; it is removed so that it does not linger.
      RemoveFile(name);
      [[fallthrough]];
    case MapFileStatus::Missing:
    case MapFileStatus::Folder:
    case MapFileStatus::NoPermission:
    case MapFileStatus::NotRegular:
    case MapFileStatus::Unreadable:
      return LoadUnreadable;
    case MapFileStatus::NotCubeMap:
    case MapFileStatus::BadBounds:
    case MapFileStatus::NoMemory:
      return LoadNotCubeMap;
  }

  if (before && !before()) return LoadKept;
  start = loadedStart;
  map = std::move(loaded);
  return LoadOk;
}

}  // namespace cme
