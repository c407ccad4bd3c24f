#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string_view>
#include <vector>

#include "app/editor_state.h"
#include "camera/collision.h"
#include "platform/keys.h"
#include "platform/terminal.h"
#include "platform/window.h"
#include "render/info_overlay.h"
#include "render/scene_renderer.h"
#include "render/selection_box.h"
#include "render/texture_library.h"
#include "status/status_panel.h"
#include "edit/map_commands.h"
#include "world/map_file.h"
#include "platform/folders.h"
#include "platform/files.h"
#include "platform/system_info.h"
#include "world/recovery_store.h"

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

// Writes the current map as a new generation of its recovery file; `note`
// gets the line that says where the changes are, or why they could not be
// kept. The cells must be kept whatever the start position, so one the file
// cannot hold is brought into its range, and the note says so.
bool WriteRecoveryFile(EditorState& state, std::string& note) {
  WaitForAutosave(state.autosaver);
  std::string path;
  std::string error;
  if (!WriteRecoveryFile(state.recovery, CurrentProcessId(), state.document.map,
                         NearestStorableStart(state.document.start), path, error)) {
    note = "Could not save " + path + ": " + error;
    return false;
  }
  NoteRecoveryFile(state.autosaver,
                   RecoveryRecord{path, state.recovery.prefix, DocumentRevision(state.document), false});
  note = "Unsaved changes kept in " + path;
  if (!StartPositionStorable(state.document.start)) {
    note += " (its start position brought into the file's range)";
  }
  return true;
}

// Assigned into kept room (BeginEditing), so that a notice costs no
// allocation for the texts the editor makes itself.
void SetNotice(EditorState& state, std::string_view text, bool fromRegionKey = false) {
  state.notice.assign(text);
  state.noticeState = DocumentRevision(state.document);
  state.regionNotice = fromRegionKey && !text.empty();
  UpdateOverlayNotice(state);
}

void SetTell(EditorState& state, std::string_view text) {
  state.tell.assign(text);
  UpdateOverlayNotice(state);
}

// The overlay's words for the problems of the key bindings file: the first
// few, and how many more standard error has.
std::string KeyBindingNotice(const std::vector<std::string>& notes) {
  constexpr std::size_t SHOWN = 3;
  std::string text;
  for (std::size_t n = 0; n < notes.size() && n < SHOWN; ++n) {
    if (n > 0) text += '\n';
    text += notes[n];
  }
  if (notes.size() > SHOWN) {
    text += "\n(" + std::to_string(notes.size() - SHOWN) + " more on standard error)";
  }
  return text;
}

// The states the history passes from its base to the map as it is now:
// a recovery file of one of them holds nothing a save of this map lacks.
std::vector<std::uint64_t> StatesUpToNow(const UndoHistory& history) {
  std::vector<std::uint64_t> states{history.baseState};
  for (std::size_t n = 0; n < history.position; ++n) states.push_back(history.steps[n].state);
  return states;
}

// Runs just before F1 or F2 replaces the map: unsaved changes go to the
// recovery file first, and the window says where. When they cannot be kept
// the failure is reported like a failed save and the map stays, so that
// nothing is lost.
bool KeepUnsavedWorkBeforeReplace(EditorState& state) {
  // An autosave's copy must not outlive the grid it copies.
  FinishAutosaveCopy(state.autosaver);
  if (!DocumentUnsaved(state.document)) return true;
  WaitForAutosave(state.autosaver);
  std::string note;
  const bool kept = WriteRecoveryFile(state, note);
  TextWriteLine(note);
  if (!kept) WaitForKey();
  // The text channel is shown only at a prompt; the overlay says it at once.
  if (kept) SetNotice(state, note);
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
      // A box of the map that was replaced means nothing in this one.
      state.selection.active = false;
      break;
    case MapEvent::Saved: {
      // This run's recovery files of states the saved map went through hold
      // nothing the save lacks; other runs' files are never touched here.
      std::vector<std::string> held;
      {
        std::lock_guard<std::mutex> guard(state.autosaver.lock);
        held = TakeHeldBySave(state.autosaver.ledger, StatesUpToNow(state.document.history), name);
      }
      for (const std::string& file : held) RemoveFile(file);
      break;
    }
  }
  AdoptMapName(state, name);
  if (event == MapEvent::Loaded) TellRecoveries(state);
}

}  // namespace

