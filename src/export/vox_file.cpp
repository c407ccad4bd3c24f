// MagicaVoxel files: the defensive reader and the writer.
#include "export/vox_file.h"

#include <cstring>
#include <map>
#include <set>

namespace cme {
namespace {

// Built byte by byte, so the result depends on neither the host's byte order nor the alignment of
// p. The caller must have checked that four bytes are there.
std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

bool IsId(const std::uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

// Chunk ids go into error messages straight from the file, so a byte outside printable ASCII
// becomes '?'. Bytes of 128 and up fail the test whether char is signed or not.
std::string IdText(const std::uint8_t* p) {
  std::string text;
  for (int n = 0; n < 4; ++n) {
    const char c = static_cast<char>(p[n]);
    text += (c >= 32 && c < 127) ? c : '?';
  }
  return text;
}

// A cursor over one chunk's content; every read checks what is left.
struct Cursor {
  // Both point into the caller's bytes and own nothing; at never passes end. Copying a cursor
  // gives an independent reading position.
  const std::uint8_t* at;
  const std::uint8_t* end;

  // Sign-extends, so counts and ids can come out negative and callers must test for that. A failed
  // read leaves both value and cursor as they were.
  bool Int32(std::int64_t& value) {
    if (end - at < 4) return false;
    value = static_cast<std::int32_t>(Le32(at));
    at += 4;
    return true;
  }
  bool Text(std::string& text) {
    std::int64_t length = 0;
    // The length is compared with what is left after its own four bytes. Testing for a negative
    // length first keeps the later cast to size_t from turning it into a huge one.
    if (!Int32(length) || length < 0 || length > end - at) return false;
    text.assign(reinterpret_cast<const char*>(at), static_cast<std::size_t>(length));
    at += length;
    return true;
  }
  // Key and value pairs; the pair count is bounded by the bytes left, as
  // every pair takes at least eight.
  bool Dict(std::map<std::string, std::string>& dict) {
    std::int64_t count = 0;
    // The smallest pair is two empty texts, four bytes of length each. With 20 bytes left after
    // the count, at most 2 pairs are accepted, so a false count fails here and not after a long
    // loop.
    if (!Int32(count) || count < 0 || count > (end - at) / 8) return false;
    for (std::int64_t n = 0; n < count; ++n) {
      std::string key, value;
      if (!Text(key) || !Text(value)) return false;
      // A key given twice keeps its last value.
      dict[key] = value;
    }
    return true;
  }
};

enum class NodeKind { Transform, Group, Shape };

struct Node {
  NodeKind kind = NodeKind::Transform;
  // ParseNode gives a transform and a shape exactly one entry, which Walk::Visit reads as
  // children[0] unchecked; a group may have none.
  std::vector<std::int64_t> children;  // node ids (transform, group) or model ids (shape)
  VoxRotation rotation;
  std::int64_t translation[3] = {0, 0, 0};
};

// A whole decimal number from a scene graph text, within ±limit.
bool ParseNumber(const std::string& text, std::size_t& at, std::int64_t limit, std::int64_t& value) {
  while (at < text.size() && text[at] == ' ') ++at;
  bool negative = false;
  // At most one sign is taken, and a digit must follow it: "-" alone or "--1" fails below.
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  if (at >= text.size() || text[at] < '0' || text[at] > '9') return false;
  value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    value = value * 10 + (text[at++] - '0');
    // Tested after every digit, so value is within limit before the next multiplication and a long
    // run of digits cannot overflow. With limit 255, "256" goes 2, 25, 256 and fails. The sign is
    // applied afterwards, which makes the range symmetric.
    if (value > limit) return false;
  }
  if (negative) value = -value;
  return true;
}

// A missing key leaves the node's default rotation or translation in place, so an empty frame is
// valid.
bool ParseTransformFrame(const std::map<std::string, std::string>& frame, Node& node,
                         std::int64_t id, std::string& reason) {
  if (const auto r = frame.find("_r"); r != frame.end()) {
    std::size_t at = 0;
    std::int64_t packed = 0;
    // ParseNumber also accepts -255 to -1, so the sign is tested before the cast; "-4" would
    // otherwise become 252. Comparing at with the text's size refuses anything after the number, a
    // trailing space included.
    if (!ParseNumber(r->second, at, 255, packed) || packed < 0 || at != r->second.size() ||
        !UnpackVoxRotation(static_cast<std::uint8_t>(packed), node.rotation)) {
      reason = "transform node " + std::to_string(id) + " has the rotation \"" + r->second +
               "\", which is no rotation byte";
      return false;
    }
  }
  if (const auto t = frame.find("_t"); t != frame.end()) {
    std::size_t at = 0;
    // Each call skips leading spaces and leaves at behind its last digit, so one position runs
    // through all three numbers of a text such as "10 -4 0".
    for (std::int64_t& part : node.translation) {
      if (!ParseNumber(t->second, at, VOX_MAX_TRANSLATION, part)) {
        reason = "transform node " + std::to_string(id) + " has the translation \"" + t->second +
                 "\" (three whole numbers of at most " + std::to_string(VOX_MAX_TRANSLATION) +
                 " each are expected)";
        return false;
      }
    }
    while (at < t->second.size() && t->second[at] == ' ') ++at;
    if (at != t->second.size()) {
      reason = "transform node " + std::to_string(id) + " has the translation \"" + t->second +
               "\" (three whole numbers are expected)";
      return false;
    }
  }
  return true;
}

// The cursor is a copy, so DecodeVoxFile steps to the next chunk by the header's sizes, however
// much is read here. An id that is neither nTRN nor nGRP is read as a shape, so the caller must
// pass only the three node ids. Content after the known fields is ignored.
bool ParseNode(const std::uint8_t* id, Cursor c, std::map<std::int64_t, Node>& nodes,
               std::string& reason) {
  const std::string kind = IdText(id);
  std::int64_t nodeId = 0;
  std::map<std::string, std::string> attributes;
  if (!c.Int32(nodeId) || !c.Dict(attributes)) {
    reason = "a " + kind + " chunk ends inside its node";
    return false;
  }
  Node node;
  if (IsId(id, "nTRN")) {
    node.kind = NodeKind::Transform;
    std::int64_t child = 0, reserved = 0, layer = 0, frames = 0;
    // A frame is a dictionary and takes at least the four bytes of its pair count, which bounds
    // frames by the bytes left. Zero frames are accepted and leave the node untransformed.
    if (!c.Int32(child) || !c.Int32(reserved) || !c.Int32(layer) || !c.Int32(frames) ||
        frames < 0 || frames > (c.end - c.at) / 4) {
      reason = "transform node " + std::to_string(nodeId) + " ends inside its fields";
      return false;
    }
    node.children.push_back(child);
    // Animated files hold one frame per key; the first is the scene as
    // shown at its start.
    for (std::int64_t n = 0; n < frames; ++n) {
      std::map<std::string, std::string> frame;
      if (!c.Dict(frame)) {
        reason = "transform node " + std::to_string(nodeId) + " ends inside its frames";
        return false;
      }
      // Later frames must still be well formed as dictionaries, but their rotation and translation
      // texts are not examined.
      if (n == 0 && !ParseTransformFrame(frame, node, nodeId, reason)) return false;
    }
  } else if (IsId(id, "nGRP")) {
    node.kind = NodeKind::Group;
    std::int64_t count = 0;
    if (!c.Int32(count) || count < 0 || count > (c.end - c.at) / 4) {
      reason = "group node " + std::to_string(nodeId) + " ends inside its children";
      return false;
    }
    for (std::int64_t n = 0; n < count; ++n) {
      std::int64_t child = 0;
      // The result needs no test: the count was checked against the bytes left, four for each
      // child.
      c.Int32(child);
      node.children.push_back(child);
    }
  } else {
    node.kind = NodeKind::Shape;
    std::int64_t count = 0;
    // A model entry takes at least eight bytes, its id and the pair count of its attributes. A
    // shape without a model is refused because the walk needs children[0].
    if (!c.Int32(count) || count < 1 || count > (c.end - c.at) / 8) {
      reason = "shape node " + std::to_string(nodeId) + " names no model";
      return false;
    }
    // An animated shape names one model per key; the first is shown at the
    // start.
    std::int64_t model = 0;
    std::map<std::string, std::string> modelAttributes;
    if (!c.Int32(model) || !c.Dict(modelAttributes)) {
      reason = "shape node " + std::to_string(nodeId) + " ends inside its model";
      return false;
    }
    // The model id is not checked here, since its model may come later in the file; Walk::Visit
    // checks it once all chunks are read.
    node.children.push_back(model);
  }
  // emplace keeps the first node when the id is taken. Ids are otherwise free: they may be
  // negative, have gaps and come in any order, and a child may be named before its own chunk
  // appears.
  if (!nodes.emplace(nodeId, std::move(node)).second) {
    reason = "the scene graph holds node " + std::to_string(nodeId) + " twice";
    return false;
  }
  return true;
}

// The matrix product a times b: the result turns by b first and then by a. Visit therefore passes
// the parent's rotation as a and the node's own as b.
VoxRotation Multiply(const VoxRotation& a, const VoxRotation& b) {
  VoxRotation p;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      p.rows[r][c] = a.rows[r][0] * b.rows[0][c] + a.rows[r][1] * b.rows[1][c] +
                     a.rows[r][2] * b.rows[2][c];
    }
  }
  return p;
}

