/*
 * Tests the ImageList model without decoding any images. FakeFrameSource stands in for the image
 * reader: a file's extension decides whether it can be read, and the file's text gives its frame
 * count. The tests cover how files and folders become one entry per frame, and how sort keys and
 * frame indexes are derived. They also cover how selection, rotation, sorting, moving and removal
 * act on the list and on its current entry.
 */
#include "imagelist/image_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "support/test_support.h"

namespace pictavo {
namespace {

using test::TempDir;
using test::WriteFileBytes;

// Readable by extension (videos refused); a file's text is its frame count.
class FakeFrameSource : public FrameSource {
 public:
  // The extension is lower-cased before the check, so "A.JPG" counts as readable; names without a
  // dot, and any other extension such as "wmv", are refused.
  bool IsReadableFile(const std::string& path) const override {
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos) return false;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == "jpg" || ext == "tif" || ext == "png" || ext == "gif";
  }
  int FrameCount(const std::string& path) const override {
    const std::string text = test::ReadFileText(path);
    // Empty text counts as zero frames; otherwise the text must parse as an integer.
    return text.empty() ? 0 : std::stoi(text);
  }
  bool ReadFrameSize(const std::string&, int frame, int& w, int& h) const override {
    // The width grows with the frame index, so frame 2 reports 300 x 50, which lets a test tell
    // which frame was asked for.
    w = 100 * (frame + 1);
    h = 50;
    return true;
  }
};

void WriteFrames(const std::string& path, int frames) {
  const std::string text = std::to_string(frames);
  WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<std::string> Keys(const ImageList& list) {
  std::vector<std::string> keys;
  for (const auto& item : list.Items()) keys.push_back(item.SortKey);
  return keys;
}

std::vector<int> Selected(const ImageList& list) {
  std::vector<int> indexes;
  // Walks SelectedAt upward until it returns a negative value, which it does once past the last
  // selected entry.
  for (int j = 0; list.SelectedAt(j) >= 0; ++j) indexes.push_back(list.SelectedAt(j));
  return indexes;
}

ImageList ListOf(const std::vector<std::string>& names) {
  ImageList list;
  // Each name becomes a single-frame entry, so its sort key is the name followed by "0000".
  for (const auto& name : names) list.Append(MakeImageListItem("/d/" + name, 0, 1));
  return list;
}

TEST(ImageListItem, ParseFrameIndex) {
  struct Case {
    const char* name;
    int frame;
  };
  // Only a clean decimal after a single "::" counts; an empty suffix, letters, a second "::" or a
  // number too large to hold all give 0.
  const Case cases[] = {{"/a/b.tif::2", 2}, {"/a/b.tif", 0},      {"/a/b.tif::", 0},
                        {"/a/b.tif::x", 0}, {"/a/b::3::4", 0},    {"/a/b.gif::12", 12},
                        {"c::0", 0},        {"c::99999999999", 0}};
  for (const auto& c : cases) EXPECT_EQ(ParseFrameIndex(c.name), c.frame) << c.name;
}

TEST(ImageListItem, SortKeyPadsToFourDigits) {
  // The key is the file name without its folder, followed by the frame number padded to at least
  // four digits; 12345 keeps all five.
  EXPECT_EQ(MakeSortKey("/x/scan.tif", 2), "scan.tif0002");
  EXPECT_EQ(MakeSortKey("/x/scan.tif", 12345), "scan.tif12345");
  EXPECT_EQ(MakeSortKey("plain.jpg", 0), "plain.jpg0000");
}

TEST(ImageList, AddImageFileMakesOneEntryPerFrame) {
  TempDir dir;
  FakeFrameSource source;
  WriteFrames(dir.File("scan.tif"), 3);
  WriteFrames(dir.File("photo.jpg"), 1);
  WriteFrames(dir.File("nothing.png"), 0);
  WriteFrames(dir.File("clip.wmv"), 1);
  ImageList list;
  // Each call returns the number of entries it added. Zero-frame files, video extensions, missing
  // files and folders add nothing, so 3 + 1 gives 4 entries.
  EXPECT_EQ(list.AddImageFile(dir.File("scan.tif"), source), 3);
  EXPECT_EQ(list.AddImageFile(dir.File("photo.jpg"), source), 1);
  EXPECT_EQ(list.AddImageFile(dir.File("nothing.png"), source), 0);
  EXPECT_EQ(list.AddImageFile(dir.File("clip.wmv"), source), 0);
  EXPECT_EQ(list.AddImageFile(dir.File("missing.jpg"), source), 0);
  EXPECT_EQ(list.AddImageFile(dir.Path(), source), 0);
  ASSERT_EQ(list.Count(), 4);
  for (int f = 0; f < 3; ++f) {
    const ImageListItem& item = list.Item(f);
    EXPECT_EQ(item.SourceName, dir.File("scan.tif") + "::" + std::to_string(f));
    // Frames of a multi-frame file start at an angle of (frame + 1) * 1000, while the single-frame
    // JPEG starts at 0; the thousands part keeps the frame apart from the rotation.
    EXPECT_EQ(item.FrameAngle, (f + 1) * 1000);
    EXPECT_EQ(item.SortKey, "scan.tif000" + std::to_string(f));
    EXPECT_EQ(item.FilePath, dir.File("scan.tif"));
  }
  EXPECT_EQ(list.Item(3).SourceName, dir.File("photo.jpg") + "::0");
  EXPECT_EQ(list.Item(3).FrameAngle, 0);
}

TEST(ImageList, AddFilesSortsPathsAndKeepsDuplicates) {
  TempDir dir;
  FakeFrameSource source;
  for (const char* name : {"b.jpg", "A.jpg", "c.jpg"}) WriteFrames(dir.File(name), 1);
  ImageList list;
  // Selecting all on the still empty list leaves nothing selected, and adding files selects
  // nothing either.
  list.SelectAll();
  int calls = 0;
  list.AddFiles({dir.File("b.jpg"), dir.File("A.jpg"), dir.File("c.jpg"), dir.File("b.jpg")},
                source, [&](int done, int total) {
                  ++calls;
                  EXPECT_EQ(total, 4);
                  EXPECT_EQ(done, calls);
                });
  EXPECT_EQ(Keys(list),
            (std::vector<std::string>{"A.jpg0000", "b.jpg0000", "b.jpg0000", "c.jpg0000"}));
  EXPECT_EQ(list.SelectedCount(), 0);
  EXPECT_EQ(list.Current(), -1);
}

TEST(ImageList, ScanFolderSkipsSubfoldersAndUnreadableNames) {
  TempDir dir;
  FakeFrameSource source;
  WriteFrames(dir.File("one.jpg"), 1);
  WriteFrames(dir.File(".hidden.png"), 1);
  WriteFrames(dir.File("notes.txt"), 1);
  std::filesystem::create_directory(dir.File("sub"));
  WriteFrames(dir.File("sub/deep.jpg"), 1);
  // Only plain files directly in the folder with a readable extension are returned; a name
  // starting with a dot still counts. The order is not fixed, so the result is sorted before
  // comparing.
  std::vector<std::string> found = ScanFolder(dir.Path(), source);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{dir.File(".hidden.png"), dir.File("one.jpg")}));
  EXPECT_EQ(ScanFolder(dir.File("absent"), source).size(), 0u);
}