bool StartUp(EditorState& state, int& status) {
  if (state.recoverAtStart) {
    state.told = ListRecoveries(RecoveryIdentityOf(state.mapFile));
    if (state.told.empty()) {
      std::fprintf(stderr, "cubemap-editor: no recovery file of %s (cbm recover lists them)\n",
                   state.mapFile.c_str());
      status = 1;
      return false;
    }
  }
  ResizeCubeMap(state.document.map, DEFAULT_BOUND, DEFAULT_BOUND, DEFAULT_BOUND);
  FillTrigTables(state.trig);
  state.windowCentre = WindowCentre(WINDOW_WIDTH, WINDOW_HEIGHT);

  std::string error;
  if (!OpenGraphicsWindow(WINDOW_WIDTH, WINDOW_HEIGHT, 32, 2, true, error)) {
    std::fprintf(stderr, "cubemap-editor: %s\n", error.c_str());
    status = 1;
    return false;
  }
  // The window opens at WINDOW_WIDTH × WINDOW_HEIGHT on an ordinary screen;
  // a screen of high density or too small a screen gives it another size.
  const WindowMetrics opened = CurrentWindowMetrics();
  if (opened.width > 0 && opened.height > 0) {
    state.windowCentre = WindowCentre(opened.width, opened.height);
  }
  state.viewport = ViewportFor(opened.pixelWidth > 0 && opened.pixelHeight > 0
                                   ? SizeInUnits{opened.pixelWidth, opened.pixelHeight}
                                   : SizeInUnits{WINDOW_WIDTH, WINDOW_HEIGHT});
  glViewport(static_cast<GLint>(state.viewport.x), static_cast<GLint>(state.viewport.y),
             static_cast<GLsizei>(state.viewport.width), static_cast<GLsizei>(state.viewport.height));
  GLint maxTexture = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
  if (maxTexture > 0) SetImageSizeLimit(static_cast<std::uint32_t>(maxTexture));
  ApplyGlDefaults();
  // An end asked for while the program starts (Ctrl+C, a closed terminal,
  // a termination request) ends it here, before the slower steps: nothing
  // is loaded yet, so nothing is kept or lost.
  if (EndRequestedBySignal() != 0) {
    status = 0;
    return false;
  }
  LoadTextureLibrary(state.textures);
  if (EndRequestedBySignal() != 0) {
    status = 0;
    return false;
  }

  NewMap(state.document.map, state.document.start);
  PutCameraAtStart(state.camera, state.document.start, StartPlacement::PointOnly);
  // With --recover the map's newest recovery file is opened instead of the
  // map (which need not exist any more); it keeps the map's name.
  if (!LoadDefaultMap(state.recoverAtStart ? state.told.front().path : state.mapFile,
                      MapCommandsOf(state))) {
    status = 0;
    return false;
  }
  BeginEditing(state, state.mapFile);
  if (state.recoverAtStart) MarkRecoveryOpened(state);
  if (!state.keyBindingNotes.empty()) SetNotice(state, KeyBindingNotice(state.keyBindingNotes));
  writeKeyHelp();
  CentrePointer(state.windowCentre, true);
  return true;
}

namespace {

// The scene, the selection's wire box, and the information overlay over
// them unless F4 has hidden it (F4 switches it once per press). With the
// overlay shown, the scene leaves the overlay's box to it, painted in the
// box's colour: the box is opaque, so the picture is the same, and the
// scene's pixels there are not drawn only to be covered.
void drawSceneAndOverlay(EditorState& state) {
  if (ActionPressed(Action::Overlay)) state.overlayShown = !state.overlayShown;
  if (!state.overlayShown) {
    drawScene(state.document.map, state.document.start, state.camera, state.textures);
    if (state.selection.active) DrawSelectionBox(state.selection.box, state.camera);
    return;
  }
  OverlaySelection selection;
  if (state.selection.active) {
    selection.shown = true;
    selection.box = state.selection.box;
    selection.solidCells =
        SelectionSolidCells(state.document, state.selection.box, state.selectionCount);
  }
  const OverlayContent content =
      OverlayContentFor(state.document.name, DocumentUnsaved(state.document), state.document.map, state.camera, state.trig,
                        state.selectedFace, state.textures, state.clipboard, state.overlayNotice,
                        selection);
  // Laid out in units of textZoom pixels over the whole viewport: the
  // overlay keeps its size in pixels when the window is resized, and its
  // physical size on a screen of high density.
  const std::int64_t zoom = std::max<std::int64_t>(1, CurrentWindowMetrics().textZoom);
  DrawSceneUnderInfoOverlay(content, state.selection.active ? &state.selection.box : nullptr,
                            state.document.map, state.document.start, state.camera, state.textures,
                            state.viewport.width / zoom, state.viewport.height / zoom,
                            state.overlay);
}

}  // namespace

