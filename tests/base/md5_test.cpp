/*
 * Checks Md5 against known digests of short strings, then checks that splitting the same bytes
 * over several Update calls gives the same FinishHex as a single call. The lengths sit on either
 * side of 56 and 64, and the piece sizes 1, 7 and 63 cut the input at many different offsets
 * within a block.
 */
#include "base/md5.h"

#include <gtest/gtest.h>

#include <string>

namespace pictavo {
namespace {

TEST(Md5, KnownDigests) {
  const std::pair<std::string, const char*> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, digest] : cases) {
    Md5 md5;
    md5.Update(text.data(), text.size());
    EXPECT_EQ(md5.FinishHex(), digest) << '"' << text << '"';
  }
}

// Pieces that straddle the 64-byte blocks and the padding boundary at 56.
TEST(Md5, PiecesGiveTheDigestOfTheWhole) {
  std::string text;
  // The letters a to z repeat, giving 200 fixed bytes.
  for (int i = 0; i < 200; ++i) text += static_cast<char>('a' + i % 26);
  for (size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 200u}) {
    Md5 whole;
    whole.Update(text.data(), length);
    const std::string expected = whole.FinishHex();
    for (size_t piece : {1u, 7u, 63u}) {
      Md5 pieces;
      for (size_t at = 0; at < length; at += piece)
        pieces.Update(text.data() + at, std::min(piece, length - at));
      EXPECT_EQ(pieces.FinishHex(), expected) << length << " in pieces of " << piece;
    }
  }
}

}  // namespace
}  // namespace pictavo