// Walks the scene graph from `id` with the transform gathered so far,
// appending a placement for every shape reached.
struct Walk {
  // The walk borrows all of these. Placements go straight into the scene being decoded, so after a
  // failure they are incomplete and DecodeVoxFile clears the scene.
  const std::map<std::int64_t, Node>& nodes;
  const std::vector<VoxModel>& models;
  std::vector<VoxPlacement>& placements;
  std::set<std::int64_t> path;  // the nodes from the root to here
  // Counts a model's voxels again for every placement, so it measures the placed scene and not the
  // file's size.
  std::uint64_t voxels = 0;
  std::string& reason;
  std::uint64_t visits = 0;

  bool Visit(std::int64_t id, const VoxRotation& rotation, const std::int64_t translation[3],
             int depth) {
    // Counts arrivals, not distinct nodes. A node shared by several parents is legal and is walked
    // once per path, so 20 nested groups that each list the next one twice would already give
    // 2^20, about a million, visits from a small file.
    if (++visits > VOX_MAX_NODE_VISITS) {
      reason = "the scene graph has more than " + std::to_string(VOX_MAX_NODE_VISITS) +
               " nodes on its paths";
      return false;
    }
    // Visit calls itself once per level, so this also bounds the stack it uses. The root has depth
    // 1.
    if (depth > VOX_MAX_SCENE_DEPTH) {
      reason = "the scene graph is deeper than " + std::to_string(VOX_MAX_SCENE_DEPTH) + " nodes";
      return false;
    }
    const auto found = nodes.find(id);
    if (found == nodes.end()) {
      reason = "the scene graph refers to node " + std::to_string(id) + ", which it does not hold";
      return false;
    }
    // Only a node already on the way from the root to here is a cycle; the same node on another
    // branch is not.
    if (!path.insert(id).second) {
      reason = "the scene graph has a cycle through node " + std::to_string(id);
      return false;
    }
    const Node& node = found->second;
    switch (node.kind) {
      case NodeKind::Transform: {
        // Child transforms turn with their parent: the child's translation
        // is turned by the parent's rotation and added.
        std::int64_t moved[3];
        // Example: under a parent at (10, 0, 0) with rows (0 -1 0), (1 0 0), (0 0 1), a node
        // translation of (1, 2, 3) gives (10 - 2, 0 + 1, 0 + 3) = (8, 1, 3).
        for (int r = 0; r < 3; ++r) {
          moved[r] = translation[r] + rotation.rows[r][0] * node.translation[0] +
                     rotation.rows[r][1] * node.translation[1] +
                     rotation.rows[r][2] * node.translation[2];
        }
        if (!Visit(node.children[0], Multiply(rotation, node.rotation), moved, depth + 1)) {
          return false;
        }
        break;
      }
      case NodeKind::Group:
        for (const std::int64_t child : node.children) {
          if (!Visit(child, rotation, translation, depth + 1)) return false;
        }
        break;
      case NodeKind::Shape: {
        const std::int64_t model = node.children[0];
        // Must precede the indexing of models below, as the id comes unchecked from the file.
        if (model < 0 || model >= static_cast<std::int64_t>(models.size())) {
          reason = "shape node " + std::to_string(id) + " names model " + std::to_string(model) +
                   ", but the file holds " + std::to_string(models.size());
          return false;
        }
        if (placements.size() >= VOX_MAX_PLACEMENTS) {
          reason = "the scene graph places more than " + std::to_string(VOX_MAX_PLACEMENTS) +
                   " models";
          return false;
        }
        // Checked after every single addition, so the sum exceeds the limit by at most one model
        // before the walk stops.
        voxels += models[static_cast<std::size_t>(model)].voxelCount;
        if (voxels > VOX_MAX_PLACED_VOXELS) {
          reason = "the scene graph places more than " + std::to_string(VOX_MAX_PLACED_VOXELS) +
                   " voxels in all";
          return false;
        }
        VoxPlacement placement;
        placement.model = static_cast<std::size_t>(model);
        placement.rotation = rotation;
        for (int r = 0; r < 3; ++r) placement.translation[r] = translation[r];
        placements.push_back(placement);
        break;
      }
    }
    // Leaving the node takes it off the path, so that a sibling branch may reach it again. The
    // failing returns skip this, which does no harm because the whole walk ends with them.
    path.erase(id);
    return true;
  }
};

