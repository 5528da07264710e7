/*
 * Runs the decoders in kDecoders either directly or in the separate helper program, and holds both
 * sides of that exchange. On the caller's side, RunIsolatedDecode finds the decoder's table row,
 * and RunHelper puts the bytes in a sealed memory file, spawns the helper with that file as
 * standard input and a pipe as standard output, then reads a fixed header and the pixels under a
 * deadline and a cancel token. The helper's side, ServeIsolatedDecode, parses the arguments in the
 * order RunHelper writes them, maps standard input, decodes and writes the header and pixels back.
 * EncodeHeader and DecodeHeader must keep the same layout, and Answers checks every reply on both
 * sides.
 */
#include "imaging/readers/isolated_run.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include "base/file_descriptor.h"
#include "imaging/readers/formats_support.h"

// The caller's environment is handed to posix_spawn unchanged.
extern char** environ;

namespace pictavo::formats {
namespace {

using Clock = std::chrono::steady_clock;

struct DecoderEntry {
  IsolatedDecoder decoder;
  const char* name;
  IsolatedDecodeFunction decode;
};

// Both sides look decoders up here: the caller by enum value, the helper by name. Each enum value
// needs a row, or EntryFor throws.
constexpr DecoderEntry kDecoders[] = {
    {IsolatedDecoder::Heif, "heif", DecodeHeifFrame},
    {IsolatedDecoder::JpegXr, "jpegxr", DecodeJpegXrFrame},
    {IsolatedDecoder::Emf, "emf", DrawEmfFrame},
    {IsolatedDecoder::Wmf, "wmf", DrawWmfFrame},
};

const DecoderEntry& EntryFor(IsolatedDecoder decoder) {
  for (const DecoderEntry& entry : kDecoders) {
    if (entry.decoder == decoder) return entry;
  }
  throw std::logic_error("an isolated decoder without a row");
}

// --- The wire format --------------------------------------------------------
// "PVD1", frames, width, height (int32), channels (uint8), dpi x and y
// (float), the pixels' byte count (uint64), the pixels. Numbers are
// little-endian.

constexpr uint8_t kMagic[4] = {'P', 'V', 'D', '1'};
// 4 + 12 + 1 + 8 + 8 = 33 bytes. The fields sit at offsets 4, 8, 12, 16, 17, 21 and 25, unaligned,
// so they are written and read a byte at a time.
constexpr size_t kHeaderBytes = 4 + 3 * 4 + 1 + 2 * 4 + 8;

void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutU64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
// Shifts in from the last byte down, so p[0] ends up as the lowest byte.
uint64_t GetU64LE(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
// memcpy copies the float's bits unchanged, so DPI values survive the trip exactly.
uint32_t FloatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}
float BitsFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

void EncodeHeader(const IsolatedFrame& frame, uint8_t* h) {
  std::memcpy(h, kMagic, 4);
  PutU32(h + 4, static_cast<uint32_t>(frame.Frames));
  PutU32(h + 8, static_cast<uint32_t>(frame.Width));
  PutU32(h + 12, static_cast<uint32_t>(frame.Height));
  h[16] = frame.Channels;
  PutU32(h + 17, FloatBits(frame.DpiX));
  PutU32(h + 21, FloatBits(frame.DpiY));
  PutU64(h + 25, frame.Pixels.size());
}

// Reads the header into frame; returns the pixels' byte count, or
// UINT64_MAX when the header is not one of ours.
uint64_t DecodeHeader(const uint8_t* h, IsolatedFrame& frame) {
  // Only the magic is checked here; the other fields are judged later by Answers and
  // MaxPixelBytes.
  if (std::memcmp(h, kMagic, 4) != 0) return UINT64_MAX;
  frame.Frames = static_cast<int32_t>(GetU32LE(h + 4));
  frame.Width = static_cast<int32_t>(GetU32LE(h + 8));
  frame.Height = static_cast<int32_t>(GetU32LE(h + 12));
  frame.Channels = h[16];
  frame.DpiX = BitsFloat(GetU32LE(h + 17));
  frame.DpiY = BitsFloat(GetU32LE(h + 21));
  return GetU64LE(h + 25);
}

// The answer fits the request: the frame's pixels are all there and within
// the limit.
bool Answers(const IsolatedFrame& frame, const IsolatedRequest& request) {
  // A count-only request accepts any non-negative count. A frame must have exactly width * height
  // * channels bytes; for example, 10 x 5 x 3 = 150.
  if (frame.Frames < 0) return false;
  if (request.Frame < 0) return true;
  if (request.Frame >= frame.Frames) return false;
  if (frame.Channels != 3 && frame.Channels != 4) return false;
  if (!FrameFits(frame.Width, frame.Height, request.MaxPixels)) return false;
  return frame.Pixels.size() ==
         static_cast<size_t>(frame.Width) * static_cast<size_t>(frame.Height) * frame.Channels;
}

uint64_t MaxPixelBytes(const IsolatedRequest& request) {
  // Four bytes per pixel, the most channels a frame may have; MaxPixels 1000 allows 4000 bytes. A
  // count-only reply may carry no pixels.
  return request.Frame < 0 ? 0 : request.MaxPixels * 4;
}

// --- The caller's side --------------------------------------------------------

// Reads exactly size bytes before the deadline; gives up early on a cancel.
bool ReadAll(int fd, void* data, size_t size, Clock::time_point deadline, CancelToken cancel) {
  auto* p = static_cast<uint8_t*>(data);
  while (size > 0) {
    if (cancel.IsCancelled()) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd pfd{fd, POLLIN, 0};
    // Polling in slices of at most 50 ms means the cancel token and the deadline are checked at
    // least that often, even while the helper is silent.
    const int ready = poll(&pfd, 1, static_cast<int>(std::min<long long>(left, 50)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return false;
    if (ready == 0) continue;
    const ssize_t n = read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 means the helper closed its end before sending everything, which counts as a
    // failure.
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A sealed memory file holding the bytes: the helper sees exactly them,
// whatever happens to the caller's copy or the file on disk meanwhile.
FileDescriptor SealedCopy(ByteView file) {
  // MFD_CLOEXEC keeps this descriptor out of other programs; the helper gets its own copy as
  // standard input through dup2 in the spawn actions, and that copy has no close-on-exec flag.
  FileDescriptor fd(memfd_create("pictavo-decode-input", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!fd.Valid()) return fd;
  if (file.size > 0 && WriteAllToDescriptor(fd.Get(), file.data, file.size) != 0)
    return FileDescriptor();
  // The seals stop any further change to the content or size. The offset is rewound because the
  // helper's standard input shares it.
  if (fcntl(fd.Get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0 ||
      lseek(fd.Get(), 0, SEEK_SET) != 0)
    return FileDescriptor();
  return fd;
}

class SpawnSettings {
 public:
  SpawnSettings() {
    // m_haveAttr records whether the attributes were initialised, so the destructor destroys them
    // only then.
    m_ok = posix_spawn_file_actions_init(&m_actions) == 0;
    if (!m_ok) return;
    m_ok = posix_spawnattr_init(&m_attr) == 0;
    m_haveAttr = m_ok;
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&m_actions);
    if (m_haveAttr) posix_spawnattr_destroy(&m_attr);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  // Standard input from input, output to output, errors to nowhere; the
  // caller's blocked signals and handlers are not inherited.
  bool Prepare(int input, int output) {
    if (!m_ok) return false;
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // Setting these flags is what makes the empty mask and the all-default handler set apply in
    // the child.
    return posix_spawn_file_actions_adddup2(&m_actions, input, STDIN_FILENO) == 0 &&
           posix_spawn_file_actions_adddup2(&m_actions, output, STDOUT_FILENO) == 0 &&
           posix_spawn_file_actions_addopen(&m_actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0) ==
               0 &&
           posix_spawnattr_setsigmask(&m_attr, &none) == 0 &&
           posix_spawnattr_setsigdefault(&m_attr, &all) == 0 &&
           posix_spawnattr_setflags(&m_attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
  }
  const posix_spawn_file_actions_t* Actions() const { return &m_actions; }
  const posix_spawnattr_t* Attributes() const { return &m_attr; }

 private:
  posix_spawn_file_actions_t m_actions;
  posix_spawnattr_t m_attr;
  bool m_ok = false;
  bool m_haveAttr = false;
};

// Ends the helper (when still running) and reaps it; true when it exited 0.
bool Reap(pid_t child, bool kill) {
  // A helper that did not answer in full is killed first. waitpid is retried on EINTR, and death
  // by a signal never counts as success.
  if (kill) ::kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::optional<IsolatedFrame> RunHelper(const DecoderEntry& entry, ByteView file,
                                       const IsolatedRequest& request, int seconds,
                                       CancelToken cancel) {
  const std::string helper = IsolatedHelperPath();
  if (helper.empty()) return std::nullopt;
  FileDescriptor input = SealedCopy(file);
  if (!input.Valid()) return std::nullopt;
  int fds[2];
  // Close-on-exec keeps both pipe ends out of the helper, except the copy dup2 makes as its
  // standard output.
  if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  FileDescriptor replyIn(fds[0]), replyOut(fds[1]);

  SpawnSettings settings;
  if (!settings.Prepare(input.Get(), replyOut.Get())) return std::nullopt;
  // The arguments are the program, decoder name, frame, pixel limit, hint width and hint height,
  // the order ServeIsolatedDecode reads when argc is 6. The hints are raised to 0 because the
  // helper refuses negative numbers.
  std::string frame = std::to_string(request.Frame);
  std::string maxPixels = std::to_string(request.MaxPixels);
  std::string name = entry.name;
  std::string program = helper;
  std::string hintWidth = std::to_string(std::max(request.HintWidth, 0));
  std::string hintHeight = std::to_string(std::max(request.HintHeight, 0));
  char* argv[] = {program.data(),   name.data(),       frame.data(), maxPixels.data(),
                  hintWidth.data(), hintHeight.data(), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, helper.c_str(), settings.Actions(), settings.Attributes(), argv,
                  environ) != 0)
    return std::nullopt;
  // Only the helper may hold the write end now, so its end is our end of file.
  replyOut = FileDescriptor();
  input = FileDescriptor();

  // A single deadline covers both the header read and the pixel read.
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  IsolatedFrame result;
  uint8_t header[kHeaderBytes];
  bool received = ReadAll(replyIn.Get(), header, sizeof header, deadline, cancel);
  if (received) {
    const uint64_t pixelBytes = DecodeHeader(header, result);
    // The byte count is checked before any allocation, so a reply cannot make the caller reserve
    // more than 4 bytes per allowed pixel.
    received = pixelBytes <= MaxPixelBytes(request);
    if (received) {
      try {
        result.Pixels.resize(static_cast<size_t>(pixelBytes));
      } catch (const std::bad_alloc&) {
        received = false;
      }
    }
    if (received) {
      received =
          ReadAll(replyIn.Get(), result.Pixels.data(), result.Pixels.size(), deadline, cancel);
    }
  }
  // The read end is closed before waiting, so a helper still writing is not left blocked on a full
  // pipe.
  replyIn = FileDescriptor();
  // The helper is killed only when the reply was incomplete; otherwise it must also exit with
  // status 0.
  const bool exitedWell = Reap(child, !received);
  if (!received || !exitedWell || !Answers(result, request)) return std::nullopt;
  return result;
}

std::string DirectoryOfProgram() {
  char path[PATH_MAX];
  // readlink does not add a terminator; the length n bounds the text.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  std::string text(path, static_cast<size_t>(n));
  const size_t slash = text.rfind('/');
  return slash == std::string::npos ? std::string() : text.substr(0, slash);
}

bool IsExecutable(const std::string& path) {
  struct stat info;
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

// --- The helper's side ----------------------------------------------------------

bool ParseNumber(const char* text, long long low, long long high, long long& value) {
  // The whole string must be one base-10 number within [low, high]; "12x" fails, and "-1" passes
  // when low is -1.
  if (!text || !*text) return false;
  errno = 0;
  char* end = nullptr;
  const long long parsed = std::strtoll(text, &end, 10);
  if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

// Unmaps on every return from ServeIsolatedDecode.
struct MappedInput {
  void* data = MAP_FAILED;
  size_t size = 0;
  MappedInput() = default;
  MappedInput(const MappedInput&) = delete;
  MappedInput& operator=(const MappedInput&) = delete;
  ~MappedInput() {
    if (data != MAP_FAILED) munmap(data, size);
  }
};

}  // namespace

bool DecodersRunIsolated() {
#ifdef PICTAVO_DECODE_IN_PROCESS
  return false;
#else
  return true;
#endif
}

std::string IsolatedHelperPath() {
  // Computed once per process; a helper added or removed later is not noticed.
  static const std::string path = [] {
    const std::string beside = DirectoryOfProgram() + "/pictavo-decode";
    if (IsExecutable(beside)) return beside;
#ifdef PICTAVO_DECODE_BUILD_PATH
    if (IsExecutable(PICTAVO_DECODE_BUILD_PATH)) return std::string(PICTAVO_DECODE_BUILD_PATH);
#endif
    return std::string();
  }();
  return path;
}

std::optional<IsolatedFrame> RunIsolatedDecode(IsolatedDecoder decoder, ByteView file,
                                               const IsolatedRequest& request, int seconds,
                                               CancelToken cancel) {
  // An empty file or an already-cancelled token returns before any helper is spawned.
  if (!file.data || file.size == 0 || cancel.IsCancelled()) return std::nullopt;
  const DecoderEntry& entry = EntryFor(decoder);
  if (!DecodersRunIsolated()) {
    IsolatedFrame frame;
    // The in-process path applies the same Answers check as the helper's replies.
    if (!entry.decode(file, request, frame) || !Answers(frame, request)) return std::nullopt;
    return frame;
  }
  return RunHelper(entry, file, request, seconds, cancel);
}

bool PutIsolatedFrame(const IsolatedFrame& frame, Bitmap& bitmap, ImageParams& params,
                      uint64_t maxPixels) {
  // AllocateFrame checks the frame's size against maxPixels once more.
  if (!AllocateFrame(bitmap, frame.Width, frame.Height, PixelFormat::pf24RGB, maxPixels))
    return false;
  if (!StoreInterleaved(bitmap, frame.Pixels.data(),
                        static_cast<size_t>(frame.Width) * frame.Channels, frame.Channels, false))
    return false;
  SetSize(params, frame.Width, frame.Height);
  // DPI is used only within [1, 100000) and rounded, so 299.6 gives 300; NaN fails these
  // comparisons, and params keeps its earlier values.
  if (frame.DpiX >= 1 && frame.DpiY >= 1 && frame.DpiX < 100000 && frame.DpiY < 100000) {
    params.DpiX = static_cast<int>(frame.DpiX + 0.5f);
    params.DpiY = static_cast<int>(frame.DpiY + 0.5f);
  }
  return true;
}

int ServeIsolatedDecode(int argc, char** argv) {
  // Exit status 2 means bad arguments, 1 a failed decode or write, and 0 a full answer.
  if (argc != 4 && argc != 6) return 2;
  const DecoderEntry* entry = nullptr;
  for (const DecoderEntry& candidate : kDecoders) {
    if (std::strcmp(argv[1], candidate.name) == 0) entry = &candidate;
  }
  long long frame = 0, maxPixels = 0, hintWidth = 0, hintHeight = 0;
  // The pixel limit is capped at LLONG_MAX / 4 so that MaxPixelBytes cannot overflow when it
  // multiplies by 4.
  if (!entry || !ParseNumber(argv[2], -1, INT32_MAX, frame) ||
      !ParseNumber(argv[3], 1, LLONG_MAX / 4, maxPixels) ||
      (argc == 6 && (!ParseNumber(argv[4], 0, INT32_MAX, hintWidth) ||
                     !ParseNumber(argv[5], 0, INT32_MAX, hintHeight))))
    return 2;
  // The answer goes to the descriptor standard output was; the libraries'
  // own printing goes nowhere.
  FileDescriptor reply(fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3));
  // Standard output then goes to /dev/null, so anything a library prints cannot mix into the
  // reply.
  const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (!reply.Valid() || nowhere < 0 || dup2(nowhere, STDOUT_FILENO) < 0) return 1;
  close(nowhere);

  struct stat info;
  // An empty input is refused before mmap, which cannot map 0 bytes.
  if (fstat(STDIN_FILENO, &info) != 0 || info.st_size <= 0) return 1;
  MappedInput input;
  input.size = static_cast<size_t>(info.st_size);
  input.data = mmap(nullptr, input.size, PROT_READ, MAP_PRIVATE, STDIN_FILENO, 0);
  if (input.data == MAP_FAILED) return 1;

  IsolatedRequest request;
  request.Frame = static_cast<int>(frame);
  request.MaxPixels = static_cast<uint64_t>(maxPixels);
  request.HintWidth = static_cast<int>(hintWidth);
  request.HintHeight = static_cast<int>(hintHeight);
  IsolatedFrame result;
  // The helper checks its own answer as well, so an answer out of shape ends in exit status 1
  // rather than being sent.
  if (!entry->decode({static_cast<const uint8_t*>(input.data), input.size}, request, result) ||
      !Answers(result, request))
    return 1;
  uint8_t header[kHeaderBytes];
  EncodeHeader(result, header);
  // The header and then the pixels, matching the caller's two reads.
  if (WriteAllToDescriptor(reply.Get(), header, sizeof header) != 0 ||
      WriteAllToDescriptor(reply.Get(), result.Pixels.data(), result.Pixels.size()) != 0)
    return 1;
  return 0;
}

}  // namespace pictavo::formats