TEST(ImageList, ReadNowLearnsTheFrameSize) {
  ImageList list;
  list.Append(MakeImageListItem("/x/a.gif", 2, 3));
  FakeFrameSource source;
  // Frame 2 of the fake source reports 300 x 50, which ReadNow stores in the entry.
  ASSERT_TRUE(list.ReadNow(0, source));
  EXPECT_EQ(list.Item(0).FrameWidth, 300);
  EXPECT_EQ(list.Item(0).FrameHeight, 50);
}

TEST(ImageList, SelectionCommands) {
  ImageList list = ListOf({"a", "b", "c", "d"});
  list.SelectAll();
  // Selecting all makes the last entry current; inverting a full selection leaves none selected
  // and no current entry.
  EXPECT_EQ(list.Current(), 3);
  list.InvertSelection();
  EXPECT_EQ(list.SelectedCount(), 0);
  EXPECT_EQ(list.Current(), -1);
  list.InvertSelection();
  EXPECT_EQ(list.SelectedCount(), 4);
  EXPECT_EQ(list.Current(), 3);

  list.BeginBatch();
  list.AddToBatch(2);
  list.AddToBatch(0);
  list.EndBatch();
  EXPECT_EQ(Selected(list), (std::vector<int>{0, 2}));
  // Batch additions made in the order 2, 0 end up listed in ascending order, with 0 current.
  EXPECT_EQ(list.Current(), 0);
  EXPECT_EQ(list.SelectedAt(2), -1);

  list.SelectOne(2);  // already selected: nothing changes
  EXPECT_EQ(Selected(list), (std::vector<int>{0, 2}));
  EXPECT_EQ(list.Current(), 0);
  list.SelectOne(1);
  EXPECT_EQ(Selected(list), (std::vector<int>{1}));
  EXPECT_EQ(list.Current(), 1);

  list.InvertSelection();
  // Inverting {1} gives {0, 2, 3}, and the highest of these becomes current.
  EXPECT_EQ(Selected(list), (std::vector<int>{0, 2, 3}));
  EXPECT_EQ(list.Current(), 3);

  list.BeginBatch();
  list.EndBatch();
  // An empty batch clears the selection.
  EXPECT_EQ(list.Current(), -1);
}

