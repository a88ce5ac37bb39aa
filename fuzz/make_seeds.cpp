// Seed inputs for the fuzz targets, from the project's own writers and from the corpus of
// third-party files: fuzz_make_seeds OUT_DIR [CORPUS_DIR]. Writes OUT_DIR/<target>/ for each
// target, in the input layout that target reads (see the comment at the top of each target).
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/flc_writer.h"
#include "tools/fli_writer.h"
#include "tools/pcx_writer.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Seeds are meant to be mutated, not kept whole: bigger ones only slow every run down.
constexpr size_t kMaxSeedBytes = 128 * 1024;

// One target's folder of seeds and the number of Puts it accepted. Put replaces a file of the same
// name, so every seed of one target needs a name of its own.
class SeedDir {
 public:
  SeedDir(const fs::path& root, const std::string& target) : dir_(root / target) { fs::create_directories(dir_); }
  void Put(const std::string& name, const Bytes& bytes) {
    // Too big a seed is dropped whole, not cut. A caller that wants the front of a long file must
    // cut it first, and leave room for any prefix it adds.
    if (bytes.empty() || bytes.size() > kMaxSeedBytes) return;
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ++count_;
  }
  int count() const { return count_; }

 private:
  fs::path dir_;
  int count_ = 0;
};

// A file that can't be opened gives an empty result rather than an error.
Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<fs::path> FilesIn(const fs::path& dir) {
  std::vector<fs::path> files;
  std::error_code ec;
  // With ec a directory that is missing or can't be read gives an empty list; without it the
  // iterator would throw and end the run.
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  // Directory order is unspecified. Sorting makes runs over the same files handle them in the same
  // order.
  std::sort(files.begin(), files.end());
  return files;
}