void FollowWindowSize(EditorState& state) {
  if (ActionPressed(Action::FullScreen)) ToggleFullScreen();
  const WindowMetrics window = CurrentWindowMetrics();
  if (window.pixelWidth > 0 && window.pixelHeight > 0) {
    const Viewport viewport = ViewportFor({window.pixelWidth, window.pixelHeight});
    if (viewport != state.viewport) {
      state.viewport = viewport;
      glViewport(static_cast<GLint>(viewport.x), static_cast<GLint>(viewport.y),
                 static_cast<GLsizei>(viewport.width), static_cast<GLsizei>(viewport.height));
    }
  }
  if (window.width > 0 && window.height > 0) {
    const PixelPoint centre = WindowCentre(window.width, window.height);
    if (centre.x != state.windowCentre.x || centre.y != state.windowCentre.y) {
      state.windowCentre = centre;
      state.mouse.lastX = centre.x;
      state.mouse.lastY = centre.y;
      CentrePointer(centre, false);
    }
  }
}

bool RunFrame(EditorState& state) {
  FollowWindowSize(state);
  RunMapCommands(state);
  applyCameraInput(state.camera, state.mouse, state.trig, state.windowCentre);
  RunEditCommands(state);
  integrateCamera(state.camera);
  if (IsKeyHeld(SC_Q) == 0) resolveCollisions(state.camera, state.document.map);
  dampCamera(state.camera);

  drawSceneAndOverlay(state);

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

void UpdateOverlayNotice(EditorState& state) {
  state.overlayNotice.assign(state.tell);
  if (!state.tell.empty() && !state.notice.empty()) state.overlayNotice.push_back('\n');
  state.overlayNotice.append(state.notice);
}

void BeginEditing(EditorState& state, const std::string& mapName) {
  StartNewHistory(state.document, mapName);
  state.document.snapshot = &state.autosaver.snapshot;
  state.mapHooks.beforeReplace = [&state] { return KeepUnsavedWorkBeforeReplace(state); };
  state.mapHooks.after = [&state](MapEvent event, const std::string& name) {
    AfterMapCommand(state, event, name);
  };
  state.title.reserve(TITLE_CAPACITY);
  state.titleName.reserve(TITLE_CAPACITY);
  state.autosaveName.reserve(1024);
  state.autosaveError.reserve(256);
  state.notice.reserve(1024);
  state.tell.reserve(1024);
  state.overlayNotice.reserve(2048);
  state.autosaveTimer.interval = AutosaveIntervalSeconds();
  const std::vector<RecoveryFile> asked = state.told;  // --recover's files
  AdoptMapName(state, mapName);
  StartAutosaver(state.autosaver);
  if (state.recoverAtStart) {
    state.told = asked;
  } else {
    TellRecoveries(state);
  }
}

void AdoptMapName(EditorState& state, const std::string& name) {
  // The document has this name already: what follows it here is the
  // editor's own (recovery files, the lock).
  const bool sameMap = !name.empty() && name == state.adoptedName && !state.lock.path.empty();
  state.adoptedName = name;
  state.recovery = RecoveryIdentityOf(name);
  SetAutosaveIdentity(state.autosaver, state.recovery);
  ResetAutosaveTimer(state.autosaveTimer);
  state.told.clear();
  SetTell(state, std::string());
  if (sameMap) return;  // the lock this run holds stays
  // One editor per map: the lock follows the map's name; another editor
  // that has it open is told (editing goes on, with files of its own).
  state.otherEditor = LockHolder{};
  LockHolder other;
  if (AcquireMapLock(state.recovery, state.lock, other) == LockOutcome::HeldByOther) {
    state.otherEditor = other;
    SetTell(state, "Also open in another editor: process " + std::to_string(other.pid) + " on " +
                       (other.host.empty() ? std::string("?") : other.host));
  }
}

void TellRecoveries(EditorState& state) {
  state.told.clear();
  if (state.document.name.empty()) return;
  std::int64_t mapTime = 0;
  const bool haveMap = FileModifiedTime(state.document.name, mapTime);
  for (RecoveryFile& file : ListRecoveries(state.recovery)) {
    if (haveMap && file.modified <= mapTime) continue;
    // The files of another editor that has the map open now are its own.
    if (state.otherEditor.pid != 0 && file.parts.pid == state.otherEditor.pid) continue;
    state.told.push_back(std::move(file));
  }
  if (state.told.empty()) return;
  const RecoveryFile& newest = state.told.front();
  const std::int64_t now = WallClockSeconds();
  std::string text = "Recovery file of " + LocalTimeText(newest.modified / 1000000000, now) +
                     (newest.beside ? " beside the map" : " in your recovery folder") +
                     "\nF5 opens it, Shift+F5 discards it";
  SetTell(state, state.tell.empty() ? text : state.tell + "\n" + text);
  TextWriteLine("Recovery file " + newest.path + " is newer than " + state.document.name +
                ": F5 opens it, Shift+F5 discards it");
}

void MarkRecoveryOpened(EditorState& state) {
  const std::vector<RecoveryFile> told = state.told;
  WaitForAutosave(state.autosaver);
  // The content is the recovery file's, the name the map's.
  StartNewHistory(state.document, state.adoptedName);
  // The map differs from its file until a save: marked unsaved from the
  // start (no state is ever numbered 0).
  state.document.history.savedState = 0;
  PrepareAutosaveCopy(state.autosaver, 0);
  // The files told of go once a save holds what was opened.
  for (const RecoveryFile& file : told) {
    NoteRecoveryFile(state.autosaver,
                     RecoveryRecord{file.path, state.recovery.prefix, state.document.history.baseState, true});
  }
  state.told.clear();
  ResetAutosaveTimer(state.autosaveTimer);
  // The tell has been acted on; a note on another editor stays.
  const std::size_t at = state.tell.find("Recovery file of ");
  SetTell(state, at == std::string::npos ? state.tell
                                         : state.tell.substr(0, at == 0 ? 0 : at - 1));
}

bool OpenToldRecovery(EditorState& state) {
  if (state.told.empty()) return false;
  const std::vector<RecoveryFile> told = state.told;
  CommitTransaction(state.document);
  const MapLoadResult result = LoadMapAsCurrent(told.front().path, MapCommandsOf(state));
  if (result != LoadOk) {
    if (result != LoadKept) SetNotice(state, "Could not open " + told.front().path);
    return false;
  }
  MarkRecoveryOpened(state);
  return true;
}

namespace {

constexpr std::string_view NO_MEMORY_NOTICE = "Not enough memory: the last command or edit was not made";

void RunMapCommandsUnguarded(EditorState& state);
void RunEditCommandsUnguarded(EditorState& state);

}  // namespace

// Memory that runs out in a command or an edit (the history's records, a
// typed name, a new map) ends that step, not the program: what was not
// recorded was not changed, and the overlay says so.
void RunMapCommands(EditorState& state) {
  try {
    RunMapCommandsUnguarded(state);
  } catch (const std::bad_alloc&) {
    SetNotice(state, NO_MEMORY_NOTICE);
  }
}

void RunEditCommands(EditorState& state) {
  try {
    RunEditCommandsUnguarded(state);
  } catch (const std::bad_alloc&) {
    SetNotice(state, NO_MEMORY_NOTICE);
  }
}

namespace {

// A region key: its command, and its message on the notice line (a region
// key's earlier message goes, other notices stay unless it has one).
void RunRegionCommand(EditorState& state, RegionKey key) {
  // The selection always lies in the grid; should a map of other bounds
  // have come in by any way, it is dropped.
  if (state.selection.active && !BoxInsideGrid(state.document.map, state.selection.box)) {
    state.selection.active = false;
  }
  const RegionReport report = RunRegionKey(
      key, RegionTarget{state.document, state.camera, state.trig, state.clipboard,
                        state.selectedFace, state.selection, state.regionClipboard});
  if (report.notice[0] != '\0') {
    SetNotice(state, report.notice.data(), true);
  } else if (state.regionNotice) {
    SetNotice(state, std::string_view());
  }
}

void RunMapCommandsUnguarded(EditorState& state) {
  const RecoveryKey recoveryKey = RecoveryKeyPressed();
  if (IsKeyHeld(SC_F1) != 0 || IsKeyHeld(SC_F2) != 0 || IsKeyHeld(SC_F3) != 0 ||
      recoveryKey != RecoveryKey::None) {
    // A map command sees the map as a whole step of the history.
    CommitTransaction(state.document);
  }
  if ((IsKeyHeld(SC_F1) != 0 || IsKeyHeld(SC_F2) != 0) && !state.notice.empty()) {
    SetNotice(state, std::string());
  }
  runMapFileCommands(MapCommandsOf(state));
  if (recoveryKey != RecoveryKey::None && !state.told.empty()) {
    if (recoveryKey == RecoveryKey::Discard) {
      // Discarded: the person has seen it and does not want it.
      for (const RecoveryFile& file : state.told) RemoveFile(file.path);
      state.told.clear();
      const std::size_t at = state.tell.find("Recovery file of ");
      SetTell(state, at == std::string::npos ? state.tell
                                             : state.tell.substr(0, at == 0 ? 0 : at - 1));
      SetNotice(state, "Recovery file discarded");
    } else {
      OpenToldRecovery(state);
    }
  }
}

void RunEditCommandsUnguarded(EditorState& state) {
  const HistoryKey historyKey = HistoryKeyPressed();
  if (historyKey == HistoryKey::Undo) UndoChange(state.document);
  if (historyKey == HistoryKey::Redo) RedoChange(state.document);
  const RegionKeys& regionKeys = RegionKeysPressed();
  for (std::size_t n = 0; n < regionKeys.count; ++n) RunRegionCommand(state, regionKeys.keys[n]);
  const bool editing = EditKeyHeld();
  TrackTransaction(state.document, editing);
  if (editing || historyKey != HistoryKey::None || regionKeys.count > 0) {
    // While a key is pressed: room for the autosave's copy, so that starting
    // one later allocates nothing.
    if (PrepareAutosaveCopy(state.autosaver, state.document.map.cells.size()) == CopyResult::NoMemory) {
      // The edit goes on; the autosave tries again with its interval.
      if (state.notice.empty()) {
        SetNotice(state, "Could not autosave " +
                             (state.document.name.empty() ? std::string(NEW_MAP_NAME) : state.document.name) +
                             ": not enough memory for its copy");
      }
    }
  }
  MapTransaction change(state.document);
  applyEditCommands(EditTarget{state.document.map, state.document.start, change, state.camera,
                               state.trig, state.clipboard, state.selectedFace});
}

}  // namespace

void KeepTrackOfUnsavedWork(EditorState& state, double now) {
  const bool unsaved = DocumentUnsaved(state.document);
  // A notice stands until the map it speaks of has new changes.
  if (unsaved && !state.notice.empty() && DocumentRevision(state.document) != state.noticeState) {
    SetNotice(state, std::string());
  }
  if (!state.titleShown || unsaved != state.titleUnsaved ||
      state.document.name != state.titleName) {
    MakeWindowTitle(state.document.name, unsaved, state.title);
    SetWindowTitle(state.title);
    state.titleName = state.document.name;
    state.titleShown = true;
    state.titleUnsaved = unsaved;
  }
  ContinueAutosave(state.autosaver);
  bool failed = false;
  if (TakeAutosaveOutcome(state.autosaver, failed, state.autosaveName, state.autosaveError) &&
      failed) {
    // The job's own file, whatever the map is called now.
    const std::string line = "Could not save " + state.autosaveName + ": " + state.autosaveError;
    TextWriteLine(line);
    SetNotice(state, line);
  }
  if (AutosaveDue(state.autosaveTimer, unsaved, DocumentRevision(state.document), now)) {
    switch (BeginAutosave(state.autosaver, state.document.map, state.document.start, DocumentRevision(state.document))) {
      case CopyResult::Ready:
        break;
      case CopyResult::Busy:
        // A write is still under way: try again in a later frame.
        state.autosaveTimer.writtenState = 0;
        state.autosaveTimer.due = now;
        break;
      case CopyResult::NoMemory:
        // Tried again one interval later; editing goes on.
        state.autosaveTimer.writtenState = 0;
        SetNotice(state, "Could not autosave " +
                             (state.document.name.empty() ? std::string(NEW_MAP_NAME) : state.document.name) +
                             ": not enough memory for its copy");
        break;
    }
  }
}

void KeepUnsavedWorkAtExit(EditorState& state) {
  CommitTransaction(state.document);
  StopAutosaver(state.autosaver);
  PrepareAutosaveCopy(state.autosaver, 0);
  if (DocumentUnsaved(state.document)) WriteRecoveryFile(state, state.exitNote);
  ReleaseMapLock(state.lock);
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
