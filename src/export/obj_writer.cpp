// Wavefront OBJ with its material library: one quad per face, a material
// per texture, the start position as a comment.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

#include "export/export_writers.h"

namespace cme {
namespace {

// Text handed to the sink as it is made, numbers in their shortest exact
// form.
struct Text {
  SinkWriter& out;

  Text& operator<<(const std::string& s) {
    out.Write(s.data(), s.size());
    return *this;
  }
  Text& operator<<(const char* s) {
    out.Write(s, std::strlen(s));
    return *this;
  }
  Text& operator<<(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.Write(buffer, static_cast<std::size_t>(result.ptr - buffer));
    return *this;
  }
  Text& operator<<(float value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.Write(buffer, static_cast<std::size_t>(result.ptr - buffer));
    return *this;
  }
  Text& operator<<(std::uint64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.Write(buffer, static_cast<std::size_t>(result.ptr - buffer));
    return *this;
  }
  Text& operator<<(std::int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.Write(buffer, static_cast<std::size_t>(result.ptr - buffer));
    return *this;
  }
};

// The shortest exact text of floats, remembered by their bits: a map's
// coordinates take a few hundred values per axis and its texture
// coordinates the repetition counts 0..255, so nearly every vertex line is
// made of remembered texts. The same bits always give the same text.
class FloatTexts {
 public:
  // Appends the text of `value` at `at` (room for 16 characters); gives
  // the end.
  char* Append(char* at, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    Entry& entry = entries_[(bits * 2654435761u) >> (32 - SLOT_BITS)];
    if (entry.length == 0 || entry.bits != bits) {
      const auto result = std::to_chars(entry.text, entry.text + sizeof entry.text, value);
      entry.bits = bits;
      entry.length = static_cast<std::uint8_t>(result.ptr - entry.text);
    }
    std::memcpy(at, entry.text, sizeof entry.text);
    return at + entry.length;
  }

 private:
  static constexpr int SLOT_BITS = 12;
  struct Entry {
    std::uint32_t bits = 0;
    std::uint8_t length = 0;  // 0: empty
    char text[16];            // the longest float text, "-1.17549435e-38", is 15
  };
  std::vector<Entry> entries_ = std::vector<Entry>(std::size_t{1} << SLOT_BITS);
};

// Vertex numbers as text: each the one before plus one, counted in decimal
// digits, so that a face's four numbers cost no division.
class Counter {
 public:
  explicit Counter(std::uint64_t first) {
    const auto result = std::to_chars(digits_, digits_ + sizeof digits_, first);
    length_ = static_cast<std::size_t>(result.ptr - digits_);
  }
  char* Append(char* at) const {
    std::memcpy(at, digits_, length_);
    return at + length_;
  }
  void Next() {
    for (std::size_t d = length_; d > 0; --d) {
      if (digits_[d - 1] != '9') {
        ++digits_[d - 1];
        return;
      }
      digits_[d - 1] = '0';
    }
    std::memmove(digits_ + 1, digits_, length_);
    digits_[0] = '1';
    ++length_;
  }

 private:
  char digits_[24];
  std::size_t length_ = 0;
};

// Room for one line, made in place in the writer's piece.
constexpr std::size_t LINE_ROOM = 192;

}  // namespace

bool WriteObjFiles(const MapMesh& mesh, const StartPosition& start,
                   const ExportPictures& pictures, const ExportOptions& options,
                   SinkWriter& out, std::string& error) {
  (void)error;
  if (!WritePictureFiles(mesh, pictures, options, out)) return false;

  const std::string mtlName = options.baseName + ".mtl";
  if (!out.Begin(mtlName, false)) return false;
  Text mtl{out};
  mtl << "# Materials of " << options.baseName << ".obj, made by " << options.generator << "\n";
  for (const MeshGroup& group : mesh.groups) {
    mtl << "\nnewmtl " << MaterialName(group.texture) << "\n"
        << "Ka 0 0 0\nKd 1 1 1\nKs 0 0 0\nd 1\nillum 1\n";
    if (pictures.Has(group.texture)) {
      mtl << "map_Kd " << TexturePngName(options.baseName, group.texture) << "\n";
    }
  }

  const StartPose pose = StartPoseOf(start, options.metresPerCell);
  if (!out.Begin(options.baseName + ".obj", true)) return false;
  Text obj{out};
  obj << "# Cube map " << options.sourceName << ", made by " << options.generator << "\n"
      << "# +y up, one cell = " << options.metresPerCell
      << " m; faces run counter-clockwise seen from outside; texture coordinates run to the "
         "repetition counts (repeat wrap)\n"
      << "# start position (m): " << pose.translation[0] << " " << pose.translation[1] << " "
      << pose.translation[2] << "\n"
      << "# start angles (degrees): pan " << static_cast<std::int64_t>(start.pan) << " tilt "
      << static_cast<std::int64_t>(start.tilt) << " roll " << static_cast<std::int64_t>(start.roll)
      << " (at 0 0 0 the view runs along -z; as a rotation x y z w: " << pose.rotation[0] << " "
      << pose.rotation[1] << " " << pose.rotation[2] << " " << pose.rotation[3] << ")\n"
      << "mtllib " << mtlName << "\n"
      << "o " << options.baseName << "\n";
  FloatTexts texts;
  for (const MeshGroup& group : mesh.groups) {
    for (const MeshFace& face : group.faces) {
      float xyz[12];
      FacePositions(mesh, face, xyz);
      for (int c = 0; c < 4; ++c) {
        char* const line = reinterpret_cast<char*>(out.Reserve(LINE_ROOM));
        if (line == nullptr) return false;
        char* at = line;
        *at++ = 'v';
        for (int a = 0; a < 3; ++a) {
          *at++ = ' ';
          at = texts.Append(at, xyz[3 * c + a]);
        }
        *at++ = '\n';
        out.Commit(static_cast<std::size_t>(at - line));
      }
    }
  }
  for (const MeshGroup& group : mesh.groups) {
    for (const MeshFace& face : group.faces) {
      float st[8];
      FaceTexcoords(face, st);
      for (int c = 0; c < 4; ++c) {
        char* const line = reinterpret_cast<char*>(out.Reserve(LINE_ROOM));
        if (line == nullptr) return false;
        char* at = line;
        *at++ = 'v';
        *at++ = 't';
        for (int a = 0; a < 2; ++a) {
          *at++ = ' ';
          at = texts.Append(at, st[2 * c + a]);
        }
        *at++ = '\n';
        out.Commit(static_cast<std::size_t>(at - line));
      }
    }
  }
  Counter vertex(1);  // OBJ numbers vertices from 1
  for (const MeshGroup& group : mesh.groups) {
    obj << "g " << MaterialName(group.texture) << "\nusemtl " << MaterialName(group.texture)
        << "\n";
    for (std::size_t f = 0; f < group.FaceCount(); ++f) {
      char* const line = reinterpret_cast<char*>(out.Reserve(LINE_ROOM));
      if (line == nullptr) return false;
      char* at = line;
      *at++ = 'f';
      for (int c = 0; c < 4; ++c) {
        *at++ = ' ';
        at = vertex.Append(at);
        *at++ = '/';
        at = vertex.Append(at);
        vertex.Next();
      }
      *at++ = '\n';
      out.Commit(static_cast<std::size_t>(at - line));
    }
  }
  return out.Ok();
}

}  // namespace cme