Bytes Prefixed(std::initializer_list<uint8_t> prefix, const Bytes& body) {
  Bytes out(prefix);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Nothing checks the range: the caller must know that at + 4 bytes exist. Each byte is widened
// before its shift, as a top byte of 0x80 or more would not fit a signed int. Bytes 10 01 00 00
// give 0x110, or 272.
uint32_t Le32(const Bytes& b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}
uint16_t Le16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

// ---- FLI ----

fli_writer::Picture Stripes(int period, uint8_t offset) {
  fli_writer::Picture p(fli_writer::kPictureSize);
  // Upright stripes, period dots wide, whose value also rises by one every 10 lines. With period 8
  // and offset 1, the dot at x 20, y 30 is 20 / 8 + 30 / 10 + 1 = 6. A new offset changes every
  // dot; going from period 8 to 9 changes only some, such as x = 8, while 9 to 15 stay.
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>((i % 320) / period + (i / 320) / 10 + offset);
  return p;
}

fli_writer::Picture Noise(uint32_t seed) {
  fli_writer::Picture p(fli_writer::kPictureSize);
  for (auto& v : p) {
    // A linear congruential generator, wrapping modulo 2^32, so one seed gives the same picture in
    // every run. The dot comes from bits 16 to 23 because the lowest bits of such a generator
    // repeat after a few steps. Seed 7 gives 108 as the first dot.
    seed = seed * 1103515245u + 12345u;
    v = static_cast<uint8_t>(seed >> 16);
  }
  return p;
}

fli_writer::Palette Ramp(int shift) {
  fli_writer::Palette palette{};
  for (int i = 0; i < 256; ++i) {
    // The mask keeps each component in 0 to 63, the six bits of a VGA DAC register. Only the first
    // component moves with shift: entry 70 with shift 3 is 9, 12, 57.
    palette[3 * i] = static_cast<uint8_t>((i + shift) & 63);
    palette[3 * i + 1] = static_cast<uint8_t>((i * 2) & 63);
    palette[3 * i + 2] = static_cast<uint8_t>((255 - i) & 63);
  }
  return palette;
}

// Animations that make the writer choose every chunk type, a sound frame, and hand-made
// frames with odd chunks.
std::vector<std::pair<std::string, Bytes>> WriterFlis() {
  using fli_writer::PictureFrame;
  // The order counts: MakeFliSeeds takes element 2 as its animation with sound, so new entries
  // belong after writer_sound.
  std::vector<std::pair<std::string, Bytes>> files;
  fli_writer::Options fast;
  fast.speed = 1;

  // Each step changes something else: the second picture alters every dot under the same palette,
  // the third some dots and the palette, the last goes to a blank picture with the palette kept.
  files.emplace_back("writer_deltas", fli_writer::WriteFli({{Stripes(8, 0), Ramp(0)},
                                                           {Stripes(8, 1), Ramp(0)},
                                                           {Stripes(9, 1), Ramp(3)},
                                                           {fli_writer::BlankPicture(), Ramp(3)}},
                                                          fast));
  files.emplace_back("writer_copy", fli_writer::WriteFli({{Noise(7), fli_writer::GreyPalette()}}, fast));

  const std::vector<uint8_t> samples(600, 0x80);
  // The second sound is only three bytes, too short for a VOC header, so the seed holds a sound
  // frame with a whole VOC image and one without.
  files.emplace_back("writer_sound",
                     fli_writer::WriteFli({{Stripes(16, 0), fli_writer::GreyPalette()}, {Stripes(16, 5), Ramp(1)}},
                                          fast, {{1, fli_writer::MakeVocImage(samples, 11025)}, {2, {1, 2, 3}}}));

  fli_writer::FliWriter raw(fast);
  raw.AddPicture(Stripes(4, 0), Ramp(0));
  raw.AddRawFrame({{fli_writer::kLineDeltaChunk, {199, 0, 5, 0, 1, 0, 0x80, 7}, std::nullopt},
                   {7, {1, 2, 3, 4}, std::nullopt},
                   {fli_writer::kColorChunk, {1, 0, 250, 10, 1, 2, 3}, 4},
                   {fli_writer::kByteRunChunk, {1, 0x7F, 9}, std::nullopt}});
  raw.AddRawFrame({}, 0x1234, 3, 16);
  raw.AddSound(std::vector<uint8_t>(30, 0x55));
  files.emplace_back("writer_raw", raw.Finish());
  return files;
}

// Knob byte 127 of an FLI header (see fli_file_fuzz.cpp).
Bytes WithFliKnobs(Bytes file, uint8_t knobs) {
  // The target falls back to its default knobs for a file of 127 bytes or fewer, so such a file is
  // left as it is.
  if (file.size() > 127) file[127] = knobs;
  return file;
}

// Every frame of an FLI file, and every chunk of its picture frames, as (type, data) pieces.
struct FliPieces {
  // The count is the one the frame header states, which need not match the chunks found in the
  // data. The 16-byte frame header and the 6-byte chunk headers are left out of the pieces.
  std::vector<std::pair<uint16_t, Bytes>> frames;  // chunk count, frame data
  std::vector<std::pair<uint16_t, Bytes>> chunks;  // chunk type, chunk data
};

// Walks the file by its stored sizes and keeps what it has when one makes no sense. FLC files go
// through it too, as they share the 128-byte file header and the frame and chunk headers. A frame
// of 272 bytes at 128 gives data from 144 up to 400, where the next frame starts.
FliPieces SplitFli(const Bytes& file) {
  FliPieces pieces;
  size_t at = 128;
  while (at + 16 <= file.size()) {
    const uint32_t frame_size = Le32(file, at);
    // A size under 16 would put the end of the data before its start, and 0 would never move on.
    // The subtraction can't wrap, since the loop condition has shown that at lies inside the file.
    if (frame_size < 16 || frame_size > file.size() - at) break;
    const uint16_t chunk_count = Le16(file, at + 6);
    const Bytes data(file.begin() + static_cast<ptrdiff_t>(at + 16), file.begin() + static_cast<ptrdiff_t>(at + frame_size));
    // The data of a sound frame are no chunks, so it is stepped over; a frame of any other type
    // counts as a picture frame.
    if (Le16(file, at + 4) != fli_writer::kSoundFrameType) {
      pieces.frames.emplace_back(chunk_count, data);
      size_t c = 0;
      for (uint16_t k = 0; k < chunk_count && c + 6 <= data.size(); ++k) {
        const uint32_t chunk_size = Le32(data, c);
        // A chunk must at least cover its own header, or the copy below would get an end before
        // its start.
        if (chunk_size < 6) break;
        // A chunk that claims more than the frame holds is cut at the frame's end. In 50 bytes of
        // data, a chunk at 20 of size 100 gives bytes 26 to 49; c then becomes 120 and the loop
        // ends.
        const size_t end = std::min<size_t>(data.size(), c + chunk_size);
        pieces.chunks.emplace_back(Le16(data, c + 4), Bytes(data.begin() + static_cast<ptrdiff_t>(c + 6),
                                                            data.begin() + static_cast<ptrdiff_t>(end)));
        c += chunk_size;
      }
    }
    at += frame_size;
  }
  return pieces;
}

// The chunk target's selector and count for a chunk type (see fli_chunks_fuzz.cpp).
bool ChunkSelector(uint16_t type, uint8_t& selector, uint16_t& count) {
  // The selectors are the case numbers in the target's switch and must change with them. The count
  // matters to two of these decoders: 200 lines for the byte run, and 32000 words, which are the
  // 64000 bytes of a page, for the copy.
  switch (type) {
    case fli_writer::kColorChunk: selector = 1; count = 0; return true;
    case fli_writer::kLineDeltaChunk: selector = 2; count = 0; return true;
    case fli_writer::kByteRunChunk: selector = 3; count = 200; return true;
    case fli_writer::kCopyChunk: selector = 4; count = 32000; return true;
    default: return false;
  }
}

void AddChunkSeeds(SeedDir& dir, const std::string& stem, const Bytes& fli) {
  const FliPieces pieces = SplitFli(fli);
  // The first few of each kind are enough: later frames of one file look alike.
  std::array<int, 5> per_selector{};
  for (size_t i = 0; i < pieces.frames.size() && i < 4; ++i) {
    const auto& [count, data] = pieces.frames[i];
    // Selector 0 is the whole-frame decoder, and the count goes low byte first, as the target
    // reads it: 300 becomes 2C 01.
    dir.Put(stem + "_frame" + std::to_string(i), Prefixed({0, static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)}, data));
  }
  for (size_t i = 0; i < pieces.chunks.size(); ++i) {
    const auto& [type, data] = pieces.chunks[i];
    uint8_t selector = 0;
    uint16_t count = 0;
    // The order of the tests matters: selector is set only for a known type, and only then is its
    // tally raised. The name uses the chunk's place in the file, so names stay distinct where
    // chunks are left out.
    if (!ChunkSelector(type, selector, count) || per_selector[selector]++ >= 3) continue;
    dir.Put(stem + "_chunk" + std::to_string(i),
            Prefixed({selector, static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)}, data));
  }
}

