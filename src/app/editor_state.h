#pragma once
// The editor's state: one instance of each record, owned by the main
// procedure and handed to each step by reference.
#include <cstdint>
#include <string>

#include "app/frame_counter.h"
#include "app/unsaved_work.h"
#include "camera/camera.h"
#include "edit/edit_commands.h"
#include "edit/map_commands.h"
#include "edit/map_document.h"
#include "render/info_overlay.h"
#include "render/texture_library.h"
#include "world/cube_map.h"

namespace cme {

constexpr std::int64_t WINDOW_WIDTH = 1024;
constexpr std::int64_t WINDOW_HEIGHT = 768;
constexpr const char* DEFAULT_MAP_FILE = "Mudhaven.cbm";

struct EditorState {
  // The map, its start position, its file name and its undo history.
  MapDocument document;
  Camera camera;
  MouseLook mouse;
  TrigTables trig;
  TextureTable textures;
  FaceClipboard clipboard;
  std::int64_t selectedFace = 0;
  FrameCounter frames;
  PixelPoint windowCentre;
  // The map opened at start-up: the one named on the command line, or the
  // default map.
  std::string mapFile = DEFAULT_MAP_FILE;
  // The map file name last typed for loading or saving.
  std::string typedMapName;

  // The map commands' hooks and panel steps, made once at start-up.
  MapCommandHooks mapHooks;
  // The recovery file (RecoveryFileName), and whether an autosave wrote it
  // since the map got its name.
  std::string recoveryName;
  bool recoveryWritten = false;
  // The window title as last set, and the map name and unsaved mark it
  // shows: it is made again when the document's differ.
  std::string title;
  std::string titleName;
  bool titleUnsaved = false;
  bool titleShown = false;
  AutosaveTimer autosaveTimer;
  Autosaver autosaver;
  // What to print on standard error once the terminal is restored at exit.
  std::string exitNote;
  // The information overlay: shown (F4 switches it) and its drawn text.
  bool overlayShown = true;
  OverlayCache overlay;
  // A notice for the overlay's last line: where unsaved changes were kept
  // when F1 or F2 replaced the map; it stands until the next F1 or F2 or
  // until the new map has changes.
  std::string notice;
};

// Runs the editor from start-up to the end of the frame loop and gives the
// exit status. Before it returns, unsaved changes are written to the
// recovery file and `exitNote` says where (or why that failed).
int RunEditor(EditorState& state);

// The two halves of RunEditor, for measuring a frame of the editor as it
// runs. StartUp: everything the first frame needs; false when the program
// must end, with its exit status in `status`. RunFrame: one frame, from the
// commands to the presented image; false when Escape or a signal ends the
// program.
bool StartUp(EditorState& state, int& status);
bool RunFrame(EditorState& state);

// Start of editing the map just loaded from `mapName`: a new history, the
// title made ready, the autosave's worker started. Called by start-up.
void BeginEditing(EditorState& state, const std::string& mapName);

// From now on the map is the one loaded from or saved to `name` (empty: a
// new map): the title and the recovery file follow it, and no autosave is
// due until it changes.
void AdoptMapName(EditorState& state, const std::string& name);

// The map commands of a frame (F1, F2, F3) with the editor's part: the open
// stroke is closed first; unsaved changes are kept in the recovery file
// before F1 or F2 replace the map; F1 and F2 start a new history, F3 marks
// the map saved and removes its recovery file.
void RunMapCommands(EditorState& state);

// The edit steps of a frame: undo or redo on Ctrl+Z, Ctrl+Y, Ctrl+Shift+Z,
// the stroke follows the edit keys, then the edit commands.
void RunEditCommands(EditorState& state);

// Once a frame after the edits: the window title, and an autosave started
// when one is due at clock time `now`.
void KeepTrackOfUnsavedWork(EditorState& state, double now);

// At the end of the program: closes the open stroke, waits for an autosave
// under way and, with unsaved changes, writes the recovery file; `exitNote`
// then says where the changes are kept, or why they could not be.
void KeepUnsavedWorkAtExit(EditorState& state);

}  // namespace cme