// The conversion to unsigned is modulo 2^32, so -1 is written as four FF bytes and Cursor::Int32
// reads it back as -1. Higher bits are dropped, so values must fit 32 bits.
void PutLe32(std::vector<std::uint8_t>& out, std::int64_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 24));
}

// A byte count and then the bytes, with no terminator, as Cursor::Text reads it.
void PutText(std::vector<std::uint8_t>& out, const std::string& text) {
  PutLe32(out, static_cast<std::int64_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

// The id must have at least four characters. The second size is that of child chunks, of which
// these have none. content must not be the vector out itself, as it is inserted into out while out
// grows.
void PutChunk(std::vector<std::uint8_t>& out, const char* id, const std::vector<std::uint8_t>& content) {
  out.insert(out.end(), id, id + 4);
  PutLe32(out, static_cast<std::int64_t>(content.size()));
  PutLe32(out, 0);
  out.insert(out.end(), content.begin(), content.end());
}

}  // namespace

// Bits 0-1 hold the column of row 0's non-zero entry, bits 2-3 that of row 1, and bits 4-6 the
// rows' signs, set for -1. For 40 (binary 0101000) the columns are 0 and 2, leaving 1 for row 2,
// and row 1 is negative: (1 0 0), (0 0 -1), (0 1 0). Bit 7 is ignored, and rotation is untouched
// on failure.
bool UnpackVoxRotation(std::uint8_t packed, VoxRotation& rotation) {
  const int first = packed & 3;
  const int second = (packed >> 2) & 3;
  if (first > 2 || second > 2 || first == second) return false;
  // The three columns are 0, 1 and 2 in some order, so they add up to 3.
  const int third = 3 - first - second;
  VoxRotation r;
  const int columns[3] = {first, second, third};
  for (int row = 0; row < 3; ++row) {
    for (int c = 0; c < 3; ++c) r.rows[row][c] = 0;
    r.rows[row][columns[row]] = (packed >> (4 + row)) & 1 ? -1 : 1;
  }
  rotation = r;
  return true;
}

// Expects exactly one non-zero entry in each row and column. Row 2 contributes only its sign,
// since its column follows from the other two; the example at UnpackVoxRotation gives 2 << 2 | 1
// << 5 = 40 again.
std::uint8_t PackVoxRotation(const VoxRotation& rotation) {
  int packed = 0;
  for (int row = 0; row < 3; ++row) {
    for (int c = 0; c < 3; ++c) {
      if (rotation.rows[row][c] == 0) continue;
      if (row == 0) packed |= c;
      if (row == 1) packed |= c << 2;
      if (rotation.rows[row][c] < 0) packed |= 1 << (4 + row);
    }
  }
  return static_cast<std::uint8_t>(packed);
}

const std::array<std::uint32_t, 256>& DefaultVoxPalette() {
  static const std::array<std::uint32_t, 256> palette = [] {
    std::array<std::uint32_t, 256> p{};
    auto colour = [](std::uint32_t r, std::uint32_t g, std::uint32_t b) {
      // Red sits in the lowest byte, which matches what Le32 makes of the R, G, B, A bytes in an
      // RGBA chunk.
      return 0xFF000000u | b << 16 | g << 8 | r;
    };
    // Entry 0 stays 0. The colour cube fills 1 to 215 (6 * 6 * 6 less black) and the four ramps of
    // ten fill 216 to 255, so the array is exactly full; without the skipped black the last write
    // would fall outside it.
    std::size_t n = 1;
    for (int r = 0; r < 6; ++r) {
      for (int g = 0; g < 6; ++g) {
        for (int b = 0; b < 6; ++b) {
          if (r == 5 && g == 5 && b == 5) continue;  // black
          p[n++] = colour(255 - 51 * r, 255 - 51 * g, 255 - 51 * b);
        }
      }
    }
    const std::uint32_t ramp[10] = {238, 221, 187, 170, 136, 119, 85, 68, 34, 17};
    for (const std::uint32_t v : ramp) p[n++] = colour(v, 0, 0);
    for (const std::uint32_t v : ramp) p[n++] = colour(0, v, 0);
    for (const std::uint32_t v : ramp) p[n++] = colour(0, 0, v);
    for (const std::uint32_t v : ramp) p[n++] = colour(v, v, v);
    return p;
  }();
  return palette;
}

void PlaceVoxel(const VoxModel& model, const VoxPlacement& placement, std::int64_t x,
                std::int64_t y, std::int64_t z, std::int64_t out[3]) {
  // Twice the voxel's centre relative to the model's centre point, so that
  // the arithmetic stays in whole numbers: 2v − 2·(size/2) + 1 is odd, and
  // so is its turned value, so (turned − 1) / 2 is its floor of half.
  const std::int64_t twice[3] = {2 * x - 2 * (model.sizeX / 2) + 1,
                                 2 * y - 2 * (model.sizeY / 2) + 1,
                                 2 * z - 2 * (model.sizeZ / 2) + 1};
  // Example: with a side of 3, x = 0, 1, 2 gives twice = -1, 1, 3 and offsets -1, 0, 1; on an axis
  // with sign -1 the turned values 1, -1, -3 give 0, -1, -2. As turned - 1 is even, the division
  // is exact and its rounding towards zero never matters. This needs a single 1 or -1 per row.
  for (int r = 0; r < 3; ++r) {
    const std::int64_t turned = placement.rotation.rows[r][0] * twice[0] +
                                placement.rotation.rows[r][1] * twice[1] +
                                placement.rotation.rows[r][2] * twice[2];
    out[r] = placement.translation[r] + (turned - 1) / 2;
  }
}

// Reads all chunks first, collecting models and nodes, and walks the scene graph only afterwards,
// so the chunks' order matters only between SIZE and XYZI. The models point into bytes, which must
// outlive the scene. On failure the scene is reset and reason is set.
bool DecodeVoxFile(std::span<const std::uint8_t> bytes, VoxScene& scene, std::string& reason) {
  scene = VoxScene{};
  // why is taken by value because some callers pass reason itself; a copy keeps the assignment
  // from moving a string into itself.
  auto fail = [&](std::string why) {
    scene = VoxScene{};
    reason = std::move(why);
    return false;
  };
  if (bytes.size() < 8 || !IsId(bytes.data(), "VOX ")) {
    return fail("not a MagicaVoxel file (it does not begin with \"VOX \")");
  }
  scene.version = static_cast<std::int32_t>(Le32(bytes.data() + 4));
  const std::uint8_t* const fileEnd = bytes.data() + bytes.size();
  const std::uint8_t* at = bytes.data() + 8;
  if (fileEnd - at < 12 || !IsId(at, "MAIN")) return fail("the file has no MAIN chunk");
  const std::uint32_t mainContent = Le32(at + 4);
  const std::uint32_t mainChildren = Le32(at + 8);
  at += 12;
  // Compared by subtraction, and the first test ensures that the second cannot wrap. Adding the
  // two 32-bit sizes could: 0xFFFFFFFF + 2 would come out as 1.
  if (mainContent > static_cast<std::uint64_t>(fileEnd - at) ||
      mainChildren > static_cast<std::uint64_t>(fileEnd - at) - mainContent) {
    return fail("the MAIN chunk claims " + std::to_string(std::uint64_t{mainContent} + mainChildren) +
                " bytes, more than the file holds after it");
  }
  at += mainContent;
  const std::uint8_t* const childrenEnd = at + mainChildren;

  std::map<std::int64_t, Node> nodes;
  // A SIZE chunk fills pending and the next XYZI chunk completes it; other chunks may stand
  // between them. A second SIZE before any XYZI replaces the first.
  bool sizePending = false;
  VoxModel pending;
  while (at < childrenEnd) {
    if (childrenEnd - at < 12) return fail("a chunk inside MAIN is cut short in its header");
    const std::uint8_t* id = at;
    const std::uint32_t content = Le32(at + 4);
    const std::uint32_t children = Le32(at + 8);
    at += 12;
    // With this check the step at the loop's end never passes childrenEnd.
    if (content > static_cast<std::uint64_t>(childrenEnd - at) ||
        children > static_cast<std::uint64_t>(childrenEnd - at) - content) {
      return fail("the " + IdText(id) + " chunk claims " +
                  std::to_string(std::uint64_t{content} + children) +
                  " bytes, more than MAIN holds after it");
    }
    Cursor c{at, at + content};
    if (IsId(id, "SIZE")) {
      std::int64_t size[3];
      if (!c.Int32(size[0]) || !c.Int32(size[1]) || !c.Int32(size[2])) {
        return fail("a SIZE chunk is shorter than its three sides");
      }
      for (const std::int64_t side : size) {
        if (side < 1 || side > VOX_MAX_MODEL_SIDE) {
          return fail("model " + std::to_string(scene.models.size()) + " is " +
                      std::to_string(size[0]) + " x " + std::to_string(size[1]) + " x " +
                      std::to_string(size[2]) + " voxels; each side must be 1 to " +
                      std::to_string(VOX_MAX_MODEL_SIDE));
        }
      }
      pending = VoxModel{size[0], size[1], size[2], nullptr, 0};
      sizePending = true;
    } else if (IsId(id, "XYZI")) {
      std::int64_t count = 0;
      if (!sizePending) return fail("an XYZI chunk has no SIZE chunk before it");
      if (!c.Int32(count) || count < 0 || count > (c.end - c.at) / 4) {
        return fail("the voxels of model " + std::to_string(scene.models.size()) +
                    " run past the end of their XYZI chunk");
      }
      // Four bytes per voxel, the coordinates first, left in place in the input and not copied.
      pending.voxels = c.at;
      pending.voxelCount = static_cast<std::size_t>(count);
      // Every voxel is checked against the model's sides here, so users of the scene can rely on
      // it. Two voxels at the same place are not refused.
      for (std::size_t n = 0; n < pending.voxelCount; ++n) {
        const std::uint8_t* v = pending.voxels + 4 * n;
        if (v[0] >= pending.sizeX || v[1] >= pending.sizeY || v[2] >= pending.sizeZ) {
          return fail("model " + std::to_string(scene.models.size()) + " (" +
                      std::to_string(pending.sizeX) + " x " + std::to_string(pending.sizeY) +
                      " x " + std::to_string(pending.sizeZ) + ") has a voxel at " +
                      std::to_string(v[0]) + ", " + std::to_string(v[1]) + ", " +
                      std::to_string(v[2]) + ", outside it");
        }
      }
      scene.models.push_back(pending);
      sizePending = false;
    } else if (IsId(id, "RGBA")) {
      if (content < 1024) return fail("the RGBA chunk holds fewer than 256 colours");
      scene.palette[0] = 0;
      // The file's first colour belongs to index 1: entry 1 comes from offset 0 and entry 255 from
      // offset 1016. The last four bytes are not used.
      for (std::size_t n = 1; n < 256; ++n) scene.palette[n] = Le32(at + 4 * (n - 1));
      scene.paletteInFile = true;
    } else if (IsId(id, "nTRN") || IsId(id, "nGRP") || IsId(id, "nSHP")) {
      if (!ParseNode(id, c, nodes, reason)) return fail(reason);
    }
    // Chunks with other ids, and the children of any chunk, are stepped over unread.
    at += std::uint64_t{content} + children;
  }
  if (scene.models.empty()) return fail("the file holds no model");
  if (!scene.paletteInFile) scene.palette = DefaultVoxPalette();

  if (nodes.empty()) {
    // No scene graph: each model unturned, its corner at the origin.
    for (std::size_t m = 0; m < scene.models.size(); ++m) {
      VoxPlacement placement;
      placement.model = m;
      // Cancels the centre that PlaceVoxel subtracts: with a side of 3, voxel 0 lands at 1 + (-1)
      // = 0.
      placement.translation[0] = scene.models[m].sizeX / 2;
      placement.translation[1] = scene.models[m].sizeY / 2;
      placement.translation[2] = scene.models[m].sizeZ / 2;
      scene.placements.push_back(placement);
    }
    return true;
  }
  // The root is node 0, or the lowest id when there is none.
  const std::int64_t root = nodes.count(0) ? 0 : nodes.begin()->first;
  const std::int64_t origin[3] = {0, 0, 0};
  Walk walk{nodes, scene.models, scene.placements, {}, 0, reason};
  // Nodes that cannot be reached from the root are never visited, so their references go
  // unchecked.
  if (!walk.Visit(root, VoxRotation{}, origin, 1)) return fail(reason);
  if (scene.placements.empty()) return fail("the scene graph places no model");
  return true;
}

// The SIZE and XYZI pairs are written in the order of models, so a model's index is its id in the
// shape nodes. An empty list still gives a file, but one that DecodeVoxFile refuses for having no
// model.
std::vector<std::uint8_t> EncodeVoxFile(const std::vector<VoxOutModel>& models,
                                        const std::array<std::uint32_t, 256>& palette) {
  std::vector<std::uint8_t> children;
  std::vector<std::uint8_t> content;
  for (const VoxOutModel& model : models) {
    content.clear();
    PutLe32(content, model.sizeX);
    PutLe32(content, model.sizeY);
    PutLe32(content, model.sizeZ);
    PutChunk(children, "SIZE", content);
    content.clear();
    PutLe32(content, static_cast<std::int64_t>(model.voxels.size() / 4));
    content.insert(content.end(), model.voxels.begin(), model.voxels.end());
    PutChunk(children, "XYZI", content);
  }
  // Scene graph: root transform 0, group 1, then for model m a transform
  // 2 + 2m holding its translation and a shape 3 + 2m.
  content.clear();
  PutLe32(content, 0);
  PutLe32(content, 0);  // no attributes
  // The child, which is the group. Then come the reserved field, the layer and the frame count, in
  // the order ParseNode reads them.
  PutLe32(content, 1);
  PutLe32(content, -1);
  PutLe32(content, -1);
  PutLe32(content, 1);
  PutLe32(content, 0);  // one frame, no attributes
  PutChunk(children, "nTRN", content);
  content.clear();
  PutLe32(content, 1);
  PutLe32(content, 0);
  PutLe32(content, static_cast<std::int64_t>(models.size()));
  for (std::size_t m = 0; m < models.size(); ++m) PutLe32(content, static_cast<std::int64_t>(2 + 2 * m));
  PutChunk(children, "nGRP", content);
  for (std::size_t m = 0; m < models.size(); ++m) {
    content.clear();
    PutLe32(content, static_cast<std::int64_t>(2 + 2 * m));
    PutLe32(content, 0);
    PutLe32(content, static_cast<std::int64_t>(3 + 2 * m));
    PutLe32(content, -1);
    PutLe32(content, 0);
    PutLe32(content, 1);
    // The frame holds one pair, the translation. With no "_r" key the reader keeps its default
    // rotation.
    PutLe32(content, 1);
    PutText(content, "_t");
    PutText(content, std::to_string(models[m].translation[0]) + " " +
                         std::to_string(models[m].translation[1]) + " " +
                         std::to_string(models[m].translation[2]));
    PutChunk(children, "nTRN", content);
    content.clear();
    PutLe32(content, static_cast<std::int64_t>(3 + 2 * m));
    PutLe32(content, 0);
    PutLe32(content, 1);
    PutLe32(content, static_cast<std::int64_t>(m));
    PutLe32(content, 0);
    PutChunk(children, "nSHP", content);
  }
  content.clear();
  // The reverse of the shift in DecodeVoxFile: palette[1] is written first and a zero fills the
  // 256th place. palette[0] is not stored.
  for (std::size_t n = 1; n <= 256; ++n) PutLe32(content, n < 256 ? palette[n] : 0);
  PutChunk(children, "RGBA", content);

  std::vector<std::uint8_t> out = {'V', 'O', 'X', ' '};
  PutLe32(out, 200);
  out.insert(out.end(), {'M', 'A', 'I', 'N'});
  PutLe32(out, 0);
  // The children are built before this header because their total size stands in it. It is a
  // 32-bit field, so they must stay below 4 GiB.
  PutLe32(out, static_cast<std::int64_t>(children.size()));
  out.insert(out.end(), children.begin(), children.end());
  return out;
}

}  // namespace cme