// The FLC chunk target's selector for a chunk type (see flc_chunks_fuzz.cpp).
bool FlcChunkSelector(uint16_t type, uint8_t& selector) {
  // The numbers follow the switch of the FLC target. Its 0 takes a whole frame and its 7 takes no
  // data, so no chunk type leads to either.
  switch (type) {
    case flc_writer::kColor256Chunk: selector = 1; return true;
    case flc_writer::kColorChunk: selector = 2; return true;
    case flc_writer::kDeltaFlcChunk: selector = 3; return true;
    case flc_writer::kLineDeltaChunk: selector = 4; return true;
    case flc_writer::kByteRunChunk: selector = 5; return true;
    case flc_writer::kCopyChunk: selector = 6; return true;
    default: return false;
  }
}

// Seeds for the FLC chunk target: the selector, the file's width and height, a chunk count,
// then a frame's or a chunk's data.
void AddFlcChunkSeeds(SeedDir& dir, const std::string& stem, const Bytes& flc) {
  // head reads the width and height from bytes 8 to 11 of the file header, so a shorter file must
  // stop here.
  if (flc.size() < 128) return;
  const FliPieces pieces = SplitFli(flc);
  const auto head = [&flc](uint8_t selector, uint16_t count, const Bytes& body) {
    // The seven bytes the target takes off before the data. A 67 x 30 file gives 43 00 1E 00 for
    // its size. The target reduces each side modulo 1100, so a width of 1280 is decoded there as
    // 180.
    Bytes seed{selector, flc[8], flc[9], flc[10], flc[11], static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)};
    seed.insert(seed.end(), body.begin(), body.end());
    return seed;
  };
  std::array<int, 8> per_selector{};
  for (size_t i = 0; i < pieces.frames.size() && i < 3; ++i) {
    dir.Put(stem + "_frame" + std::to_string(i), head(0, pieces.frames[i].first, pieces.frames[i].second));
  }
  for (size_t i = 0; i < pieces.chunks.size(); ++i) {
    uint8_t selector = 0;
    // At most three chunks for each decoder. The count stays 0 because the target passes it only
    // to the frame decoder.
    if (!FlcChunkSelector(pieces.chunks[i].first, selector) || per_selector[selector]++ >= 3) continue;
    dir.Put(stem + "_chunk" + std::to_string(i), head(selector, 0, pieces.chunks[i].second));
  }
}

