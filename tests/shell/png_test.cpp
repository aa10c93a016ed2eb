/*
 * Checks the PNG writer from the bottom up: its two checksums, then file bytes built in memory,
 * then files written to disk. The checksum tests compare the toolkit's routines with plain
 * references kept here, and the bitwise CRC serves again to check chunk trailers. Image contents
 * come from a generator with a fixed seed, so a failure repeats with the same bytes. The disk
 * tests work in temporary folders and run pngcheck, python3 and sh, which must be installed.
 */
#include "shell/png.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/process.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Reads a big-endian word, the order PNG uses for lengths and CRCs. The high bytes are widened
// before shifting because an unsigned char promotes to int, where 0x80 or more shifted by 24 does
// not fit. The caller must make sure that at + 3 lies inside the buffer.
std::uint32_t be32(const Bytes& b, std::size_t at) {
  return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Bitwise reference, the PNG standard's own formulation
std::uint32_t crc_bitwise(const Bytes& data) {
  std::uint32_t c = 0xffffffffu;
  for (unsigned char byte : data) {
    c ^= byte;
    // The polynomial is in its bit-reversed form, so bits leave at the low end and the shift goes
    // right.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

// The same size gives the same bytes on each run. Bits 16 to 23 are taken because the lowest bits
// of such a generator repeat after a few steps.
Bytes pattern(std::size_t size) {
  Bytes out(size);
  std::uint32_t x = 12345;
  for (unsigned char& b : out) {
    x = x * 1103515245u + 12345u;
    b = static_cast<unsigned char>(x >> 16);
  }
  return out;
}

// Offset of the IDAT data (signature 8, IHDR chunk 25, IDAT length and type 8)
constexpr std::size_t idat_data_at = 41;

TEST(PngCrc32, MatchesKnownValues) {
  struct Case {
    const char* text;
    std::uint32_t want;  // from the CRC-32 check value and the PNG chunk types
  };
  const Case cases[] = {{"", 0}, {"123456789", 0xCBF43926u}, {"IEND", 0xAE426082u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Bytes b = bytes_of(c.text);
    EXPECT_EQ(png_crc32(b.data(), b.size()), c.want);
  }
}

// Lengths across the 16-byte slices and the 64-byte folds, starting at every alignment.
TEST(PngCrc32, AgreesWithTheBitwiseFormAtEveryLengthAndSplit) {
  const Bytes source = pattern(300);
  for (std::size_t offset = 0; offset < 4; ++offset) {
    // A fresh copy, so offset changes the contents and the length; it is n below that moves the
    // start of the tail through the alignments.
    const Bytes data(source.begin() + offset, source.end());
    const std::uint32_t whole = crc_bitwise(data);
    // The full size is included, so both an empty head and an empty tail are tried.
    for (std::size_t n = 0; n <= data.size(); ++n) {
      SCOPED_TRACE(std::to_string(offset) + "+" + std::to_string(n));
      const Bytes head(data.begin(), data.begin() + n);
      EXPECT_EQ(png_crc32(head.data(), head.size()), crc_bitwise(head));
      // The finished CRC of the first n bytes goes back in as the seed for the rest, and must end
      // at the value of one unbroken pass.
      const std::uint32_t split = png_crc32(data.data(), n);
      EXPECT_EQ(png_crc32(data.data() + n, data.size() - n, split), whole);
    }
  }
  // The checked run is 1048588 bytes, 12 more than a multiple of 16, and starts one byte into the
  // buffer.
  const Bytes large = pattern((1 << 20) + 13);
  EXPECT_EQ(png_crc32(large.data() + 1, large.size() - 1), crc_bitwise(Bytes(large.begin() + 1, large.end())));
}

TEST(Adler32, MatchesKnownValuesAndLongRuns) {
  Bytes wiki = bytes_of("Wikipedia");
  // The low half is 1 plus the byte sum: 1 + 919 = 920 = 0x398.
  EXPECT_EQ(adler32(wiki.data(), wiki.size()), 0x11E60398u);
  EXPECT_EQ(adler32(nullptr, 0), 1u);
  // all 0xff over several modulo runs: the sums must not overflow before they are reduced
  const Bytes ones(1 << 20, 0xff);
  // The reference reduces after each byte, so its sums stay far below 32 bits whatever the length.
  std::uint32_t s1 = 1, s2 = 0;
  for (unsigned char b : ones) {
    s1 = (s1 + b) % 65521;
    s2 = (s2 + s1) % 65521;
  }
  EXPECT_EQ(adler32(ones.data(), ones.size()), s2 << 16 | s1);
  std::uint32_t part = adler32(ones.data(), 7);
  EXPECT_EQ(adler32(ones.data() + 7, ones.size() - 7, part), s2 << 16 | s1);
}

TEST(PngFileBytes, OneRedPixel) {
  const Bytes file = png_file_bytes(1, 1, {0xff, 0x00, 0x00});
  // 8 signature + 25 IHDR + 27 IDAT (12 of framing, 15 of data) + 12 IEND = 72.
  ASSERT_EQ(file.size(), 72u);
  const Bytes head = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a,                     // signature
                      0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0};
  EXPECT_EQ(Bytes(file.begin(), file.begin() + head.size()), head);
  EXPECT_EQ(be32(file, 29), 0x907753DEu);  // CRC of that IHDR
  EXPECT_EQ(be32(file, 33), 15u);
  EXPECT_EQ(std::string(file.begin() + 37, file.begin() + 41), "IDAT");
  // Two bytes of zlib header, then a final stored block: flag 1, LEN 4 and its complement, low
  // byte first. The four raw bytes are filter 0 and the red pixel. The Adler-32 is big-endian: the
  // sums end at 1 + 255 = 0x0100 and 1 + 257 + 256 + 256 - 1 = 0x0301.
  const Bytes idat = {0x78, 0x01, 0x01, 0x04, 0x00, 0xFB, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00};
  EXPECT_EQ(Bytes(file.begin() + idat_data_at, file.begin() + idat_data_at + 15), idat);
  // A chunk's CRC covers its type and data but not its length.
  Bytes typed = bytes_of("IDAT");
  typed.insert(typed.end(), idat.begin(), idat.end());
  EXPECT_EQ(be32(file, 56), crc_bitwise(typed));
  const Bytes iend = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  EXPECT_EQ(Bytes(file.end() - 12, file.end()), iend);
}

TEST(PngFileBytes, CutsTheRawDataIntoStoredBlocks) {
  struct Case {
    int width, height;  // raw size height * (1 + 3 * width)
    std::size_t raw;
    std::vector<std::size_t> blocks;  // LEN of each block, the last one final
  };
  // LEN has 16 bits, so a block holds at most 65535 bytes. 1456x15 gives 15 * 4369 = 65535 and
  // just fits; the next two give 65536 and need a second block for one byte.
  const Case cases[] = {
      {1456, 15, 65535, {65535}},
      {1, 16384, 65536, {65535, 1}},
      {5, 4096, 65536, {65535, 1}},
      {800, 600, 1440600, std::vector<std::size_t>(21, 65535)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    std::vector<std::size_t> blocks = c.blocks;
    if (c.raw == 1440600) blocks.push_back(1440600 - 21 * 65535);
    const Bytes file = png_file_bytes(c.width, c.height, pattern(std::size_t(c.width) * c.height * 3));
    // The fixed 63 bytes are signature 8, IHDR 25, IDAT length and type 8, zlib header 2, Adler-32
    // 4, IDAT CRC 4 and IEND 12.
    ASSERT_EQ(file.size(), c.raw + 5 * blocks.size() + 63);
    EXPECT_EQ(png_file_size(c.width, c.height), file.size());
    std::size_t at = idat_data_at + 2;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      SCOPED_TRACE(i);
      const std::size_t len = blocks[i];
      EXPECT_EQ(file[at], i + 1 == blocks.size() ? 1 : 0);
      EXPECT_EQ(file[at + 1] | file[at + 2] << 8, int(len));
      EXPECT_EQ(file[at + 3] | file[at + 4] << 8, int(~len & 0xffff));
      at += 5 + len;
    }
    EXPECT_EQ(at + 4 + 4 + 12, file.size());  // Adler-32, IDAT CRC, IEND
  }
}

TEST(PngFileBytes, EightHundredBySixHundredFileSize) {
  EXPECT_EQ(png_file_size(800, 600), 1440773u);
}

// Decodes the file with independent readers: pngcheck, and python's zlib against the pixels.
TEST(WritePngRgb, DecodesInIndependentReaders) {
  const std::string dir = make_temp_dir("pngread");
  // A row is 901 bytes, so the raw size is 225250: three full blocks and one of 28645.
  const int width = 300, height = 250;  // several blocks, rows crossing block edges
  const Bytes rgb = pattern(std::size_t(width) * height * 3);
  const std::string path = dir + "/shot.png";
  std::string error;
  ASSERT_TRUE(write_png_rgb(path, width, height, rgb, error)) << error;
  write_file(dir + "/pixels.bin", std::string(rgb.begin(), rgb.end()));

  int status = -1;
  std::string check = run_capture({"pngcheck", path}, {}, &status);
  EXPECT_EQ(status, 0) << check;
  EXPECT_NE(check.find("OK"), std::string::npos) << check;

  // Walks the chunks from offset 8, checks each CRC, joins the IDAT data and inflates it. The
  // expected rows get a zero filter byte in front. A failed assert stops the script before it can
  // print "same".
  const std::string script =
      "import sys, struct, zlib\n"
      "data = open(sys.argv[1], 'rb').read()\n"
      "pixels = open(sys.argv[2], 'rb').read()\n"
      "w, h = int(sys.argv[3]), int(sys.argv[4])\n"
      "at, idat = 8, b''\n"
      "while at < len(data):\n"
      "    n, kind = struct.unpack('>I4s', data[at:at + 8])\n"
      "    body = data[at + 8:at + 8 + n]\n"
      "    crc, = struct.unpack('>I', data[at + 8 + n:at + 12 + n])\n"
      "    assert crc == zlib.crc32(kind + body), kind\n"
      "    if kind == b'IDAT': idat += body\n"
      "    at += 12 + n\n"
      "raw = zlib.decompress(idat)\n"
      "want = b''.join(b'\\x00' + pixels[y * 3 * w:(y + 1) * 3 * w] for y in range(h))\n"
      "print('same' if raw == want else 'different')\n";
  write_file(dir + "/decode.py", script);
  std::string decoded = run_capture(
      {"python3", dir + "/decode.py", path, dir + "/pixels.bin", std::to_string(width), std::to_string(height)},
      {}, &status);
  EXPECT_EQ(decoded, "same\n");
}

TEST(WritePngRgb, CreatesDirectoriesAndReportsAnUnwritablePath) {
  const std::string dir = make_temp_dir("pngpath");
  std::string error;
  EXPECT_TRUE(write_png_rgb(dir + "/new/deeper/shot.png", 1, 1, {1, 2, 3}, error)) << error;
  EXPECT_EQ(read_file(dir + "/new/deeper/shot.png").size(), 72u);

  write_file(dir + "/plain", "x");
  const std::string bad = dir + "/plain/shot.png";  // a file stands where a directory must be
  EXPECT_FALSE(write_png_rgb(bad, 1, 1, {1, 2, 3}, error));
  EXPECT_EQ(error, "cannot write screenshot " + bad);
}

// The names in a folder, sorted, joined by spaces.
std::string folder_names(const std::string& dir) {
  // The folder goes in as $0, so its name needs no quoting inside the script. -A also shows dot
  // files, and each name ends in a space, the last one too.
  return run_capture({"sh", "-c", "ls -A \"$0\" | tr '\\n' ' '", dir});
}

// A screenshot replaces the file whole: the same file name with its permissions, a link kept
// as a link with its target replaced, nothing else left in the folder.
TEST(WritePngRgb, ReplacesAnExistingFileWhole) {
  const std::string dir = make_temp_dir("pngreplace");
  const Bytes rgb = pattern(40 * 30 * 3);
  const Bytes want = png_file_bytes(40, 30, rgb);
  std::string error;

  const std::string path = dir + "/shot.png";
  write_file(path, "an older, longer file that is no PNG at all");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(write_png_rgb(path, 40, 30, rgb, error)) << error;
  EXPECT_EQ(bytes_of(read_file(path)), want);
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(folder_names(dir), "shot.png ");

  mkdir((dir + "/real").c_str(), 0755);
  write_file(dir + "/real/target.png", "old");
  // The link's target is relative to the link's own folder, not to the working directory.
  ASSERT_EQ(symlink("real/target.png", (dir + "/link.png").c_str()), 0);
  ASSERT_TRUE(write_png_rgb(dir + "/link.png", 40, 30, rgb, error)) << error;
  // lstat looks at the link itself, where stat would follow it and hide that it had been replaced.
  ASSERT_EQ(lstat((dir + "/link.png").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(bytes_of(read_file(dir + "/real/target.png")), want);
  EXPECT_EQ(folder_names(dir), "link.png real shot.png ");
  EXPECT_EQ(folder_names(dir + "/real"), "target.png ");
}

// Opening succeeds and every write fails: small files fail at the close, large ones on the way.
TEST(WritePngRgb, ReportsAWriteThatFails) {
  // Side 1 makes 72 bytes, which can wait in the stdio buffer until the close; side 700 makes over
  // 1.4 million, which cannot.
  for (const int side : {1, 700}) {
    std::string error;
    EXPECT_FALSE(write_png_rgb("/dev/full", side, side, pattern(std::size_t(side) * side * 3), error)) << side;
    EXPECT_EQ(error, "cannot write screenshot /dev/full") << side;
  }
}

TEST(WritePngChunk, FramesTheDataWithLengthTypeAndCrc) {
  const std::string path = make_temp_dir("pngchunk") + "/chunk";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  write_png_chunk(f, "IEND", {});
  write_png_chunk(f, "tEXt", {'a', 'b'});
  // Closing flushes the chunks, so it must come before the file is read back.
  std::fclose(f);
  const Bytes got = bytes_of(read_file(path));
  Bytes typed = bytes_of("tEXtab");
  std::uint32_t crc = crc_bitwise(typed);
  const Bytes want = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82, 0, 0, 0, 2, 't', 'E', 'X', 't',
                      'a', 'b', Bytes::value_type(crc >> 24), Bytes::value_type(crc >> 16),
                      Bytes::value_type(crc >> 8), Bytes::value_type(crc)};
  EXPECT_EQ(got, want);
}

}  // namespace
