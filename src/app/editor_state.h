#pragma once
// The editor's state: one instance of each record, owned by the main
// procedure and handed to each step by reference.
#include <cstdint>
#include <string>
#include <vector>

#include "app/frame_counter.h"
#include "app/unsaved_work.h"
#include "camera/camera.h"
#include "edit/edit_commands.h"
#include "edit/map_commands.h"
#include "edit/map_document.h"
#include "edit/region_commands.h"
#include "render/info_overlay.h"
#include "platform/window_layout.h"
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
  // The region keys' selection (none after a new or loaded map) and what
  // Ctrl+K or Ctrl+X copied (kept across maps, as the face clipboard is).
  Selection selection;
  RegionClipboard regionClipboard;
  // The selection's solid cells, as the overlay shows them.
  SolidCellCount selectionCount;
  FrameCounter frames;
  // The window's centre in window units (mouse look rests the pointer
  // there) and the viewport as last set, both following the window's size.
  PixelPoint windowCentre;
  Viewport viewport;
  // The map opened at start-up: the one named on the command line, or the
  // default map.
  std::string mapFile = DEFAULT_MAP_FILE;
  // The map file name last typed for loading or saving.
  std::string typedMapName;

  // The map commands' hooks, made once when editing begins.
  MapCommandHooks mapHooks;
  // The map name the recovery files and the lock below belong to (the
  // document's name as AdoptMapName last took it up).
  std::string adoptedName;
  // Whose recovery files and lock the map's are (RecoveryIdentityOf), and
  // the lock this run holds on it.
  RecoveryIdentity recovery;
  MapLock lock;
  // The editor that had the map open when this one took it up, if another.
  LockHolder otherEditor;
  // Recovery files of the map newer than its file (or all of them after
  // --recover), newest first: what the tell speaks of, F5 opens the first
  // and Shift+F5 discards them all.
  std::vector<RecoveryFile> told;
  // Open the newest recovery file of `mapFile` at start-up (--recover).
  bool recoverAtStart = false;
  // What the autosave's outcome is taken into (room kept, so that taking one
  // allocates nothing).
  std::string autosaveName;
  std::string autosaveError;
  // The window title as last set, and the map name and unsaved mark it
  // shows: it is made again when the document's differ.
  std::string title;
  std::string titleName;
  bool titleUnsaved = false;
  bool titleShown = false;
  AutosaveTimer autosaveTimer;
  Autosaver autosaver;
  // What is wrong in the user's key bindings file, one line each; the
  // overlay's notice says it at start-up.
  std::vector<std::string> keyBindingNotes;
  // What to print on standard error once the terminal is restored at exit.
  std::string exitNote;
  // The information overlay: shown (F4 switches it) and its drawn text.
  bool overlayShown = true;
  OverlayCache overlay;
  // A notice for the overlay's last lines: where unsaved changes were kept
  // when F1 or F2 replaced the map, or why an autosave failed; it stands
  // until the next F1 or F2 or until the map has new changes.
  std::string notice;
  std::uint64_t noticeState = 0;  // the history state when it was set
  // The notice is a region key's message: the next region key replaces it.
  bool regionNotice = false;
  // What the overlay says about the map itself until it is acted on or
  // replaced: a recovery file newer than the map (the tell), another editor
  // that has it open.
  std::string tell;
  // The tell and the notice as the overlay shows them, one line each part
  // ("\n" between lines); made anew only when either changes.
  std::string overlayNotice;
};

// The frame's first step: F11 switches full screen (once per press); then
// the viewport follows the window's drawable and mouse look its centre.
// When the centre moves, the pointer is put at the new centre and counts as
// resting there, so that a change of size turns nothing.
void FollowWindowSize(EditorState& state);

// The overlay's notice made anew from the tell and the notice.
void UpdateOverlayNotice(EditorState& state);

// Runs the editor from start-up to the end of the frame loop and gives the
// exit status. Before it returns, unsaved changes are written to the
// recovery file and `exitNote` says where (or why that failed).
int RunEditor(EditorState& state);

// The two halves of RunEditor, for measuring a frame of the editor as it
// runs. StartUp: everything the first frame needs; false when the program
// must end, with its exit status in `status` (also when a signal asked it
// to end before the textures or the map were loaded). RunFrame: one frame, from the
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

// The map commands of a frame (F1, F2, F3, F5) with the editor's part: the
// open stroke is closed first; unsaved changes are kept in a recovery file
// before F1, F2 or F5 replace the map; F1 and F2 start a new history, F3
// marks the map saved and removes the recovery files of this run that the
// save holds everything of. F5 opens the newest recovery file told of (the
// map takes its content, keeps its name and is marked unsaved), Shift+F5
// discards the files told of; each once per press.
void RunMapCommands(EditorState& state);

// Looks for recovery files of the current map newer than its file; the
// tell says where and when, and F5 then opens the newest.
void TellRecoveries(EditorState& state);

// Opens the newest file in `told` as the map's content (F5, --recover);
// false when it could not be loaded.
bool OpenToldRecovery(EditorState& state);
// The map as it is now is the content of the newest file in `told`: a new
// history marked unsaved, the files told of noted as opened (removed once a
// save holds this content).
void MarkRecoveryOpened(EditorState& state);

// The edit steps of a frame: undo or redo on Ctrl+Z, Ctrl+Y, Ctrl+Shift+Z,
// the region key pressed (a selection's corner, an operation on it), the
// stroke follows the edit keys, then the edit commands.
void RunEditCommands(EditorState& state);

// Once a frame after the edits: the window title, and an autosave started
// when one is due at clock time `now`.
void KeepTrackOfUnsavedWork(EditorState& state, double now);

// At the end of the program: closes the open stroke, waits for an autosave
// under way and, with unsaved changes, writes the recovery file; `exitNote`
// then says where the changes are kept, or why they could not be.
// Last, the map's lock is removed.
void KeepUnsavedWorkAtExit(EditorState& state);

}  // namespace cme