void MakeFlcSeeds(const fs::path& out, const fs::path& corpus) {
  SeedDir chunks(out, "flc_chunks_fuzz");
  flc_writer::Options odd;
  // An odd width: 67 dots are 33 words and one dot over, which coding by words has to treat apart.
  odd.width = 67;
  odd.height = 30;
  std::vector<flc_writer::PictureFrame> pictures;
  for (int f = 0; f < 4; ++f) {
    flc_writer::PictureFrame frame{flc_writer::BlankPicture(67, 30, static_cast<uint8_t>(f)), flc_writer::RampPalette()};
    // The step grows with f, from every 5th dot to every 8th, so successive pictures differ in
    // scattered places. Values wrap at 256: dot 60 of picture 1 is 421 - 256 = 165.
    for (size_t i = 0; i < frame.pixels.size(); i += 5 + f) frame.pixels[i] = static_cast<uint8_t>(i * 7 + f);
    pictures.push_back(std::move(frame));
  }
  AddFlcChunkSeeds(chunks, "writer_odd", flc_writer::WriteFlc(pictures, odd));
  for (const auto& path : FilesIn(corpus / "flc")) AddFlcChunkSeeds(chunks, path.stem().string(), ReadFile(path));
  std::printf("flc_chunks_fuzz: %d seeds\n", chunks.count());
}

void MakeFliSeeds(const fs::path& out, const fs::path& corpus) {
  SeedDir files(out, "fli_file_fuzz");
  SeedDir chunks(out, "fli_chunks_fuzz");
  auto all = WriterFlis();
  // FLC files go to the FLI targets as well, so that these also start from files of the sister
  // format.
  for (const char* sub : {"fli", "flc"}) {
    for (const auto& path : FilesIn(corpus / sub)) {
      if (path.extension() == ".sha256") continue;
      all.emplace_back(path.stem().string(), ReadFile(path));
    }
  }
  for (const auto& [stem, bytes] : all) {
    // A long file is cut to its front: the fuzzer then starts from truncations as well.
    Bytes front(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(std::min(bytes.size(), kMaxSeedBytes)));
    files.Put(stem, front);
    // The pieces come from the whole file, not the cut front, so frames past the first 128 KiB
    // count too. Put drops any piece that is itself too big.
    AddChunkSeeds(chunks, stem, bytes);
  }
  // Each circumstance once, on a small animation with a sound frame.
  const Bytes sound = WriterFlis()[2].second;
  // By the target's bits: driver, sound off, heap of 128 KiB, heap of 16 KiB, PlayFli, PlayFli
  // with driver, display memory, and the last three joined.
  for (uint8_t knobs : {0x01, 0x02, 0x04, 0x0C, 0x10, 0x11, 0x20, 0x31}) {
    files.Put("writer_sound_knobs" + std::to_string(knobs), WithFliKnobs(sound, knobs));
  }
  std::printf("fli_file_fuzz: %d seeds, fli_chunks_fuzz: %d seeds\n", files.count(), chunks.count());
}

