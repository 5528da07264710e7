/*
 * Keeps a fixed table of language-pack message keys with their built-in texts. BuiltinMessages
 * hands out the whole table and its length, and BuiltinMessageText finds one key by a linear scan.
 */
#include "app/builtin_messages.h"

#include <iterator>

namespace pictavo {

namespace {

constexpr BuiltinMessage kMessages[] = {
    {"MS_Processing", "正在创建PDF......"},
    {"MS_Opening", "正在打开......"},
    {"MS_Info", "提示"},
    {"MS_Error", "错误"},
    {"MS_Success", "PDF文件创建成功。"},
    {"MS_Ver", "版本 %1"},
    {"MS_SelImage", "添加图片"},
    {"MS_SaveAs", "另存为"},
    {"MS_Total", "列表中共有 %1 个图片，"},
    {"MS_Tip1", "点击“添加图片”或“打开文件夹”按钮添加图片。"},
    {"MS_Tip2", "点击“开始转换”按钮将列表中的图片制作成PDF文件。"},
    {"MS_Tip4", "请先选择图片文件，然后进行转换。"},
    {"MS_Tip5", "保存文件时发生错误。"},
    {"MS_Tip6", "列表中的图片将被删除，确定吗？"},
    {"MS_Tip7", "选择的图片将被删除，确定吗？"},
    {"MS_Tip8", "边距过大，请修改。"},
    {"MS_Custom", "自定义"},
    {"MS_FirstPic", "第一幅尺寸"},
};

}  // namespace

const BuiltinMessage* BuiltinMessages(int& count) {
  count = static_cast<int>(std::size(kMessages));
  return kMessages;
}

QString BuiltinMessageText(const QString& key) {
  for (const auto& m : kMessages) {
    // Keys are compared as Latin-1 against the QString. An unknown key gives a null QString, not
    // the key itself.
    if (key == QLatin1String(m.Key)) return QString::fromUtf8(m.Text);
  }
  return QString();
}

}  // namespace pictavo
