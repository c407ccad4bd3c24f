// Loading a map as the current one, with the status panel's lines. Kept
// apart from the file format so that tools can write maps without the
// window layer.
#include <utility>

#include "platform/console_writer.h"
#include "platform/files.h"
#include "platform/window.h"
#include "status/status_panel.h"
#include "world/map_file.h"

namespace cme {

MapLoadResult LoadCubeMap(const std::string& name, CubeMap& map, StartPosition& start,
                          Camera& camera, const BeforeReplace& before) {
  CubeMap loaded;
  StartPosition loadedStart;
  switch (ReadMapFile(name, loaded, loadedStart)) {
    case MapFileStatus::Ok:
      break;
    case MapFileStatus::Empty:
      // An empty file is no map; it is removed so that it does not linger.
      DeleteFile(name);
      [[fallthrough]];
    case MapFileStatus::Missing:
    case MapFileStatus::Unreadable:
      PrintAt(INFO_ATTR, 15, 1, "Error leyendo mapa");
      WaitForKey();
      return LoadUnreadable;
    case MapFileStatus::NotCubeMap:
    case MapFileStatus::BadBounds:
    case MapFileStatus::NoMemory:
      PrintAt(INFO_ATTR, 16, 1, "Mapa incorrecto");
      WaitForKey();
      return LoadNotCubeMap;
  }

  if (before.run != nullptr && !before.run(before.owner)) return LoadKept;
  start = loadedStart;
  camera.x = static_cast<float>(start.originX);
  camera.y = static_cast<float>(start.originY);
  camera.z = static_cast<float>(start.originZ);
  camera.pan = static_cast<float>(start.pan);
  camera.tilt = static_cast<float>(start.tilt);
  camera.roll = static_cast<float>(start.roll);
  map = std::move(loaded);
  writeMapInfo(map.maxX, map.maxY, map.maxZ, start);
  return LoadOk;
}

}  // namespace cme