// ---- PCX ----

// The knob byte of the PCX target: display class in bits 0-2, name in bits 3-6.
enum Display : uint8_t { kVga = 0, kEga = 1, kCga = 2, kMcga = 3, kPga = 4, kMono = 5 };
// The value has four bits of the knob byte, so it must stay below 16. The numbers skip from 8 to
// 10.
enum Name : uint8_t { kPcx = 0, kPcxDefault = 1, kP06 = 2, kP13 = 3, kP14 = 4, kP16 = 5, kP18 = 6, kP19 = 7, kP40 = 8, kP42 = 10 };

// The shift binds tighter than the bit-or: kCga with kP40 is 2 | 8 << 3 = 66.
uint8_t Knobs(Display display, Name name) { return static_cast<uint8_t>(display | name << 3); }

pcx_writer::Picture Pattern(int width, int height, uint8_t planes, uint8_t bits) {
  pcx_writer::Picture picture(width, height, planes, bits);
  // Four planes of one bit make 16 colours; a single plane has 2, 4 or 256 by its bits. The
  // remainder below keeps every dot within that range.
  const int colours = planes == 4 ? 16 : 1 << bits;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) picture.At(x, y) = static_cast<uint8_t>((x / 5 + y / 3) % colours);
  }
  return picture;
}

std::array<pcx_writer::Rgb, 256> Palette256() {
  std::array<pcx_writer::Rgb, 256> palette{};
  // Here the components use all eight bits, unlike those of Ramp. The third wraps: entry 100 has
  // 300 - 256 = 44.
  for (int i = 0; i < 256; ++i) palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 3)};
  return palette;
}

void MakePcxSeeds(const fs::path& out, const fs::path& corpus) {
  SeedDir dir(out, "pcx_file_fuzz");
  // knobs must not be empty, as the version 3 seed takes its first entry.
  struct Layout {
    const char* stem;
    int width, height;
    uint8_t planes, bits;
    std::vector<uint8_t> knobs;
  };
  // Some rows pair a picture with a display that has no such mode, such as 640 x 480 on an EGA.
  // The odd sizes end a line inside a byte: 318 dots of 2 bits are 79.5 bytes.
  const std::vector<Layout> layouts = {
      {"cga2", 640, 200, 1, 1, {Knobs(kCga, kP06), Knobs(kVga, kPcx)}},
      {"cga4", 320, 200, 1, 2, {Knobs(kCga, kPcx), Knobs(kEga, kP42), Knobs(kVga, kPcxDefault)}},
      {"cga4_odd", 318, 37, 1, 2, {Knobs(kCga, kP40)}},
      {"ega_0d", 320, 200, 4, 1, {Knobs(kEga, kP13), Knobs(kVga, kP13)}},
      {"ega_0e", 640, 200, 4, 1, {Knobs(kEga, kP14), Knobs(kCga, kPcx)}},
      {"ega_10", 640, 350, 4, 1, {Knobs(kEga, kP16), Knobs(kMcga, kPcxDefault)}},
      {"vga_12", 640, 480, 4, 1, {Knobs(kVga, kP18), Knobs(kEga, kPcx)}},
      {"planar_odd", 630, 201, 4, 1, {Knobs(kVga, kPcx)}},
      {"vga_13", 320, 200, 1, 8, {Knobs(kVga, kP19), Knobs(kMcga, kPcx), Knobs(kEga, kPcx)}},
      {"vga_13_small", 37, 11, 1, 8, {Knobs(kPga, kPcx), Knobs(kMono, kPcx)}},
      {"vga_13_wide", 400, 20, 1, 8, {Knobs(kVga, kPcxDefault)}},
  };
  for (const auto& layout : layouts) {
    pcx_writer::Options options;
    if (layout.bits == 8) options.palette256 = Palette256();
    options.palette16 = pcx_writer::StandardPalette16();
    const Bytes plain = pcx_writer::WritePcx(Pattern(layout.width, layout.height, layout.planes, layout.bits), options);
    // options is shared, so each variant keeps the changes of the one before: the version 3 file
    // also has the crossing runs and the moved origin. The plain file must therefore be written
    // first.
    options.runs_cross_lines = true;
    options.y_min = 7;
    options.x_min = -3;
    const Bytes crossing = pcx_writer::WritePcx(Pattern(layout.width, layout.height, layout.planes, layout.bits), options);
    options.version = 3;
    options.max_run = 2;
    const Bytes version3 = pcx_writer::WritePcx(Pattern(layout.width, layout.height, layout.planes, layout.bits), options);
    for (uint8_t knobs : layout.knobs) {
      // The knob byte goes into the name in decimal, which keeps the seeds of one layout apart:
      // cga2 with kCga and kP06 is cga2_k18.
      const std::string stem = std::string(layout.stem) + "_k" + std::to_string(knobs);
      dir.Put(stem, Prefixed({knobs}, plain));
      dir.Put(stem + "_crossing", Prefixed({knobs}, crossing));
    }
    dir.Put(std::string(layout.stem) + "_v3", Prefixed({layout.knobs.front()}, version3));
  }
  for (const auto& path : FilesIn(corpus / "pcx")) {
    const Bytes bytes = ReadFile(path);
    for (uint8_t knobs : {Knobs(kVga, kPcx), Knobs(kEga, kPcx), Knobs(kCga, kP40), Knobs(kVga, kP13)}) {
      // One byte less than the limit leaves room for the knob byte; a full-length front would push
      // the seed over it, and Put would drop it.
      const Bytes front(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(std::min(bytes.size(), kMaxSeedBytes - 1)));
      dir.Put(path.stem().string() + "_k" + std::to_string(knobs), Prefixed({knobs}, front));
    }
  }
  std::printf("pcx_file_fuzz: %d seeds\n", dir.count());
}

