#include <cstdio>

#include "app/editor_state.h"
#include "camera/collision.h"
#include "platform/terminal.h"
#include "platform/window.h"
#include "render/info_overlay.h"
#include "render/scene_renderer.h"
#include "render/texture_library.h"
#include "status/status_panel.h"
#include "edit/map_commands.h"
#include "world/map_file.h"

namespace cme {
namespace {

// Room for any title without allocating when it changes: a typed name has
// at most a few hundred bytes.
constexpr std::size_t TITLE_CAPACITY = 1024;

// The status panel's steps that the map commands run.
void WriteMapInfoOf(const CubeMap& map, const StartPosition& start) {
  writeMapInfo(map.maxX, map.maxY, map.maxZ, start);
}

MapCommandTarget MapCommandsOf(EditorState& state) {
  return MapCommandTarget{state.document, state.camera, state.typedMapName,
                          MapPanel{WriteMapInfoOf, writeLoadError}, state.mapHooks};
}

// Writes the recovery file of the current map; `note` gets the line that
// says where the changes are, or why they could not be kept. The cells must
// be kept whatever the start position, so one the file cannot hold is
// brought into its range, and the note says so.
bool WriteRecoveryFile(const EditorState& state, std::string& note) {
  std::string error;
  if (!SaveCubeMap(state.recoveryName, state.document.map, NearestStorableStart(state.document.start), error)) {
    note = "Could not save " + state.recoveryName + ": " + error;
    return false;
  }
  note = "Unsaved changes kept in " + state.recoveryName;
  if (!StartPositionStorable(state.document.start)) {
    note += " (its start position brought into the file's range)";
  }
  return true;
}

// Runs just before F1 or F2 replaces the map: unsaved changes go to the
// recovery file first, and the window says where. When they cannot be kept
// the failure is reported like a failed save and the map stays, so that
// nothing is lost.
bool KeepUnsavedWorkBeforeReplace(EditorState& state) {
  if (!DocumentUnsaved(state.document)) return true;
  WaitForAutosave(state.autosaver);
  std::string note;
  const bool kept = WriteRecoveryFile(state, note);
  TextWriteLine(note);
  if (!kept) WaitForKey();
  // The text channel is shown only at a prompt; the overlay says it at once.
  if (kept) state.notice = note;
  return kept;
}

// After a map command: the document has its new history, or counts as
// saved; the editor's own records follow it.
void AfterMapCommand(EditorState& state, MapEvent event, const std::string& name) {
  WaitForAutosave(state.autosaver);
  switch (event) {
    case MapEvent::MadeNew:
    case MapEvent::Loaded:
      PrepareAutosaveCopy(state.autosaver, 0);  // the old grid's size is no use
      break;
    case MapEvent::Saved: {
      // The saved file holds everything a recovery file of this map held
      // (and may itself have been saved under the old recovery file's name).
      const std::string recovery = RecoveryFileName(name);
      RemoveFile(recovery);
      if (state.recoveryWritten && state.recoveryName != recovery && state.recoveryName != name) {
        RemoveFile(state.recoveryName);
      }
      break;
    }
  }
  AdoptMapName(state, name);
}

}  // namespace

bool StartUp(EditorState& state, int& status) {
  ResizeCubeMap(state.document.map, DEFAULT_BOUND, DEFAULT_BOUND, DEFAULT_BOUND);
  FillTrigTables(state.trig);
  state.windowCentre = WindowCentre(WINDOW_WIDTH, WINDOW_HEIGHT);

  std::string error;
  if (!OpenGraphicsWindow(WINDOW_WIDTH, WINDOW_HEIGHT, 32, 2, true, error)) {
    std::fprintf(stderr, "cubemap-editor: %s\n", error.c_str());
    status = 1;
    return false;
  }
  SetUpDrawing(WINDOW_WIDTH, WINDOW_HEIGHT, state.textures);

  NewMap(state.document.map, state.document.start);
  PutCameraAtStart(state.camera, state.document.start, StartPlacement::PointOnly);
  if (!LoadDefaultMap(state.mapFile, MapCommandsOf(state))) {
    status = 0;
    return false;
  }
  BeginEditing(state, state.mapFile);
  writeKeyHelp();
  CentrePointer(state.windowCentre, true);
  return true;
}

namespace {

// The information overlay over the scene, unless F4 has hidden it; F4
// switches it once per press.
void drawInfoOverlay(EditorState& state) {
  if (KeyWentDown(SC_F4)) state.overlayShown = !state.overlayShown;
  if (!state.overlayShown) return;
  const OverlayContent content =
      OverlayContentFor(state.document.name, DocumentUnsaved(state.document), state.document.map, state.camera, state.trig,
                        state.selectedFace, state.textures, state.clipboard, state.notice);
  DrawInfoOverlay(content, state.camera, state.textures, WINDOW_WIDTH, WINDOW_HEIGHT,
                  state.overlay);
}

}  // namespace

bool RunFrame(EditorState& state) {
  RunMapCommands(state);
  applyCameraInput(state.camera, state.mouse, state.trig, state.windowCentre);
  RunEditCommands(state);
  integrateCamera(state.camera);
  if (IsKeyHeld(SC_Q) == 0) resolveCollisions(state.camera, state.document.map);
  dampCamera(state.camera);

  drawScene(state.document.map, state.document.start, state.camera, state.textures);
  drawInfoOverlay(state);

  if (TerminalResumed()) {
    rewritePanel(state.camera, state.frames.fps, state.mouse);
  } else {
    writeLiveValues(state.camera, state.frames.fps, state.mouse);
  }
  updateFrameCounter(state.frames, ClockSeconds);
  KeepTrackOfUnsavedWork(state, ClockSeconds());
  PresentFrame();
  return IsKeyHeld(SC_ESCAPE) == 0 && EndRequestedBySignal() == 0;
}

void BeginEditing(EditorState& state, const std::string& mapName) {
  state.mapHooks.beforeReplace = [&state] { return KeepUnsavedWorkBeforeReplace(state); };
  state.mapHooks.after = [&state](MapEvent event, const std::string& name) {
    AfterMapCommand(state, event, name);
  };
  StartNewHistory(state.document, mapName);
  state.title.reserve(TITLE_CAPACITY);
  state.titleName.reserve(TITLE_CAPACITY);
  AdoptMapName(state, mapName);
  StartAutosaver(state.autosaver);
}

void AdoptMapName(EditorState& state, const std::string& name) {
  state.recoveryName = RecoveryFileName(name);
  state.recoveryWritten = false;
  ResetAutosaveTimer(state.autosaveTimer);
}

void RunMapCommands(EditorState& state) {
  if (IsKeyHeld(SC_F1) != 0 || IsKeyHeld(SC_F2) != 0 || IsKeyHeld(SC_F3) != 0) {
    // A map command sees the map as a whole step of the history.
    CommitTransaction(state.document);
  }
  if (IsKeyHeld(SC_F1) != 0 || IsKeyHeld(SC_F2) != 0) state.notice.clear();
  runMapFileCommands(MapCommandsOf(state));
}

void RunEditCommands(EditorState& state) {
  const HistoryKey historyKey = HistoryKeyPressed();
  if (historyKey == HistoryKey::Undo) UndoChange(state.document);
  if (historyKey == HistoryKey::Redo) RedoChange(state.document);
  const bool editing = EditKeyHeld();
  TrackTransaction(state.document, editing);
  if (editing || historyKey != HistoryKey::None) {
    // While a key is pressed: room for the autosave's copy, so that starting
    // one later allocates nothing.
    PrepareAutosaveCopy(state.autosaver, state.document.map.cells.size());
  }
  MapTransaction change(state.document);
  applyEditCommands(EditTarget{state.document.map, state.document.start, change, state.camera,
                               state.trig, state.clipboard, state.selectedFace});
}

void KeepTrackOfUnsavedWork(EditorState& state, double now) {
  const bool unsaved = DocumentUnsaved(state.document);
  // A notice stands until the map it speaks of has new changes.
  if (unsaved) state.notice.clear();
  if (!state.titleShown || unsaved != state.titleUnsaved ||
      state.document.name != state.titleName) {
    MakeWindowTitle(state.document.name, unsaved, state.title);
    SetWindowTitle(state.title);
    state.titleName = state.document.name;
    state.titleShown = true;
    state.titleUnsaved = unsaved;
  }
  bool failed = false;
  std::string error;
  if (TakeAutosaveOutcome(state.autosaver, failed, error) && failed) {
    TextWriteLine("Could not save " + state.recoveryName + ": " + error);
  }
  if (AutosaveDue(state.autosaveTimer, unsaved, DocumentRevision(state.document), now)) {
    if (BeginAutosave(state.autosaver, state.document.map, state.document.start, state.recoveryName)) {
      state.recoveryWritten = true;
    } else {
      // A write is still under way: try again in a later frame.
      state.autosaveTimer.writtenState = 0;
      state.autosaveTimer.due = now;
    }
  }
}

void KeepUnsavedWorkAtExit(EditorState& state) {
  CommitTransaction(state.document);
  StopAutosaver(state.autosaver);
  PrepareAutosaveCopy(state.autosaver, 0);
  if (!DocumentUnsaved(state.document)) return;
  WriteRecoveryFile(state, state.exitNote);
}

int RunEditor(EditorState& state) {
  int status = 0;
  if (!StartUp(state, status)) return status;
  while (RunFrame(state)) {
  }
  KeepUnsavedWorkAtExit(state);
  return 0;
}

}  // namespace cme