TEST(ImageList, RotateRule) {
  struct Case {
    int start;
    std::vector<int> changes;
    int end;
  };
  // Rotation changes only the part below 1000, modulo 360, and keeps the frame's thousands: 1180 +
  // 90 gives 1270, and 2000 - 90 gives 2270.
  const Case cases[] = {
      {0, {-90}, 270},     {270, {90}, 0},     {0, {-90, -90, -90, -90}, 0},
      {2000, {-90}, 2270}, {3270, {90}, 3000}, {1180, {90}, 1270},
  };
  for (const auto& c : cases) {
    ImageList list = ListOf({"a"});
    list.Item(0).FrameAngle = c.start;
    list.SelectOne(0);
    for (int change : c.changes) list.Rotate(change);
    EXPECT_EQ(list.Item(0).FrameAngle, c.end) << c.start;
  }
}

TEST(ImageList, RotateActsOnTheSelection) {
  ImageList list = ListOf({"a", "b", "c", "d"});
  // With nothing selected, Rotate changes no entry.
  list.Rotate(90);
  for (const auto& item : list.Items()) EXPECT_EQ(item.FrameAngle, 0);
  list.BeginBatch();
  for (int i : {0, 1, 3}) list.AddToBatch(i);
  list.EndBatch();
  list.Rotate(90);
  EXPECT_EQ(list.Item(0).FrameAngle, 90);
  EXPECT_EQ(list.Item(1).FrameAngle, 90);
  EXPECT_EQ(list.Item(2).FrameAngle, 0);
  EXPECT_EQ(list.Item(3).FrameAngle, 90);
  EXPECT_EQ(list.SelectedCount(), 3);
}

TEST(ImageList, SortFoldsAsciiOnlyAndKeepsFrameOrder) {
  ImageList list;
  // The fifth name starts with non-ASCII bytes, and the last two entries are two frames of one
  // file.
  for (const char* name : {"c.jpg", "B.jpg", "a.jpg", "\xC3\xA9.jpg", "_x.jpg"})
    list.Append(MakeImageListItem(std::string("/d/") + name, 0, 1));
  for (int f = 0; f < 2; ++f) list.Append(MakeImageListItem("/d/b.tif", f, 2));
  list.SelectOne(1);
  list.Sort(true);
  // The order fits a comparison that treats ASCII letters as upper case and bytes as unsigned: '_'
  // (95) comes after 'C' (67), and the non-ASCII lead byte after both.
  EXPECT_EQ(Keys(list),
            (std::vector<std::string>{"a.jpg0000", "B.jpg0000", "b.tif0000", "b.tif0001",
                                      "c.jpg0000", "_x.jpg0000", "\xC3\xA9.jpg0000"}));
  // Only the entry now at the former current position is selected.
  EXPECT_EQ(Selected(list), (std::vector<int>{1}));
  list.ClearSelection();
  list.Sort(false);
  EXPECT_EQ(list.Item(0).SortKey, "\xC3\xA9.jpg0000");
  EXPECT_EQ(list.Item(6).SortKey, "a.jpg0000");
  EXPECT_EQ(list.SelectedCount(), 0);
  // Keys that differ only in ASCII case compare as equal.
  EXPECT_EQ(CompareSortKeys("b.jpg", "B.JPG"), 0);
}

TEST(ImageList, MoveSelectedToInsertionIndex) {
  struct Case {
    int index;
    std::string order;
  };
  // The index counts positions in the list before the move: 2 places B and D in front of C, and 5
  // places them at the end.
  const Case cases[] = {{0, "BDACE"}, {5, "ACEBD"}, {2, "ABDCE"}, {4, "ACBDE"}};
  for (const auto& c : cases) {
    ImageList list = ListOf({"A", "B", "C", "D", "E"});
    list.BeginBatch();
    list.AddToBatch(1);
    list.AddToBatch(3);
    list.EndBatch();
    list.MoveSelectedTo(c.index);
    std::string order;
    for (const auto& item : list.Items()) order += item.SortKey[0];
    EXPECT_EQ(order, c.order) << c.index;
    EXPECT_EQ(list.SelectedCount(), 2);
    // The selection moves with its entries, and B, the first of them, becomes current.
    EXPECT_EQ(list.Current(), static_cast<int>(order.find('B')));
  }
}

TEST(ImageList, RemovalAndClearing) {
  ImageList list = ListOf({"a", "b", "c"});
  // With nothing selected, removal leaves the list as it was.
  list.RemoveSelected();
  EXPECT_EQ(list.Count(), 3);
  list.BeginBatch();
  list.AddToBatch(0);
  list.AddToBatch(2);
  list.EndBatch();
  list.RemoveSelected();
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Item(0).SortKey, "b0000");
  EXPECT_EQ(list.Current(), -1);
  EXPECT_EQ(list.SelectedCount(), 0);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace pictavo