// ---- DOS names ----

void MakeNameSeeds(const fs::path& out) {
  SeedDir dir(out, "dos_names_fuzz");
  SeedDir drive(out, "dos_drive_fuzz");
  // Each list sets one trap: names that differ only in case, names that already look like aliases,
  // dots in odd places, characters outside 8.3, and UTF-8. The last goes from ~9 to ~10, where an
  // alias of eight characters has to give up one more letter.
  const std::vector<std::string> lists = {
      "README.TXT\nreadme.txt\nReadMe.Txt\n",
      "long file name.pcx\nlong file name 2.pcx\nlongfi~1.pcx\nLONGFI~1.PCX\n",
      ".hidden\n..\n.\na.b.c\nname.\n.ext\n",
      "archive.tar.gz\nphoto 1.PCX\nphoto 2.PCX\nphoto_3.pcx\nPHOTO~2.PCX\n",
      "x+y=z.fli\n[1].pcx\nsemi;colon.pcx\ncomma,name.pcx\n",
      std::string("caf\xC3\xA9.pcx\n\xE6\x97\xA5\xE6\x9C\xAC.fli\n"),
      "ABCDEFGHIJ.PCX\nABCDEFGH.PCXX\nABCDEF~1.PCX\nABCDEF~9.PCX\nABCDE~10.PCX\n",
  };
  for (size_t i = 0; i < lists.size(); ++i) {
    // Both targets split their input at newlines, so the same bytes serve both. They ignore the
    // empty name after the last newline.
    dir.Put("names" + std::to_string(i), Bytes(lists[i].begin(), lists[i].end()));
    drive.Put("names" + std::to_string(i), Bytes(lists[i].begin(), lists[i].end()));
  }
  std::printf("dos_names_fuzz: %d seeds, dos_drive_fuzz: %d seeds\n", dir.count(), drive.count());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: fuzz_make_seeds OUT_DIR [CORPUS_DIR]\n");
    return 2;
  }
  const fs::path out = argv[1];
  const fs::path corpus = argc == 3 ? fs::path(argv[2]) : fs::path();
  // Each call fills folders of its own, so their order is free. Files already there under other
  // names stay.
  MakeFliSeeds(out, corpus);
  MakeFlcSeeds(out, corpus);
  MakePcxSeeds(out, corpus);
  MakeNameSeeds(out);
  return 0;
}
